#include <engine/Module.hpp>

namespace rack {
namespace engine {

Module::~Module() {
    for (ParamQuantity* q : paramQuantities)
        delete q;
}

void Module::config(int numParams, int numInputs, int numOutputs, int numLights) {
    for (ParamQuantity*& q : paramQuantities) {
        delete q;
        q = NULL;
    }
    params.assign(static_cast<size_t>(std::max(numParams, 0)), Param());
    inputs.assign(static_cast<size_t>(std::max(numInputs, 0)), Input());
    outputs.assign(static_cast<size_t>(std::max(numOutputs, 0)), Output());
    lights.assign(static_cast<size_t>(std::max(numLights, 0)), Light());
    paramQuantities.assign(params.size(), NULL);
    for (int i = 0; i < static_cast<int>(params.size()); i++)
        configParam(i, 0.f, 1.f, 0.f);
}

void Module::reset() {
    for (ParamQuantity* q : paramQuantities) {
        if (q)
            q->reset();
    }
    onReset();
}

void Module::randomize() {
    for (ParamQuantity* q : paramQuantities) {
        if (q && q->randomizable)
            q->randomize();
    }
    onRandomize();
}

} // namespace engine
} // namespace rack
