#pragma once

#include <ui/MenuEntry.hpp>

namespace rack {
namespace ui {

/** A row of text that does nothing when clicked. */
struct MenuLabel : MenuEntry {
    std::string text;
};

} // namespace ui
} // namespace rack
