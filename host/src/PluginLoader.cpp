/*
 * Loads a plug-in folder into a Plugin and unloads it again. Loading parses plugin.json before
 * opening plugin.so, so an unreadable manifest is refused without running library code; it then
 * calls init and matches the manifest against the models now in the plug-in. A failure returns
 * NULL, with a message in error when the caller passed one, and from init onward it goes through
 * unloadPlugin, which deletes the plug-in before closing its library.
 */
#include "Slug.hpp"

#include <plugin/Model.hpp>
#include <plugin/Plugin.hpp>
#include <standin/PluginLoader.hpp>

#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>

namespace standin {

namespace {

using rack::plugin::Plugin;

typedef void (*InitFunction)(Plugin*);

std::string withoutTrailingSlashes(std::string path) {
    // The size test keeps a lone "/" from becoming empty. "/a/b//" becomes "/a/b", from which
    // folderName can take "b".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The manifest's string at key, or "" when it is missing or not a string.
std::string stringAt(const nlohmann::json& object, const char* key) {
    nlohmann::json::const_iterator it = object.find(key);
    if (it == object.end() || !it->is_string())
        return "";
    return it->get<std::string>();
}

std::string folderName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Rack's rules for a manifest, checked after init as Rack does, with Rack's messages: the
// plug-in's slug, version and name, one defined model per "modules" entry (named by it), and no
// model that no entry names. "" when the plug-in is accepted.
std::string takeManifest(Plugin* plugin, const nlohmann::json& manifest) {
    plugin->slug = stringAt(manifest, "slug");
    if (plugin->slug.empty())
        return "No plugin slug";
    if (!isSlugValid(plugin->slug))
        return "Plugin slug \"" + plugin->slug + "\" is invalid";
    plugin->version = stringAt(manifest, "version");
    // "1.2.3" passes, while "10.0" fails because its first two characters are "10"; a missing
    // version reads as "" and fails as well.
    if (plugin->version.compare(0, 2, "1.") != 0)
        return "Plugin version " + plugin->version + " does not match Rack ABI version 1";
    plugin->name = stringAt(manifest, "name");
    if (plugin->name.empty())
        return "No plugin name";
    plugin->brand = stringAt(manifest, "brand");
    if (plugin->brand.empty())
        plugin->brand = plugin->name;
    plugin->license = stringAt(manifest, "license");
    plugin->author = stringAt(manifest, "author");
    plugin->authorEmail = stringAt(manifest, "authorEmail");
    plugin->authorUrl = stringAt(manifest, "authorUrl");
    plugin->pluginUrl = stringAt(manifest, "pluginUrl");
    plugin->manualUrl = stringAt(manifest, "manualUrl");
    plugin->sourceUrl = stringAt(manifest, "sourceUrl");
    plugin->donateUrl = stringAt(manifest, "donateUrl");

    nlohmann::json::const_iterator modules = manifest.find("modules");
    if (modules != manifest.end() && modules->is_array()) {
        for (size_t i = 0; i < modules->size(); i++) {
            const nlohmann::json& entry = (*modules)[i];
            if (!entry.is_object())
                continue;
            nlohmann::json::const_iterator disabled = entry.find("disabled");
            // A disabled entry is passed over before its model can take a name from it, so a model
            // that has no name of its own is then deleted by the loop at the end.
            if (disabled != entry.end() && disabled->is_boolean() && disabled->get<bool>())
                continue;
            if (entry.find("slug") == entry.end())
                return "No slug found for module entry " + std::to_string(i);
            std::string slug = stringAt(entry, "slug");
            if (!isSlugValid(slug))
                return "Module slug \"" + slug + "\" is invalid";
            rack::plugin::Model* model = plugin->getModel(slug);
            if (!model) {
                std::string message =
                    "Manifest contains module " + slug + " but it is not defined in the plugin";
                // A plug-in that names its model after its folder fails this way when the folder
                // was renamed.
                std::string folder = folderName(plugin->path);
                if (folder != plugin->slug)
                    message += " (the folder is named \"" + folder +
                               "\", not after the plug-in's slug \"" + plugin->slug + "\")";
                return message;
            }
            std::string name = stringAt(entry, "name");
            // The manifest's name replaces one set in code. Without it, a name set in code is
            // enough to pass the next test.
            if (!name.empty())
                model->name = name;
            if (model->name.empty())
                return "No module name for slug " + model->slug;
            std::string description = stringAt(entry, "description");
            if (!description.empty())
                model->description = description;
        }
    }
    // Rack matches code to manifest by the name: a model the manifest does not name is dropped.
    std::vector<rack::plugin::Model*>& models = plugin->models;
    for (std::vector<rack::plugin::Model*>::iterator it = models.begin(); it != models.end();) {
        if ((*it)->name.empty()) {
            // erase returns the iterator after the removed element, so this branch must not
            // advance it again.
            delete *it;
            it = models.erase(it);
        } else {
            ++it;
        }
    }
    return "";
}

// dlerror's text starts with the library's path, which the message names already.
std::string dlopenReason(const std::string& library) {
    // dlerror clears the pending error as it returns it, so it is called once and its text kept;
    // it gives null when no error is pending.
    const char* text = dlerror();
    std::string reason = text ? text : "unknown error";
    std::string prefix = library + ": ";
    if (reason.compare(0, prefix.size(), prefix) == 0)
        reason.erase(0, prefix.size());
    return reason;
}

Plugin* fail(std::string* error, const std::string& message) {
    if (error)
        *error = message;
    return NULL;
}

} // namespace

Plugin* loadPlugin(const std::string& folder, std::string* error) {
    std::string path = withoutTrailingSlashes(folder);
    std::error_code ec;
    // The error_code overload answers false on a file system error instead of throwing.
    if (path.empty() || !std::filesystem::is_directory(path, ec))
        return fail(error, path + ": no such plug-in folder");

    std::string manifestPath = path + "/plugin.json";
    std::ifstream manifestFile(manifestPath);
    if (!manifestFile)
        return fail(error, manifestPath + ": cannot be opened");
    // With exceptions switched off, a syntax error yields a discarded value, which the next test
    // turns into a message.
    nlohmann::json manifest = nlohmann::json::parse(manifestFile, nullptr, false);
    if (manifest.is_discarded())
        return fail(error, manifestPath + ": not valid JSON");
    if (!manifest.is_object())
        return fail(error, manifestPath + ": not a JSON object");

    std::string library = path + "/plugin.so";
    if (!std::filesystem::is_regular_file(library, ec))
        return fail(error, library + ": not found");
    // RTLD_NOLOAD opens nothing new: it returns a handle if the library is already in the process.
    // That handle adds a reference, which dlclose gives back. Going on would make two Plugin
    // objects share one copy of the library's code and global state.
    void* loaded = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (loaded) {
        dlclose(loaded);
        return fail(error, library + ": already loaded");
    }
    // RTLD_NOW resolves the library's undefined functions here, so a missing one is reported now
    // rather than at its first call.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(error, library + ": cannot be loaded: " + dlopenReason(library));
    InitFunction init = reinterpret_cast<InitFunction>(dlsym(handle, "init"));
    if (!init) {
        dlclose(handle);
        return fail(error, library + ": has no init function");
    }

    Plugin* plugin = new Plugin;
    // Set before init runs, so that init can read the path and the failure branches can close the
    // library through unloadPlugin.
    plugin->path = path;
    plugin->handle = handle;
    try {
        init(plugin);
    } catch (const std::exception& e) {
        unloadPlugin(plugin);
        return fail(error, library + ": init failed: " + e.what());
    } catch (...) {
        unloadPlugin(plugin);
        return fail(error, library + ": init failed");
    }
    std::string refusal = takeManifest(plugin, manifest);
    if (!refusal.empty()) {
        unloadPlugin(plugin);
        return fail(error, manifestPath + ": " + refusal);
    }
    return plugin;
}

void unloadPlugin(Plugin* plugin) {
    if (!plugin)
        return;
    // Copied out first, because the handle is a field of the object about to be deleted.
    void* handle = plugin->handle;
    // The models' code lives in the library: delete them before closing it.
    delete plugin;
    if (handle)
        dlclose(handle);
}

} // namespace standin
