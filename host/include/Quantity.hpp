#pragma once

#include <common.hpp>

namespace rack {

/** A value that a user can see and change, with its range and how it is shown. */
struct Quantity {
    virtual ~Quantity() {}

    virtual void setValue(float value) {}
    virtual float getValue() { return 0.f; }
    virtual float getMinValue() { return 0.f; }
    virtual float getMaxValue() { return 1.f; }
    virtual float getDefaultValue() { return 0.f; }
    /** The value as the user reads it; the plain value unless a subclass scales it. */
    virtual float getDisplayValue() { return getValue(); }
    virtual void setDisplayValue(float displayValue) { setValue(displayValue); }
    /** Significant digits shown. */
    virtual int getDisplayPrecision() { return 5; }
    virtual std::string getDisplayValueString();
    virtual void setDisplayValueString(std::string s);
    virtual std::string getLabel() { return ""; }
    virtual std::string getUnit() { return ""; }
    /** "label: value unit". */
    virtual std::string getString();
    /** Sets the default value. */
    virtual void reset() { setValue(getDefaultValue()); }
    /** Sets a random value in the range. */
    virtual void randomize();

    bool isMin() { return getValue() <= getMinValue(); }
    bool isMax() { return getValue() >= getMaxValue(); }
    void setMin() { setValue(getMinValue()); }
    void setMax() { setValue(getMaxValue()); }
    void moveValue(float deltaValue) { setValue(getValue() + deltaValue); }
    float getRange() { return getMaxValue() - getMinValue(); }
    bool isBounded() { return std::isfinite(getMinValue()) && std::isfinite(getMaxValue()); }
    /** Maps a value into 0..1 over the range. */
    float toScaled(float value) {
        return isBounded() ? (value - getMinValue()) / getRange() : value;
    }
    float fromScaled(float scaledValue) {
        return isBounded() ? getMinValue() + scaledValue * getRange() : scaledValue;
    }
    void setScaledValue(float scaledValue) { setValue(fromScaled(scaledValue)); }
    float getScaledValue() { return toScaled(getValue()); }
    void moveScaledValue(float deltaScaledValue) {
        setScaledValue(getScaledValue() + deltaScaledValue);
    }
};

} // namespace rack
