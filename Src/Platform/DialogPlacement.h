// Where a dialog opens: over the program's window, as window managers place the
// dialogs of a window, and the same where no window manager places anything (a bare
// X server puts every new window at the screen's top-left corner, over the menu
// strip of a window that sits there).
#pragma once

#include "WindowLayer.h"

#include <cstdint>

// The dialog of `width` x `height` centred on the canvas area of `window` (the window
// less the `stripHeight` rows of the menu strip at its top), never higher than the
// canvas area's top while the screen has room below it, and inside `screen` as far
// as it fits (its top-left corner first). All in screen pixels, y downwards.
WindowRect placeDialog(const WindowRect& window, int32_t stripHeight, int32_t width, int32_t height,
                       const WindowRect& screen);
