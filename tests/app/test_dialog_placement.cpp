// Where the window layer opens its dialogs: over the program's window, below its menu
// strip, inside the screen.
#include "DialogPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogPlacement, DialogsOpenOverTheCanvasBelowTheStripAndInsideTheScreen)
{
    const WindowRect screen{0, 0, 1280, 800};
    struct Case {
        const char* name;
        WindowRect window;
        int32_t width, height;
        int32_t left, top;
    };
    // A 1080 x 600 window with a 24-row strip: its canvas area is 1080 x 576 from row 124.
    const Case cases[] = {
        {"a message box, centred on the canvas area", {100, 100, 1080, 600}, 280, 128, 500, 348},
        {"a dialog taller than the canvas starts below the strip", {100, 100, 1080, 600}, 859, 670, 210, 124},
        {"one that does not fit below the strip keeps inside the screen", {100, 200, 1080, 600}, 600, 700, 340, 100},
        {"a window near the screen's right edge", {900, 100, 1080, 600}, 624, 412, 656, 206},
        {"a window off the left edge", {-500, 100, 600, 600}, 300, 200, 0, 312},
        {"a dialog larger than the screen starts at its corner", {100, 100, 1080, 600}, 1400, 900, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowRect placed = placeDialog(c.window, 24, c.width, c.height, screen);
        EXPECT_EQ(placed.left, c.left);
        EXPECT_EQ(placed.top, c.top);
        EXPECT_EQ(placed.width, c.width);
        EXPECT_EQ(placed.height, c.height);
    }
}

TEST(DialogPlacement, ASecondScreenIsKeptTo)
{
    const WindowRect screen{1920, 0, 1280, 1024};
    const WindowRect placed = placeDialog({1900, 50, 800, 600}, 30, 400, 300, screen);
    EXPECT_EQ(placed.left, 2100);
    EXPECT_EQ(placed.top, 215);
}

}  // namespace
