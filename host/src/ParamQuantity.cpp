#include <Quantity.hpp>
#include <engine/Module.hpp>
#include <engine/ParamQuantity.hpp>
#include <math.hpp>
#include <random.hpp>
#include <string.hpp>

#include <cstdlib>

namespace rack {

std::string Quantity::getDisplayValueString() {
    float v = getDisplayValue();
    // Avoid showing "-0".
    if (v == 0.f)
        v = 0.f;
    return string::f("%.*g", getDisplayPrecision(), v);
}

void Quantity::setDisplayValueString(std::string s) {
    const char* text = s.c_str();
    char* end = NULL;
    float v = std::strtof(text, &end);
    if (end != text && std::isfinite(v))
        setDisplayValue(v);
}

std::string Quantity::getString() {
    std::string s;
    std::string label = getLabel();
    if (!label.empty())
        s += label + ": ";
    s += getDisplayValueString() + getUnit();
    return s;
}

void Quantity::randomize() {
    if (isBounded())
        setScaledValue(random::uniform());
}

namespace engine {

Param* ParamQuantity::getParam() {
    if (!module || paramId < 0 || paramId >= static_cast<int>(module->params.size()))
        return NULL;
    return &module->params[paramId];
}

void ParamQuantity::setValue(float value) {
    Param* param = getParam();
    if (!param || std::isnan(value))
        return;
    value = math::clampSafe(value, getMinValue(), getMaxValue());
    if (snapEnabled)
        value = std::round(value);
    param->setValue(value);
}

float ParamQuantity::getValue() {
    Param* param = getParam();
    return param ? param->getValue() : 0.f;
}

float ParamQuantity::getDisplayValue() {
    float v = getSmoothValue();
    if (displayBase < 0.f)
        v = std::log(v) / std::log(-displayBase);
    else if (displayBase > 0.f)
        v = std::pow(displayBase, v);
    return v * displayMultiplier + displayOffset;
}

void ParamQuantity::setDisplayValue(float displayValue) {
    float v = displayValue - displayOffset;
    if (displayMultiplier == 0.f)
        return;
    v /= displayMultiplier;
    if (displayBase < 0.f)
        v = std::pow(-displayBase, v);
    else if (displayBase > 0.f)
        v = std::log(v) / std::log(displayBase);
    setValue(v);
}

} // namespace engine
} // namespace rack
