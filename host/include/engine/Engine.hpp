#pragma once

#include <common.hpp>

namespace rack {
namespace engine {

struct Module;

/** Runs the modules. In Rack it has its own thread; the stand-in is stepped by its caller with
 * stepBlock (a stand-in addition, with the name Rack v2 gives it). */
struct Engine {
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

    /** Takes ownership of module, gives it an id when it has none and calls its onAdd(). A
     * module already added is ignored. */
    void addModule(Module* module);
    /** Calls module's onRemove() and hands ownership back to the caller. */
    void removeModule(Module* module);
    /** Null when no module has that id. */
    Module* getModule(int moduleId);
    /** Whether module has been added and not removed. */
    bool hasModule(Module* module);
    int getNumModules();

    /** Stand-in addition: runs frames samples, calling each module's process in order of
     * addition once per sample. */
    void stepBlock(int frames);
    /** Samples run so far. */
    int64_t getFrame();

    void setParam(Module* module, int paramId, float value);
    float getParam(Module* module, int paramId);

private:
    struct Internal;
    Internal* internal;
};

} // namespace engine
} // namespace rack
