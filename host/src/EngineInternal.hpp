// The engine's state, shared by the parts of the host that Rack keeps inside its engine.
#pragma once

#include <engine/Engine.hpp>
#include <engine/Module.hpp>

#include <vector>

namespace rack {
namespace engine {

struct Engine::Internal {
    std::vector<Module*> modules;
    float sampleRate = 44100.f;
    uint64_t frame = 0;
    int nextModuleId = 0;

    /** The one parameter gliding toward smoothValue; smoothModule is null when none is. */
    Module* smoothModule = NULL;
    int smoothParamId = 0;
    float smoothValue = 0.f;

    bool holds(Module* module) const;
    /** Stops a glide on module's parameters, leaving them where they are. */
    void forgetSmoothing(Module* module);
};

} // namespace engine
} // namespace rack
