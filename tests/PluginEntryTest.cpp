// The plug-in entry and the model: init names the model after the plug-in's folder, and the
// model's three factories make modules and panels the way the host asks for them.
#include "VelloraRackModule.hpp"
#include "VelloraRackWidget.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" void init(rack::plugin::Plugin* plugin);

namespace {

namespace fs = std::filesystem;

const char* const INSTRUMENT = R"(rslider bounds(10, 10, 60, 60), channel("level"), range(0, 1, 0.5)
cvoutput bounds(20, 300, 0, 0), channel("out")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 16
nchnls = 1
0dbfs = 1
instr 1
chnset a(chnget:k("level")), "out"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
)";

/// Runs init on a plug-in record of its own and gives the model back afterwards: the model is
/// the process's one global, and a record deletes the models it holds.
std::string slugAfterInit(const std::string& path, std::string* printed) {
    rack::plugin::Plugin plugin;
    plugin.path = path;
    rack::plugin::Plugin* previous = pluginInstance;
    testing::internal::CaptureStdout();
    init(&plugin);
    *printed = testing::internal::GetCapturedStdout();
    std::string slug = modelVelloraRack->slug;
    EXPECT_EQ(plugin.models.size(), 1u);
    EXPECT_EQ(plugin.models.empty() ? nullptr : plugin.models.front(), modelVelloraRack);
    EXPECT_EQ(modelVelloraRack->plugin, &plugin);
    EXPECT_EQ(pluginInstance, &plugin);
    plugin.models.clear();
    modelVelloraRack->plugin = nullptr;
    pluginInstance = previous;
    return slug;
}

TEST(PluginEntry, InitNamesTheModelAfterTheFolder) {
    struct Case {
        const char* path;
        const char* slug;
    };
    const Case cases[] = {
        {"/opt/rack/plugins/Drone", "Drone"},
        {"/opt/rack/plugins/", ""},
        {"Drone", "Drone"},
        {"plugins/My-Voice_2", "My-Voice_2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string printed;
        EXPECT_EQ(slugAfterInit(c.path, &printed), c.slug);
        // No line end: the next output continues on the same line.
        EXPECT_EQ(printed, c.slug);
    }
}

/// A plug-in folder whose name differs from the plug-in's slug, holding the slug's instrument
/// and the panel's art.
class PluginEntryFactories : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("vellora-entry-" + std::to_string(getpid())) /
                 "FolderName";
        fs::create_directories(folder);
        std::ofstream(folder / "Instrument.csd") << INSTRUMENT;
        fs::create_directory_symlink(fs::path(VELLORA_SOURCE_DIR) / "res", folder / "res");
        plugin.path = folder.string();
        plugin.slug = "Instrument";
        previous = pluginInstance;
        pluginInstance = &plugin;
        modelVelloraRack->slug = "FolderName";
    }

    void TearDown() override {
        pluginInstance = previous;
        fs::remove_all(folder.parent_path());
    }

    fs::path folder;
    rack::plugin::Plugin plugin;
    rack::plugin::Plugin* previous = nullptr;
};

TEST_F(PluginEntryFactories, CreateModuleLoadsTheInstrumentNamedAfterThePluginSlug) {
    testing::internal::CaptureStdout();
    std::unique_ptr<rack::engine::Module> module(modelVelloraRack->createModule());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->model, modelVelloraRack);
    auto* vellora = dynamic_cast<VelloraRackModule*>(module.get());
    ASSERT_NE(vellora, nullptr);
    EXPECT_EQ(vellora->instrument->status(), 0);
    EXPECT_EQ(vellora->controls.size(), 2u);
    EXPECT_EQ(module->params.size(), 1u);
    EXPECT_EQ(module->outputs.size(), 1u);
}

TEST_F(PluginEntryFactories, CreateModuleWidgetBringsItsModule) {
    testing::internal::CaptureStdout();
    std::unique_ptr<rack::app::ModuleWidget> widget(modelVelloraRack->createModuleWidget());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->model, modelVelloraRack);
    ASSERT_NE(widget->module, nullptr);
    EXPECT_EQ(widget->module->model, modelVelloraRack);
    EXPECT_NE(dynamic_cast<VelloraRackWidget*>(widget.get()), nullptr);
    EXPECT_EQ(widget->params.size(), 1u);
    EXPECT_EQ(widget->outputs.size(), 1u);
}

TEST_F(PluginEntryFactories, CreateModuleWidgetNullMakesNoModuleAndPrintsNothing) {
    testing::internal::CaptureStdout();
    std::unique_ptr<rack::app::ModuleWidget> widget(modelVelloraRack->createModuleWidgetNull());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->model, modelVelloraRack);
    EXPECT_EQ(widget->module, nullptr);
    EXPECT_FLOAT_EQ(widget->box.size.x, 120.f);
    EXPECT_TRUE(widget->params.empty());
}

} // namespace
