/*
 * Runs a menu item's action with an event the item has already consumed, unless it is disabled.
 */
#include <ui/MenuItem.hpp>

namespace rack {
namespace ui {

void MenuItem::doAction() {
    if (disabled)
        return;
    event::Context context;
    event::Action action;
    action.context = &context;
    action.consume(this);
    onAction(action);
}

} // namespace ui
} // namespace rack
