#pragma once

#include <app/common.hpp>
#include <engine/Module.hpp>
#include <widget/OpaqueWidget.hpp>

namespace rack {
namespace app {

/** A jack on a panel. */
struct PortWidget : widget::OpaqueWidget {
    /** Not owned; null on a preview panel. */
    engine::Module* module = NULL;
    /** The index in the module's inputs or outputs. */
    int portId = -1;

    enum Type { OUTPUT, INPUT };
    Type type = INPUT;
};

} // namespace app
} // namespace rack
