/*
 * Translates between a parameter's stored value and the text shown for it. Typed text is parsed
 * into a display value, converted back through offset, multiplier and base, limited to the range
 * and written through the engine. Reading goes the other way and shows a glide's target.
 */
#include <Quantity.hpp>
#include <app.hpp>
#include <engine/Engine.hpp>
#include <engine/Module.hpp>
#include <engine/ParamQuantity.hpp>
#include <math.hpp>
#include <standin/Assert.hpp>
#include <string.hpp>

#include <cstdlib>

namespace rack {

int Quantity::getDisplayPrecision() {
    return 5;
}

std::string Quantity::getDisplayValueString() {
    // Keeps five significant digits, so 0.123456 reads 0.12346, and a negative zero is shown
    // without its sign.
    return string::f("%.*g", getDisplayPrecision(), math::normalizeZero(getDisplayValue()));
}

void Quantity::setDisplayValueString(std::string s) {
    const char* text = s.c_str();
    char* end = NULL;
    float v = std::strtof(text, &end);
    // Text that does not start with a number changes nothing.
    if (end == text)
        return;
    while (*end == ' ' || (*end >= '\t' && *end <= '\r'))
        end++;
    // Only the first letter after the number counts, and its case matters: "2.2k" gives 2200, "5
    // ms" 0.005 and "5 M" five million.
    switch (*end) {
    case 'n':
        v *= 1e-9f;
        break;
    case 'u':
        v *= 1e-6f;
        break;
    case 'm':
        v *= 1e-3f;
        break;
    case 'k':
        v *= 1e3f;
        break;
    case 'M':
        v *= 1e6f;
        break;
    case 'G':
        v *= 1e9f;
        break;
    default:
        break;
    }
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

namespace engine {

Param* ParamQuantity::getParam() {
    STANDIN_ASSERT(module);
    if (paramId < 0 || paramId >= static_cast<int>(module->params.size()))
        return NULL;
    // Points into the module's list, so it must not be kept if that list is resized.
    return &module->params[paramId];
}

void ParamQuantity::setSmoothValue(float smoothValue) {
    if (!module || std::isnan(smoothValue))
        return;
    // Limited before the glide starts, so it cannot head for a target outside the range.
    smoothValue = math::clampSafe(smoothValue, getMinValue(), getMaxValue());
    APP->engine->setSmoothParam(module, paramId, smoothValue);
}

float ParamQuantity::getSmoothValue() {
    if (!module)
        return 0.f;
    return APP->engine->getSmoothParam(module, paramId);
}

void ParamQuantity::setValue(float value) {
    // Rack clamps NaN to the maximum: a stray NaN would turn a knob all the way up.
    if (!module || std::isnan(value))
        return;
    value = math::clampSafe(value, getMinValue(), getMaxValue());
    // Takes effect at once and ends a glide on this parameter.
    APP->engine->setParam(module, paramId, value);
}

float ParamQuantity::getValue() {
    if (!module)
        return 0.f;
    return APP->engine->getParam(module, paramId);
}

float ParamQuantity::getDisplayValue() {
    if (!module)
        return Quantity::getDisplayValue();
    float v = getSmoothValue();
    // A negative base shows a logarithm, a positive one a power, and 0 leaves the value linear.
    // With base -10 a value of 100 reads 2; with base 2 a value of 3 reads 8, before multiplier
    // and offset.
    if (displayBase < 0.f)
        v = std::log(v) / std::log(-displayBase);
    else if (displayBase > 0.f)
        v = std::pow(displayBase, v);
    return v * displayMultiplier + displayOffset;
}

void ParamQuantity::setDisplayValue(float displayValue) {
    if (!module)
        return;
    // Undoes getDisplayValue() in reverse order. With base 2, multiplier 440 and offset 0, an
    // entry of 880 becomes 2 and then the value 1.
    float v = displayValue - displayOffset;
    // A multiplier of 0 shows every value as the offset; Rack then sets the value 0.
    if (displayMultiplier == 0.f)
        v = 0.f;
    else
        v /= displayMultiplier;
    if (displayBase < 0.f)
        v = std::pow(-displayBase, v);
    else if (displayBase > 0.f)
        v = std::log(v) / std::log(displayBase);
    // A negative number under the logarithm gives NaN, which setValue() ignores, so the parameter
    // keeps its value.
    setValue(v);
}

} // namespace engine
} // namespace rack
