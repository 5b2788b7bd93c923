#pragma once

#include <common.hpp>

namespace rack {
namespace engine {

/** A module light. Brightness is 0..1 by convention; the widget clamps what it shows. */
struct Light {
    float value = 0.f;

    /** Sets the brightness at once. */
    void setBrightness(float brightness) { value = brightness; }
    float getBrightness() { return value; }
    /** Rises at once; falls toward brightness with a rate of 30 per second over deltaTime
     * seconds. */
    void setSmoothBrightness(float brightness, float deltaTime) {
        if (brightness < value) {
            // Rack lets a step longer than 1/30 s overshoot below the target (and oscillate past
            // 2/30 s); a fall never goes further than the target here.
            value += (brightness - value) * std::fmin(30.f * deltaTime, 1.f);
        } else {
            value = brightness;
        }
    }
    /** setSmoothBrightness over frames samples at 44100 Hz, whatever the engine's rate. */
    DEPRECATED void setBrightnessSmooth(float brightness, float frames = 1.f) {
        setSmoothBrightness(brightness, frames / 44100.f);
    }
};

} // namespace engine
} // namespace rack
