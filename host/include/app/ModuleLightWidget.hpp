#pragma once

#include <app/MultiLightWidget.hpp>
#include <app/common.hpp>
#include <engine/Module.hpp>

namespace rack {
namespace app {

/** A light that follows a module's lights, one per base colour from firstLightId on. */
struct ModuleLightWidget : MultiLightWidget {
    /** Not owned; null on a preview panel, where the light shows full brightness. */
    engine::Module* module = NULL;
    int firstLightId = 0;

    /** Sets the colour from the lights: each brightness made finite (else 0), clamped to 0..1
     * and square-rooted, since a light's glow looks linear that way. The module must have a
     * light for every base colour from firstLightId on. */
    void step() override;
};

} // namespace app
} // namespace rack
