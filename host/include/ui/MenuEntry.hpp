#pragma once

#include <ui/common.hpp>
#include <widget/OpaqueWidget.hpp>

namespace rack {
namespace ui {

/** One row of a menu. */
struct MenuEntry : widget::OpaqueWidget {
    MenuEntry() { box.size = math::Vec(0, 20); }
};

} // namespace ui
} // namespace rack
