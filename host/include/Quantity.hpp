#pragma once

#include <common.hpp>
#include <math.hpp>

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
    virtual int getDisplayPrecision();
    virtual std::string getDisplayValueString();
    /** Reads a number, then an optional SI prefix (n, u, m, k, M, G), and sets the display value;
     * text that does not start with a number changes nothing. */
    virtual void setDisplayValueString(std::string s);
    virtual std::string getLabel() { return ""; }
    virtual std::string getUnit() { return ""; }
    /** "label: value unit". */
    virtual std::string getString();
    /** Sets the default value. */
    void reset() { setValue(getDefaultValue()); }

    bool isMin() { return getValue() <= getMinValue(); }
    bool isMax() { return getValue() >= getMaxValue(); }
    void setMin() { setValue(getMinValue()); }
    void setMax() { setValue(getMaxValue()); }
    /** Sets the value from its place in the range, 0 to 1. */
    void setScaledValue(float scaledValue) {
        setValue(math::rescale(scaledValue, 0.f, 1.f, getMinValue(), getMaxValue()));
    }
    /** The value's place in the range, 0 to 1. */
    float getScaledValue() {
        return math::rescale(getValue(), getMinValue(), getMaxValue(), 0.f, 1.f);
    }
    float getRange() { return getMaxValue() - getMinValue(); }
    bool isBounded() { return std::isfinite(getMinValue()) && std::isfinite(getMaxValue()); }
    void moveValue(float deltaValue) { setValue(getValue() + deltaValue); }
    void moveScaledValue(float deltaScaledValue) { moveValue(deltaScaledValue * getRange()); }
};

} // namespace rack
