#include "DialogPlacement.h"

#include <algorithm>

namespace {

// `start` moved so that [start, start + length) lies in [low, low + room) as far as it
// can; a length larger than the room starts at `low`.
int32_t keepInside(int32_t start, int32_t length, int32_t low, int32_t room)
{
    return std::max(low, std::min(start, low + room - length));
}

}  // namespace

WindowRect placeDialog(const WindowRect& window, int32_t stripHeight, int32_t width, int32_t height,
                       const WindowRect& screen)
{
    const int32_t canvasTop = window.top + stripHeight;
    const int32_t canvasHeight = window.height - stripHeight;
    WindowRect placed{window.left + (window.width - width) / 2,
                      std::max(canvasTop + (canvasHeight - height) / 2, canvasTop), width, height};
    placed.left = keepInside(placed.left, width, screen.left, screen.width);
    placed.top = keepInside(placed.top, height, screen.top, screen.height);
    return placed;
}
