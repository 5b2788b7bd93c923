#pragma once

#include <app/RackWidget.hpp>
#include <widget/OpaqueWidget.hpp>

namespace rack {
namespace app {

/** The window's content; here only the rack. */
struct Scene : widget::OpaqueWidget {
    /** Owned by the tree. */
    RackWidget* rack;

    Scene();
};

} // namespace app
} // namespace rack
