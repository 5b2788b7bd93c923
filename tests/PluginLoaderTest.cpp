/*
 * Checks the loading and unloading of plug-in folders through standin::loadPlugin and
 * standin::unloadPlugin, on real shared libraries. A successful load gives a plug-in record whose
 * models make widgets and modules that run in the test's own engine. A refused load gives null and
 * an error text that starts with the path concerned. The tests load the same library paths again
 * and again in one process, so each successful load is paired with an unload before the next one.
 * Folders with faults are built in a scratch folder that lives as long as its test.
 */
#include <rack.hpp>
#include <standin/PluginLoader.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace rack;

namespace {

namespace fs = std::filesystem;

// Built by the test tree: the tiny plug-in with its manifest and art, and a library without
// init.
const std::string kPlugins = VELLORA_BINARY_DIR "/tests/host-plugin";

// A scratch folder for plug-in folders that are broken on purpose, removed after the test.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        // The process id and the test's name keep test programs running side by side, and the
        // tests within one, out of each other's folders.
        path = fs::temp_directory_path() /
               ("host-plugin-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run that was cut short may have left under the same name, so the
        // test starts from an empty folder.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchFolder() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(path / name) << text;
    }
};

} // namespace

TEST(PluginLoader, LoadsAPluginFolderAsTheHostDoes) {
    std::string error;
    // The path is passed with a slash at its end, while the record's path and the error further
    // down are expected without it.
    plugin::Plugin* p = standin::loadPlugin(kPlugins + "/Good/", &error);
    ASSERT_NE(p, nullptr) << error;
    EXPECT_EQ(p->path, kPlugins + "/Good");
    EXPECT_EQ(p->slug, "HostTestPlugin");
    EXPECT_EQ(p->name, "Host Test Plugin");
    EXPECT_EQ(p->version, "1.2.3");
    EXPECT_EQ(p->brand, "Stand-in");
    EXPECT_EQ(p->author, "The host tests");
    EXPECT_EQ(p->license, "GPL-3.0-or-later");
    EXPECT_NE(p->handle, nullptr);

    ASSERT_EQ(p->models.size(), 1u);
    plugin::Model* model = p->models[0];
    EXPECT_EQ(model->plugin, p);
    EXPECT_EQ(model->slug, "Tone");
    EXPECT_EQ(model->name, "Tone Generator") << "named by the manifest";
    EXPECT_EQ(model->description, "loaded from " + kPlugins + "/Good")
        << "init sees the folder as the record's path";

    // The first record is still loaded here, so a second load of the folder is refused instead of
    // handing out the same record again.
    std::string again;
    EXPECT_EQ(standin::loadPlugin(kPlugins + "/Good", &again), nullptr);
    EXPECT_EQ(again, kPlugins + "/Good/plugin.so: already loaded");
    // Without this, the next test to load this folder in the same process would be told that it is
    // already loaded.
    standin::unloadPlugin(p);
}

TEST(PluginLoader, ThePluginSharesTheHostsAppAndWorks) {
    std::string error;
    plugin::Plugin* p = standin::loadPlugin(kPlugins + "/Good", &error);
    ASSERT_NE(p, nullptr) << error;
    plugin::Model* model = p->getModel("Tone");
    ASSERT_NE(model, nullptr);

    APP->engine->setSampleRate(48000.f);
    app::ModuleWidget* mw = model->createModuleWidget();
    ASSERT_NE(mw->module, nullptr);
    engine::Module* m = mw->module;
    EXPECT_EQ(mw->box.size.x, 90.f);
    ASSERT_EQ(mw->params.size(), 1u);
    // The same object, not an equal one: the knob on the panel and the module share one quantity.
    EXPECT_EQ(mw->params[0]->paramQuantity, m->paramQuantities[0]);
    EXPECT_EQ(m->paramQuantities[0]->label, "Level");
    // The parameter at index 1 carries its place counted from one as its label.
    EXPECT_EQ(m->paramQuantities[1]->label, "#2");
    ASSERT_EQ(mw->inputs.size(), 1u);
    EXPECT_EQ(mw->inputs[0]->box.size.x, 24.f) << "the port took its picture's size";

    APP->engine->addModule(m);
    // Copied while the module exists: deleting the widget below takes the module with it, and m
    // must not be read after that.
    int id = m->id;
    APP->engine->stepBlock(1);
    EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 5.f);
    EXPECT_FLOAT_EQ(m->lights[0].getBrightness(), 0.48f)
        << "the plug-in's module runs in the host's engine";
    // A port with no channels counts as unplugged, so the test sets one by hand in place of a
    // cable. With 0 V plugged in, the output falls from 5 V to 0 V.
    m->inputs[0].channels = 1;
    m->inputs[0].setVoltage(0.f);
    APP->engine->stepBlock(1);
    EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 0.f);

    mw->step();
    EXPECT_EQ(mw->params[0]->dirtyValue, 0.5f);
    delete mw;
    // Looked up by id, since the pointer is stale: deleting the widget also took its module out of
    // the engine.
    EXPECT_EQ(APP->engine->getModule(id), nullptr);

    app::ModuleWidget* preview = model->createModuleWidgetNull();
    EXPECT_EQ(preview->module, nullptr);
    // The preview goes before the unload, because its class comes from the plug-in's library.
    delete preview;
    standin::unloadPlugin(p);
}

