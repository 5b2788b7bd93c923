#pragma once

#include <app/ModuleWidget.hpp>
#include <app/ParamWidget.hpp>
#include <widget/OpaqueWidget.hpp>

namespace rack {
namespace app {

/** The rack: the module panels, in rows. */
struct RackWidget : widget::OpaqueWidget {
    /** The panels. Owned by the tree. */
    widget::Widget* moduleContainer;
    /** The parameter widget last pressed, which MIDI mapping reads. Not owned. */
    ParamWidget* touchedParam = NULL;

    RackWidget();
    /** Puts the panel in the rack at its box position. */
    void addModule(ModuleWidget* mw);
    /** Takes the panel out of the rack without deleting it; forgets a touched parameter on it. */
    void removeModule(ModuleWidget* mw);
    /** Moves the panel to pos, rounded to the grid, and shoves the panels of its row that it
     * would overlap to its left and right, as Rack does. */
    void setModulePosForce(ModuleWidget* mw, math::Vec pos);
};

} // namespace app
} // namespace rack
