#pragma once

#include <app/LightWidget.hpp>
#include <app/common.hpp>

namespace rack {
namespace app {

/** A light mixing several base colours, each with its own brightness. */
struct MultiLightWidget : LightWidget {
    std::vector<NVGcolor> baseColors;

    int getNumColors() { return static_cast<int>(baseColors.size()); }
    void addBaseColor(NVGcolor baseColor) { baseColors.push_back(baseColor); }
    /** Sets `color` to the base colours screened together, each with its alpha scaled by its
     * brightness, clamped to 0..1. Missing brightnesses count as 0. */
    void setBrightnesses(const std::vector<float>& brightnesses);
};

} // namespace app
} // namespace rack
