#pragma once

#include <common.hpp>

namespace rack {
namespace engine {

/** A module light. Brightness is 0..1 by convention; the widget clamps what it shows. */
struct Light {
    float value = 0.f;

    void setBrightness(float brightness) { value = brightness; }
    float getBrightness() { return value; }
    /** Moves toward brightness with a time constant of 1 / lambda seconds. */
    void setBrightnessSmooth(float brightness, float deltaTime, float lambda = 30.f) {
        value += (brightness - value) * std::fmin(lambda * deltaTime, 1.f);
    }
};

} // namespace engine
} // namespace rack
