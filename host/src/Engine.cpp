#include <engine/Engine.hpp>
#include <engine/Module.hpp>

#include <algorithm>

namespace rack {
namespace engine {

struct Engine::Internal {
    std::vector<Module*> modules;
    float sampleRate = 44100.f;
    int64_t frame = 0;
    int nextModuleId = 0;
};

Engine::Engine() : internal(new Internal) {}

Engine::~Engine() {
    for (Module* module : internal->modules)
        delete module;
    delete internal;
}

float Engine::getSampleRate() {
    return internal->sampleRate;
}

float Engine::getSampleTime() {
    return 1.f / internal->sampleRate;
}

void Engine::setSampleRate(float sampleRate) {
    if (!(sampleRate > 0.f) || !std::isfinite(sampleRate) || sampleRate == internal->sampleRate)
        return;
    internal->sampleRate = sampleRate;
    for (Module* module : internal->modules)
        module->onSampleRateChange();
}

void Engine::addModule(Module* module) {
    if (!module || hasModule(module))
        return;
    if (module->id < 0)
        module->id = internal->nextModuleId++;
    internal->modules.push_back(module);
    module->onAdd();
}

void Engine::removeModule(Module* module) {
    std::vector<Module*>& modules = internal->modules;
    std::vector<Module*>::iterator it = std::find(modules.begin(), modules.end(), module);
    if (it == modules.end())
        return;
    module->onRemove();
    modules.erase(it);
}

Module* Engine::getModule(int moduleId) {
    for (Module* module : internal->modules) {
        if (module->id == moduleId)
            return module;
    }
    return NULL;
}

bool Engine::hasModule(Module* module) {
    const std::vector<Module*>& modules = internal->modules;
    return std::find(modules.begin(), modules.end(), module) != modules.end();
}

int Engine::getNumModules() {
    return static_cast<int>(internal->modules.size());
}

void Engine::stepBlock(int frames) {
    Module::ProcessArgs args;
    args.sampleRate = internal->sampleRate;
    args.sampleTime = 1.f / internal->sampleRate;
    for (int i = 0; i < frames; i++) {
        for (Module* module : internal->modules)
            module->process(args);
        internal->frame++;
    }
}

int64_t Engine::getFrame() {
    return internal->frame;
}

void Engine::setParam(Module* module, int paramId, float value) {
    if (module && paramId >= 0 && paramId < static_cast<int>(module->params.size()))
        module->params[paramId].setValue(value);
}

float Engine::getParam(Module* module, int paramId) {
    if (module && paramId >= 0 && paramId < static_cast<int>(module->params.size()))
        return module->params[paramId].getValue();
    return 0.f;
}

} // namespace engine
} // namespace rack
