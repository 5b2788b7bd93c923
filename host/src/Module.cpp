#include "EngineInternal.hpp"

#include <app.hpp>

namespace rack {
namespace engine {

Module::~Module() {
    // Rack deletes only modules that left the engine; here a test may delete one that a knob was
    // still gliding, and the engine must not write into it afterwards.
    APP->engine->internal->forgetSmoothing(this);
    for (ParamQuantity* q : paramQuantities)
        delete q;
}

void Module::config(int numParams, int numInputs, int numOutputs, int numLights) {
    STANDIN_ASSERT(params.empty() && inputs.empty() && outputs.empty() && lights.empty() &&
                   paramQuantities.empty());
    params.resize(static_cast<size_t>(std::max(numParams, 0)));
    inputs.resize(static_cast<size_t>(std::max(numInputs, 0)));
    outputs.resize(static_cast<size_t>(std::max(numOutputs, 0)));
    lights.resize(static_cast<size_t>(std::max(numLights, 0)));
    paramQuantities.resize(params.size());
    for (int i = 0; i < static_cast<int>(params.size()); i++)
        configParam(i, 0.f, 1.f, 0.f);
}

} // namespace engine
} // namespace rack
