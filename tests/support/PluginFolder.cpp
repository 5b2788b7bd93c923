/*
 * Gives a test its own plug-in folder on disk and swaps the global pluginInstance to a plugin that
 * describes it. The constructor saves the old pointer and the engine's rate before changing
 * anything, and the destructor restores both. Because the pointer is global, rigs that overlap
 * must end in reverse order of their making.
 */
#include "PluginFolder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>

namespace fs = std::filesystem;

namespace support {

namespace {

/// The running test's name as a file name, told apart from other processes and other rigs.
std::string uniqueName() {
    // The process id separates parallel processes, and the counter separates rigs within one test.
    static std::atomic<int> made(0);
    std::string name = "vellora-" + std::to_string(getpid()) + "-" + std::to_string(made++);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info) {
        name += std::string("-") + info->test_suite_name() + "-" + info->name();
    }
    // Parameterized tests have slashes in their names, which would otherwise split the name into
    // nested folders.
    for (char& c : name) {
        if (c == '/') {
            c = '-';
        }
    }
    return name;
}

} // namespace

PluginFolder::PluginFolder(const std::string& slug, Assets assets)
    : folder(fs::path(::testing::TempDir()) / uniqueName()), savedPlugin(pluginInstance),
      savedRate(APP->engine->getSampleRate()) {
    // Process ids are reused, so a folder left by a run that ended early could bear this name.
    fs::remove_all(folder);
    fs::create_directories(folder / "res");
    if (assets != NO_ASSETS) {
        for (const char* asset : {"VelloraRack.svg", "Port.svg", "Screw.svg", "Vera-Bold.ttf"}) {
            if (assets == PANEL_ART || std::string(asset) != "Vera-Bold.ttf") {
                fs::copy_file(fs::path(VELLORA_SOURCE_DIR) / "res" / asset,
                              folder / "res" / asset);
            }
        }
    }
    plugin.path = folder.string();
    plugin.slug = slug;
    pluginInstance = &plugin;
}

PluginFolder::~PluginFolder() {
    pluginInstance = savedPlugin;
    APP->engine->setSampleRate(savedRate);
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::string PluginFolder::write(const std::string& name, const std::string& text) const {
    const fs::path file = folder / name;
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the path is returned.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return file.string();
}

std::string PluginFolder::instrumentPath() const {
    return (folder / (plugin.slug + ".csd")).string();
}

std::unique_ptr<VelloraRackModule> PluginFolder::module(const std::string& text) const {
    write(plugin.slug + ".csd", text);
    return std::unique_ptr<VelloraRackModule>(new VelloraRackModule());
}

} // namespace support
