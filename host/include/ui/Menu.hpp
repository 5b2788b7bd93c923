#pragma once

#include <ui/MenuEntry.hpp>

namespace rack {
namespace ui {

/** A column of menu entries, its children, in order. */
struct Menu : widget::OpaqueWidget {};

} // namespace ui
} // namespace rack
