/*
 * Runs a rack of modules on the caller's thread: stepBlock() advances one parameter glide and then
 * processes the modules, frame by frame. The engine owns the modules added to it until
 * removeModule() hands one back, and its destructor deletes those left. All methods work on one
 * Internal, whose single glide slot is set by setSmoothParam(), moved by stepBlock() and cleared
 * when its parameter is set directly or its module leaves.
 */
#include "EngineInternal.hpp"

#include <standin/Assert.hpp>

#include <algorithm>
#include <pmmintrin.h>
#include <xmmintrin.h>

namespace rack {
namespace engine {

namespace {

// Rack's engine thread runs with denormals flushed; the stand-in's engine runs on its caller's
// thread, so it sets the mode for the engine's calls only and gives the caller its own back.
class EngineFloatMode {
public:
    // The caller's control word is saved before the body changes it, so the destructor can put
    // back all of its modes at once.
    EngineFloatMode() : saved(_mm_getcsr()) {
        _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
        _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
        _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    }
    ~EngineFloatMode() { _mm_setcsr(saved); }
    EngineFloatMode(const EngineFloatMode&) = delete;
    EngineFloatMode& operator=(const EngineFloatMode&) = delete;

private:
    unsigned int saved;
};

// Glides decay with a time constant of one screen frame.
const float smoothLambda = 60.f;

// A module whose parameters go out of range never has them written: Rack would write past the
// list.
bool hasParam(Module* module, int paramId) {
    return module && paramId >= 0 && paramId < static_cast<int>(module->params.size());
}

} // namespace

// Compares pointers without following them, so null or a module that was never added simply gives
// false.
bool Engine::Internal::holds(Module* module) const {
    return std::find(modules.begin(), modules.end(), module) != modules.end();
}

void Engine::Internal::forgetSmoothing(Module* module) {
    if (smoothModule == module) {
        smoothModule = NULL;
        smoothParamId = 0;
    }
}

Engine::Engine() : internal(new Internal) {}

Engine::~Engine() {
    std::vector<Module*> modules;
    // The list is emptied before the first delete, so a module destructor that asks the engine
    // sees no half-deleted neighbours. onRemove() is not called on this path.
    modules.swap(internal->modules);
    for (Module* module : modules)
        delete module;
    // Must come after the loop: Module's destructor calls forgetSmoothing() on the engine's
    // Internal.
    delete internal;
}

float Engine::getSampleRate() {
    return internal->sampleRate;
}

float Engine::getSampleTime() {
    return 1.f / internal->sampleRate;
}

void Engine::setSampleRate(float sampleRate) {
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // rates. Setting the current rate again notifies nobody.
    if (!(sampleRate > 0.f) || !std::isfinite(sampleRate) || sampleRate == internal->sampleRate)
        return;
    // Stored before the callbacks, so a module that asks for the rate in onSampleRateChange() gets
    // the new one.
    internal->sampleRate = sampleRate;
    EngineFloatMode mode;
    for (Module* module : internal->modules)
        module->onSampleRateChange();
}

void Engine::addModule(Module* module) {
    STANDIN_ASSERT(module);
    STANDIN_ASSERT(!internal->holds(module));
    // A negative id asks for the next free one. A module that brings its own keeps it, and the
    // counter moves past it: after id 7 the next automatic id is at least 8.
    if (module->id < 0) {
        module->id = internal->nextModuleId++;
    } else {
        for (Module* m : internal->modules)
            STANDIN_ASSERT(module->id != m->id);
        internal->nextModuleId = std::max(internal->nextModuleId, module->id + 1);
    }
    // Listed before onAdd(), so the module can already be found by its id from there.
    internal->modules.push_back(module);
    module->onAdd();
}

void Engine::removeModule(Module* module) {
    STANDIN_ASSERT(module);
    std::vector<Module*>& modules = internal->modules;
    std::vector<Module*>::iterator it = std::find(modules.begin(), modules.end(), module);
    STANDIN_ASSERT(it != modules.end());
    internal->forgetSmoothing(module);
    // The module is still listed while onRemove() runs. That callback must not add or remove
    // modules, since the iterator found above is used afterwards. The module is not deleted here:
    // the caller owns it again.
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

void Engine::resetModule(Module* module) {
    STANDIN_ASSERT(module);
    module->onReset();
}

void Engine::randomizeModule(Module* module) {
    STANDIN_ASSERT(module);
    module->onRandomize();
}

void Engine::bypassModule(Module* module, bool bypass) {
    STANDIN_ASSERT(module);
    if (module->bypass == bypass)
        return;
    // A bypassed module is no longer processed and would leave its last output standing. The
    // channels are cleared on leaving bypass too.
    for (Output& output : module->outputs)
        output.setChannels(0);
    module->bypass = bypass;
}

// The rate is read once, so it holds for the whole block. process() must not add or remove
// modules, because the inner loop walks the engine's own list.
void Engine::stepBlock(int frames) {
    EngineFloatMode mode;
    Internal* in = internal;
    Module::ProcessArgs args;
    args.sampleRate = in->sampleRate;
    args.sampleTime = 1.f / in->sampleRate;
    for (int i = 0; i < frames; i++) {
        if (in->smoothModule) {
            Param& param = in->smoothModule->params[in->smoothParamId];
            float value = param.value;
            // Covers a fixed share of the remaining distance each frame. At 44100 Hz that is 60 /
            // 44100, about 0.00136, so a glide from 0 to 1 has gone roughly 63% of the way after
            // 735 frames.
            float next = value + (in->smoothValue - value) * smoothLambda * args.sampleTime;
            // Once a step no longer moves the float, land on the target.
            if (next == value) {
                param.value = in->smoothValue;
                in->forgetSmoothing(in->smoothModule);
            } else {
                param.value = next;
            }
        }
        for (Module* module : in->modules) {
            if (!module->bypass)
                module->process(args);
        }
        // Counted after the modules have run, so the first frame is seen as 0 inside process().
        in->frame++;
    }
}

uint64_t Engine::getFrame() {
    return internal->frame;
}

void Engine::setParam(Module* module, int paramId, float value) {
    if (!hasParam(module, paramId))
        return;
    // A glide left on this parameter would pull it away from the new value in the next frame. A
    // glide on another parameter goes on.
    if (internal->smoothModule == module && internal->smoothParamId == paramId)
        internal->forgetSmoothing(module);
    module->params[paramId].value = value;
}

float Engine::getParam(Module* module, int paramId) {
    return hasParam(module, paramId) ? module->params[paramId].value : 0.f;
}

void Engine::setSmoothParam(Module* module, int paramId, float value) {
    if (!hasParam(module, paramId))
        return;
    Internal* in = internal;
    // There is room for one glide only, so one running on another parameter jumps to its target
    // before it is replaced. For the same parameter only the target changes, and the glide
    // continues from where it is.
    if (in->smoothModule && !(in->smoothModule == module && in->smoothParamId == paramId))
        in->smoothModule->params[in->smoothParamId].value = in->smoothValue;
    in->smoothParamId = paramId;
    in->smoothValue = value;
    in->smoothModule = module;
}

float Engine::getSmoothParam(Module* module, int paramId) {
    // Reports where the glide will end, not the value it is passing through.
    if (internal->smoothModule == module && internal->smoothParamId == paramId)
        return internal->smoothValue;
    return getParam(module, paramId);
}

} // namespace engine
} // namespace rack
