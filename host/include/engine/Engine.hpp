#pragma once

#include <common.hpp>

namespace rack {
namespace engine {

struct Module;

/** Runs the modules. In Rack it has its own thread; the stand-in is stepped by its caller with
 * stepBlock (a stand-in addition, with the name Rack v2 gives it). */
struct Engine {
    struct Internal;
    Internal* internal;

    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    /** Deletes the modules it still holds. */
    ~Engine();

    /** Hz; 44100 until set. */
    float getSampleRate();
    /** Seconds per sample. */
    float getSampleTime();
    /** Stand-in addition (Rack v2 has it): sets the rate and, when it changed, calls
     * onSampleRateChange() on every module. Rates that are not positive and finite are
     * ignored. */
    void setSampleRate(float sampleRate);

    /** Takes ownership of module, which must not be in the engine yet, gives it an id when it
     * has none (an id it has must be free) and calls its onAdd(). */
    void addModule(Module* module);
    /** Calls onRemove() of module, which must be in the engine, and hands ownership back to the
     * caller. */
    void removeModule(Module* module);
    /** Null when no module has that id. */
    Module* getModule(int moduleId);
    /** Calls the module's onReset(); its parameters are the panel's to reset. */
    void resetModule(Module* module);
    /** Calls the module's onRandomize(). */
    void randomizeModule(Module* module);
    /** A bypassed module is not processed. Changing the state clears the outputs (one channel
     * each when connected). */
    void bypassModule(Module* module, bool bypass);

    /** Stand-in addition: runs frames samples, calling each module's process in order of
     * addition once per sample, with flush-to-zero and denormals-are-zero on as on Rack's engine
     * thread. */
    void stepBlock(int frames);
    /** Samples run so far. */
    uint64_t getFrame();

    /** Sets the parameter at once, ending a glide on it. */
    void setParam(Module* module, int paramId, float value);
    float getParam(Module* module, int paramId);
    /** Makes the parameter glide to value, one step per sample with a rate of 60 per second; a
     * glide on another parameter jumps to its end. One parameter glides at a time. */
    void setSmoothParam(Module* module, int paramId, float value);
    /** Where the parameter is gliding to, or its value when it is not gliding. */
    float getSmoothParam(Module* module, int paramId);
};

} // namespace engine
} // namespace rack
