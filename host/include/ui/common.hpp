#pragma once

#include <common.hpp>

/** The mark a menu item shows on its right when its setting is on. */
#define CHECKMARK_STRING "✔"
#define CHECKMARK(_cond) ((_cond) ? CHECKMARK_STRING : "")
/** What a menu item that opens a submenu shows on its right. */
#define RIGHT_ARROW "▸"
