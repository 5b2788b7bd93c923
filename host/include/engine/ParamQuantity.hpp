#pragma once

#include <Quantity.hpp>
#include <common.hpp>
#include <engine/Param.hpp>

namespace rack {
namespace engine {

struct Module;

/** How a module parameter is shown and changed: its range, default, label and display scaling.
 * Made by Module::configParam and owned by the module. */
struct ParamQuantity : Quantity {
    /** Not owned; null leaves the quantity at 0 and ignores changes. */
    Module* module = NULL;
    int paramId = 0;

    float minValue = 0.f;
    float maxValue = 1.f;
    float defaultValue = 0.f;

    std::string label;
    std::string unit;
    /** 0: linear display; negative: logarithmic with base −displayBase; positive: exponential
     * with that base. */
    float displayBase = 0.f;
    float displayMultiplier = 1.f;
    float displayOffset = 0.f;
    std::string description;

    bool randomizable = true;
    bool smoothEnabled = false;
    bool snapEnabled = false;

    /** The parameter in the module; null without a module or when paramId is out of its
     * range. */
    Param* getParam();
    /** Smoothing is the engine's in Rack; the stand-in sets the value at once. */
    void setSmoothValue(float smoothValue) { setValue(smoothValue); }
    float getSmoothValue() { return getValue(); }

    /** Sets the parameter, limited to the range (and rounded when snapping). */
    void setValue(float value) override;
    float getValue() override;
    float getMinValue() override { return minValue; }
    float getMaxValue() override { return maxValue; }
    float getDefaultValue() override { return defaultValue; }
    float getDisplayValue() override;
    void setDisplayValue(float displayValue) override;
    std::string getLabel() override { return label; }
    std::string getUnit() override { return unit; }
};

} // namespace engine
} // namespace rack