TEST(PluginLoader, BadFoldersGiveOneLineNamingTheFile) {
    ScratchFolder scratch;
    const std::string dir = scratch.path.string();
    struct Case {
        const char* name;
        std::string manifest; // empty: none
        std::string library;  // "copy:<folder>" copies that folder's plugin.so, else the text
        std::string error;
    } cases[] = {
        {"no manifest", "", "", dir + "/plugin.json: cannot be opened"},
        {"invalid JSON", "{\"slug\": ", "", dir + "/plugin.json: not valid JSON"},
        {"not an object", "[1, 2]", "", dir + "/plugin.json: not a JSON object"},
        {"no library", "{\"slug\": \"x\"}", "", dir + "/plugin.so: not found"},
        {"no init", "{\"slug\": \"x\"}", "copy:NoInit", dir + "/plugin.so: has no init function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the files of the one before. Removing a file that isn't there
        // is no error, which the first round relies on.
        fs::remove(scratch.path / "plugin.json");
        fs::remove(scratch.path / "plugin.so");
        if (!c.manifest.empty())
            scratch.write("plugin.json", c.manifest);
        // True only when the text begins with "copy:"; "copy:NoInit" then copies from the folder
        // NoInit. An empty text leaves the folder without plugin.so, as the "no library" case
        // needs.
        if (c.library.rfind("copy:", 0) == 0)
            fs::copy_file(kPlugins + "/" + c.library.substr(5) + "/plugin.so",
                          scratch.path / "plugin.so");
        std::string error;
        EXPECT_EQ(standin::loadPlugin(dir, &error), nullptr);
        // The order of the checks shows here: the first three cases lack a library too, yet the
        // error names the manifest. A manifest with nothing but a slug gets as far as the library,
        // so its missing name and version are not reported first.
        EXPECT_EQ(error, c.error);
    }
}

// Rack's rules for the manifest, checked after init (src/plugin/Plugin.cpp, Plugin::fromJson and
// Model::fromJson in src/plugin/Model.cpp), with Rack's messages. The library defines one model,
// Tone.
TEST(PluginLoader, RefusesManifestsAsRackDoes) {
    ScratchFolder scratch;
    // Named after the slug in the manifests, so that the error for a missing module comes without
    // the added remark about the folder's name.
    fs::path folder = scratch.path / "HostTestPlugin";
    fs::create_directories(folder);
    fs::copy_file(kPlugins + "/Good/plugin.so", folder / "plugin.so");
    const std::string manifest = folder.string() + "/plugin.json: ";
    const std::string tone = R"({"slug": "Tone", "name": "Tone Generator"})";
    // Joins the top-level fields and the module entries into one manifest; empty modules give
    // "modules": [], which is valid and names no model.
    auto plugin = [](const std::string& fields, const std::string& modules) {
        return "{" + fields + R"(, "modules": [)" + modules + "]}";
    };
    const std::string good = R"("slug": "HostTestPlugin", "name": "Host", "version": "1.0.0")";
    struct Case {
        const char* name;
        std::string manifest;
        std::string error; // empty: loads
        size_t models;
    } cases[] = {
        {"accepted", plugin(good, tone), "", 1},
        {"no slug", plugin(R"("name": "Host", "version": "1.0.0")", tone), "No plugin slug", 0},
        {"invalid slug", plugin(R"("slug": "Host Test", "name": "H", "version": "1.0.0")", tone),
         "Plugin slug \"Host Test\" is invalid", 0},
        {"version 2", plugin(R"("slug": "HostTestPlugin", "name": "H", "version": "2.0.0")", tone),
         "Plugin version 2.0.0 does not match Rack ABI version 1", 0},
        {"version 1 without a dot",
         plugin(R"("slug": "HostTestPlugin", "name": "H", "version": "1")", tone),
         "Plugin version 1 does not match Rack ABI version 1", 0},
        {"no name", plugin(R"("slug": "HostTestPlugin", "version": "1.0.0")", tone),
         "No plugin name", 0},
        {"a module the plug-in lacks", plugin(good, tone + R"(, {"slug": "Missing", "name": "M"})"),
         "Manifest contains module Missing but it is not defined in the plugin", 0},
        {"a disabled module the plug-in lacks",
         plugin(good, tone + R"(, {"slug": "Missing", "disabled": true})"), "", 1},
        {"a module entry without slug", plugin(good, R"({"name": "Tone"})"),
         "No slug found for module entry 0", 0},
        {"a module without name", plugin(good, R"({"slug": "Tone"})"),
         "No module name for slug Tone", 0},
        {"no entry names the model", plugin(good, ""), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // on disk before the load reads it. Opening it also empties the previous case's manifest.
        std::ofstream(folder / "plugin.json") << c.manifest;
        std::string error;
        plugin::Plugin* p = standin::loadPlugin(folder.string(), &error);
        if (c.error.empty()) {
            ASSERT_NE(p, nullptr) << error;
            EXPECT_EQ(p->models.size(), c.models) << "a model no entry names is dropped";
        } else {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(error, manifest + c.error);
        }
        // Every case loads the same path, so an accepted one must be unloaded or the next would be
        // refused as already loaded. After a refusal p is null, which unloadPlugin accepts.
        standin::unloadPlugin(p);
    }
}

// Our plug-in names its model after its folder; in a folder named otherwise the manifest's entry
// names a model the plug-in lacks, and the error says why.
TEST(PluginLoader, AFolderNotNamedAfterTheSlugIsRefusedWithTheReason) {
    ScratchFolder scratch;
    fs::path folder = scratch.path / "Renamed";
    fs::create_directories(folder);
    fs::copy_file(kPlugins + "/Good/plugin.so", folder / "plugin.so");
    std::ofstream(folder / "plugin.json")
        << R"({"slug": "Tone", "name": "T", "version": "1.0.0", "modules": [{"slug": "Missing"}]})";
    std::string error;
    EXPECT_EQ(standin::loadPlugin(folder.string(), &error), nullptr);
    // The usual message comes first and the reason follows in brackets, built from the folder's
    // last name, "Renamed", and the manifest's slug, "Tone".
    EXPECT_EQ(error, folder.string() +
                         "/plugin.json: Manifest contains module Missing but it is not defined in "
                         "the plugin (the folder is named \"Renamed\", not after the plug-in's "
                         "slug \"Tone\")");
}

TEST(PluginLoader, MissingFolderAndUnloadableLibrary) {
    std::string error;
    EXPECT_EQ(standin::loadPlugin("/nonexistent/Drone", &error), nullptr);
    EXPECT_EQ(error, "/nonexistent/Drone: no such plug-in folder");

    ScratchFolder scratch;
    scratch.write("plugin.json", "{\"slug\": \"x\"}");
    scratch.write("plugin.so", "not a library");
    EXPECT_EQ(standin::loadPlugin(scratch.path.string(), &error), nullptr);
    // Only the start is compared in full, as the words after it come from the system's loader and
    // differ between systems.
    std::string prefix = scratch.path.string() + "/plugin.so: cannot be loaded: ";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix);
    // The error must stay on one line even with the loader's own text in it.
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_GT(error.size(), prefix.size()) << "the reason from dlopen follows";

    // Unloading null must do nothing; the loop over refused manifests counts on it.
    standin::unloadPlugin(nullptr);
}
