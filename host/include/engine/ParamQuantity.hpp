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
    /** Not owned; without a module the value reads 0 and changes are ignored. */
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

    /** The parameter in the module, which must be set; null when paramId is past the module's
     * parameters. */
    Param* getParam();
    /** Asks the engine to glide the parameter to smoothValue, limited to the range. */
    void setSmoothValue(float smoothValue);
    /** Where the parameter is gliding to. */
    float getSmoothValue();

    /** Sets the parameter at once, limited to the range. NaN leaves it as it is. */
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
