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

void takeManifest(Plugin* plugin, const nlohmann::json& manifest) {
    plugin->slug = stringAt(manifest, "slug");
    plugin->name = stringAt(manifest, "name");
    plugin->version = stringAt(manifest, "version");
    plugin->license = stringAt(manifest, "license");
    plugin->author = stringAt(manifest, "author");
    plugin->brand = stringAt(manifest, "brand");
    if (plugin->brand.empty())
        plugin->brand = plugin->name;
    plugin->authorEmail = stringAt(manifest, "authorEmail");
    plugin->authorUrl = stringAt(manifest, "authorUrl");
    plugin->pluginUrl = stringAt(manifest, "pluginUrl");
    plugin->manualUrl = stringAt(manifest, "manualUrl");
    plugin->sourceUrl = stringAt(manifest, "sourceUrl");
    plugin->donateUrl = stringAt(manifest, "donateUrl");

    nlohmann::json::const_iterator modules = manifest.find("modules");
    if (modules == manifest.end() || !modules->is_array())
        return;
    for (const nlohmann::json& entry : *modules) {
        if (!entry.is_object())
            continue;
        rack::plugin::Model* model = plugin->getModel(stringAt(entry, "slug"));
        if (!model)
            continue;
        std::string name = stringAt(entry, "name");
        if (!name.empty())
            model->name = name;
        std::string description = stringAt(entry, "description");
        if (!description.empty())
            model->description = description;
    }
}

// dlerror's text starts with the library's path, which the message names already.
std::string dlopenReason(const std::string& library) {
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
    if (path.empty() || !std::filesystem::is_directory(path, ec))
        return fail(error, path + ": no such plug-in folder");

    std::string manifestPath = path + "/plugin.json";
    std::ifstream manifestFile(manifestPath);
    if (!manifestFile)
        return fail(error, manifestPath + ": cannot be opened");
    nlohmann::json manifest = nlohmann::json::parse(manifestFile, nullptr, false);
    if (manifest.is_discarded())
        return fail(error, manifestPath + ": not valid JSON");
    if (!manifest.is_object())
        return fail(error, manifestPath + ": not a JSON object");
    if (stringAt(manifest, "slug").empty())
        return fail(error, manifestPath + ": no \"slug\"");

    std::string library = path + "/plugin.so";
    if (!std::filesystem::is_regular_file(library, ec))
        return fail(error, library + ": not found");
    void* loaded = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (loaded) {
        dlclose(loaded);
        return fail(error, library + ": already loaded");
    }
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(error, library + ": cannot be loaded: " + dlopenReason(library));
    InitFunction init = reinterpret_cast<InitFunction>(dlsym(handle, "init"));
    if (!init) {
        dlclose(handle);
        return fail(error, library + ": has no init function");
    }

    Plugin* plugin = new Plugin;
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
    takeManifest(plugin, manifest);
    return plugin;
}

void unloadPlugin(Plugin* plugin) {
    if (!plugin)
        return;
    void* handle = plugin->handle;
    // The models' code lives in the library: delete them before closing it.
    delete plugin;
    if (handle)
        dlclose(handle);
}

} // namespace standin
