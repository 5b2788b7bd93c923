#pragma once

#include <ui/MenuEntry.hpp>
#include <ui/Menu.hpp>

namespace rack {
namespace ui {

/** A row that acts when clicked: its onAction. */
struct MenuItem : MenuEntry {
    std::string text;
    /** Shown on the right: a shortcut or a check mark. */
    std::string rightText;
    /** A disabled item ignores clicks. */
    bool disabled = false;
    bool active = false;

    /** The submenu that hovering opens, made anew each time; null for none. The caller owns it. */
    virtual Menu* createChildMenu() { return NULL; }

    /** Sends an Action event, consumed by default as Rack does, unless the item is disabled. */
    void doAction();
};

} // namespace ui
} // namespace rack
