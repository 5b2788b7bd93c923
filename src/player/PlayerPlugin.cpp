// The player plug-in's entry: one model, "Player", which loads its instrument at run time.
#include "VelloraPlayerModule.hpp"

#include <cstdio>
#include <string>

Plugin* pluginInstance = NULL;

extern "C" void init(Plugin* plugin) {
    pluginInstance = plugin;
    plugin->addModel(modelVelloraPlayer);
}

/// For a host that runs the player offline (rack-headless), with its engine stopped: waits up to
/// `seconds` until the instrument the module was given is compiled at the engine's rate and
/// starts it, so that the first sample processed is already the instrument's. Returns 1 when it
/// did, 0 otherwise.
extern "C" int velloraPlayerStartWhenReady(engine::Module* module, double seconds) {
    VelloraPlayerModule* player = dynamic_cast<VelloraPlayerModule*>(module);
    if (!player || !player->loader.waitUntilSettled(seconds))
        return 0;
    player->startPending();
    return 1;
}

/// For rack-headless: the rate, in Hz, that Csound runs at in the instance playing; 0 without one.
extern "C" double velloraCsoundRate(engine::Module* module) {
    VelloraPlayerModule* player = dynamic_cast<VelloraPlayerModule*>(module);
    return player ? player->playingCsoundRate() : 0.0;
}

/// For rack-headless: the heading and detail of what the panel says about the file (a trial that
/// crashed or hung, a file waiting for consent), one line each; empty when the file plays or the
/// notice is only advice. Copies at most `size` bytes, ended by a zero; returns the full length.
extern "C" int velloraPlayerNotice(engine::Module* module, char* text, int size) {
    VelloraPlayerModule* player = dynamic_cast<VelloraPlayerModule*>(module);
    std::string notice;
    if (player) {
        const VelloraPlayerPanelState state =
            player->loader.panelState(player->playingGeneration.load());
        if (!state.noticeHeading.empty() && !state.noticeIsAdvice)
            notice = state.noticeHeading + "\n" + state.noticeDetail;
    }
    if (size > 0)
        std::snprintf(text, size, "%s", notice.c_str());
    return static_cast<int>(notice.size());
}

/// For rack-headless: loads the file at `path` as the user's choice, as the menu does.
extern "C" void velloraPlayerLoadChosenFile(engine::Module* module, const char* path) {
    VelloraPlayerModule* player = dynamic_cast<VelloraPlayerModule*>(module);
    if (player)
        player->loader.load(path);
}
