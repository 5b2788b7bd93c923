#pragma once

#include <common.hpp>
#include <engine/Light.hpp>
#include <engine/Param.hpp>
#include <engine/ParamQuantity.hpp>
#include <engine/Port.hpp>
#include <standin/Assert.hpp>
#include <string.hpp>

namespace rack {

namespace plugin {
struct Model;
} // namespace plugin

namespace engine {

/** The sound-producing part of a module: parameters, ports and lights, processed once per
 * sample by the engine. */
struct Module {
    /** The model that made it. Not owned. */
    plugin::Model* model = NULL;
    /** Unique in the engine once added; -1 before. */
    int id = -1;

    std::vector<Param> params;
    std::vector<Input> inputs;
    std::vector<Output> outputs;
    std::vector<Light> lights;
    /** One per parameter as config made them; a module may resize the list and leave entries
     * null. Owned: the non-null entries are deleted with the module. */
    std::vector<ParamQuantity*> paramQuantities;

    bool bypass = false;

    Module() {}
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    virtual ~Module();

    /** Sizes the lists and gives every parameter a quantity from 0 to 1 with default 0. Called
     * once: the lists must still be empty. */
    void config(int numParams, int numInputs, int numOutputs, int numLights = 0);

    /** Replaces parameter paramId's quantity with a new TParamQuantity and sets the parameter
     * to defaultValue. An empty label becomes "#" and paramId + 1. paramId must be below the
     * lengths of params and paramQuantities. */
    template <class TParamQuantity = ParamQuantity>
    void configParam(int paramId, float minValue, float maxValue, float defaultValue,
                     std::string label = "", std::string unit = "", float displayBase = 0.f,
                     float displayMultiplier = 1.f, float displayOffset = 0.f) {
        // Rack checks only the upper bound; a negative id would write before the lists.
        STANDIN_ASSERT(paramId >= 0 && paramId < static_cast<int>(params.size()) &&
                       paramId < static_cast<int>(paramQuantities.size()));
        delete paramQuantities[paramId];
        paramQuantities[paramId] = NULL;
        params[paramId].value = defaultValue;

        ParamQuantity* q = new TParamQuantity;
        q->module = this;
        q->paramId = paramId;
        q->minValue = minValue;
        q->maxValue = maxValue;
        q->defaultValue = defaultValue;
        q->label = label.empty() ? string::f("#%d", paramId + 1) : label;
        q->unit = unit;
        q->displayBase = displayBase;
        q->displayMultiplier = displayMultiplier;
        q->displayOffset = displayOffset;
        paramQuantities[paramId] = q;
    }

    struct ProcessArgs {
        /** Hz. */
        float sampleRate;
        /** Seconds: 1 / sampleRate. */
        float sampleTime;
    };

    /** Called once per sample by the engine. By default calls step(). */
    virtual void process(const ProcessArgs& args) { step(); }
    /** The per-sample call of older plug-ins. */
    virtual void step() {}
    /** The engine's sample rate has changed. */
    virtual void onSampleRateChange() {}
    /** The user asked for the initial state. */
    virtual void onReset() {}
    /** The user asked for a random state. */
    virtual void onRandomize() {}
    /** The module has been added to the engine. */
    virtual void onAdd() {}
    /** The module is about to leave the engine. */
    virtual void onRemove() {}
    /** The module's own data for a saved patch; null for none. */
    virtual json_t* dataToJson() { return NULL; }
    virtual void dataFromJson(json_t* rootJ) {}
};

} // namespace engine
} // namespace rack
