/*
 * Tests the shell's static rules without a window. placeWindow keeps a saved rectangle that lies
 * on the screen, and otherwise falls back to a 100-pixel margin with the window maximised.
 * resourceDirectory builds the resource folder from the program path.
 */
#include "App/Shell.h"

#include <gtest/gtest.h>

namespace {

// 50+800 and 60+600 both lie within 1920 by 1080, so the saved rectangle comes back unchanged and
// the maximised flag is cleared even though it went in as true.
TEST(ShellPlacement, SavedRectangleOnScreenIsKept)
{
    bool maximised = true;
    WindowRect r = Shell::placeWindow({50, 60, 800, 600}, false, {0, 0, 1920, 1080}, &maximised);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.width, 800);
    EXPECT_EQ(r.height, 600);
    EXPECT_FALSE(maximised);
}

// Every case returns the same fallback, inset 100 on each side: 1920-200=1720 by 1080-200=880,
// with maximised set. The cases are a right edge at 2600, a negative left, an empty size, and a
// bottom at 500+600=1100.
TEST(ShellPlacement, RectangleReachingOffScreenOrFirstStartFallsBack)
{
    const WindowRect screen{0, 0, 1920, 1080};
    const WindowRect offScreen[] = {{1800, 60, 800, 600}, {-10, 0, 800, 600}, {0, 0, 0, 0}, {0, 500, 800, 600}};
    for (const WindowRect& saved : offScreen) {
        bool maximised = false;
        WindowRect r = Shell::placeWindow(saved, false, screen, &maximised);
        EXPECT_EQ(r.left, 100);
        EXPECT_EQ(r.top, 100);
        EXPECT_EQ(r.width, 1720);
        EXPECT_EQ(r.height, 880);
        EXPECT_TRUE(maximised);
    }
}

// The part up to and including the last slash or backslash is kept and "Application/Resources" is
// appended. A path with no separator, or a null one, gives the bare relative folder.
TEST(ShellResources, FolderOfTheFirstArgument)
{
    EXPECT_EQ(Shell::resourceDirectory("/opt/vellumin/bin/vellumin"), "/opt/vellumin/bin/Application/Resources");
    EXPECT_EQ(Shell::resourceDirectory("C:\\Apps\\vellumin.exe"), "C:\\Apps\\Application/Resources");
    EXPECT_EQ(Shell::resourceDirectory("vellumin"), "Application/Resources");
    EXPECT_EQ(Shell::resourceDirectory(nullptr), "Application/Resources");
}

}  // namespace
