#pragma once

#include <app/LightWidget.hpp>
#include <app/common.hpp>

namespace rack {
namespace app {

/** A light mixing several base colours, each with its own brightness. */
struct MultiLightWidget : LightWidget {
    std::vector<NVGcolor> baseColors;

    void addBaseColor(NVGcolor baseColor);
    /** Sets `color` to the base colours screened together, each with its alpha scaled by its
     * brightness, clamped to 0..1. Takes one brightness per base colour, no more, no fewer. */
    void setBrightnesses(const std::vector<float>& brightnesses);
};

} // namespace app
} // namespace rack
