// The menu strip's logic: caption text, mnemonics, where the titles sit, which title
// a point or a letter names, and the Left/Right neighbours.
#include "Menus/MenuModel.h"
#include "MenuStrip.h"

#include <gtest/gtest.h>

namespace {

// One caption with its expected label, shortcut text, mnemonic and mnemonic position. A mnemonic
// of 0 and a position of -1 mean the caption has none.
struct CaptionCase {
    const char* caption;
    const char* label;
    const char* shortcut;
    char mnemonic;
    int position;
};

TEST(MenuStripText, CaptionsSplitIntoLabelShortcutAndMnemonic)
{
    // "&File" yields the lower-case mnemonic 'f'. In "Salt && &Pepper" the escaped pair collapses
    // to a single '&', so 'P' sits at index 7 of the label "Salt & Pepper", not at index 9 of the
    // caption. A lone trailing '&' is dropped without giving a mnemonic, and the text after a tab
    // becomes the shortcut.
    const CaptionCase cases[] = {
        {"&File", "File", "", 'f', 0},
        {"E&xit Vellumin\tCtrl+Q", "Exit Vellumin", "Ctrl+Q", 'x', 1},
        {"Save As...\tShift+Ctrl+S", "Save As...", "Shift+Ctrl+S", 0, -1},
        {"R&&D", "R&D", "", 0, -1},
        {"Salt && &Pepper", "Salt & Pepper", "", 'p', 7},
        {"Trailing &", "Trailing ", "", 0, -1},
        {"Increase Window Opacity\t>", "Increase Window Opacity", ">", 0, -1},
        {"", "", "", 0, -1},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(menuLabel(c.caption), c.label);
        EXPECT_EQ(menuShortcutText(c.caption), c.shortcut);
        EXPECT_EQ(menuMnemonic(c.caption), c.mnemonic);
        EXPECT_EQ(menuMnemonicPosition(c.caption), c.position);
    }
}

MenuBar fourMenus()
{
    MenuBar bar;
    for (const char* title : {"&File", "&Edit", "&Window", "&Help"}) {
        MenuItem menu;
        menu.caption = title;
        // Each title gets one placeholder entry, so every menu has a submenu.
        menu.submenu.push_back(MenuItem{MENU_NEW_DOCUMENT, "x"});
        bar.push_back(menu);
    }
    return bar;
}

MenuStripLayout layOut(const MenuBar& bar)
{
    MenuStripLayout layout;
    // A height of 24 puts the bottom edge of the strip there: the point tests treat y = 23 as
    // inside and y = 24 as outside.
    layout.setHeight(24);
    // Every character 7 pixels wide.
    layout.layOut(bar, [](std::string_view text) { return static_cast<int32_t>(text.size()) * 7; });
    return layout;
}

TEST(MenuStripLayout, TitlesSitSideBySideFromTheLeft)
{
    const MenuStripLayout layout = layOut(fourMenus());
    ASSERT_EQ(layout.titles().size(), 4u);
    // The first title starts at STRIP_MARGIN, and each following title starts exactly where the
    // previous one ends, with no gap.
    int32_t x = MenuStripLayout::STRIP_MARGIN;
    for (const auto& title : layout.titles()) {
        EXPECT_EQ(title.left, x);
        EXPECT_EQ(title.width, static_cast<int32_t>(title.label.size()) * 7 + 2 * MenuStripLayout::TITLE_PADDING);
        x += title.width;
    }
    // The stored label has its ampersand removed.
    EXPECT_EQ(layout.titles()[2].label, "Window");
}

TEST(MenuStripLayout, PointsNameTheTitleUnderThemOnlyInsideTheStrip)
{
    const MenuStripLayout layout = layOut(fourMenus());
    const auto& edit = layout.titles()[1];
    // A title's left edge is inside it and its right edge is not, so x = left + width already
    // names the next title. Only y from 0 to 23 counts.
    struct Case {
        int32_t x, y;
        int title;
    } cases[] = {
        {edit.left, 5, 1},
        {edit.left + edit.width - 1, 23, 1},
        {edit.left + edit.width, 5, 2},
        {edit.left, 24, -1},  // just below the strip
        {edit.left, -1, -1},
        {0, 5, -1},           // the margin before the first title
        {2000, 5, -1},        // right of the last title
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(layout.titleAt(c.x, c.y), c.title);
    }
    // contains covers the whole strip, including the space right of the last title where titleAt
    // finds nothing, but not y = 24.
    EXPECT_TRUE(layout.contains(2000, 5));
    EXPECT_FALSE(layout.contains(10, 24));
}

TEST(MenuStripLayout, MnemonicsChooseMenusInAnyCase)
{
    MenuBar bar = fourMenus();
    MenuItem plain;
    plain.caption = "Plain";
    plain.submenu.push_back(MenuItem{MENU_NEW_DOCUMENT, "x"});
    // "Plain" starts with 'p' but has no ampersand, so pressing 'p' must not choose it.
    bar.push_back(plain);
    const MenuStripLayout layout = layOut(bar);
    EXPECT_EQ(layout.menuForMnemonic('f'), 0);
    // The lookup ignores case: upper-case 'E' finds "&Edit".
    EXPECT_EQ(layout.menuForMnemonic('E'), 1);
    EXPECT_EQ(layout.menuForMnemonic('w'), 2);
    EXPECT_EQ(layout.menuForMnemonic('h'), 3);
    EXPECT_EQ(layout.menuForMnemonic('p'), -1);  // "Plain" has no mnemonic
    EXPECT_EQ(layout.menuForMnemonic('q'), -1);
    // A caption without a mnemonic reports 0, so 0 must not match any menu, including "Plain".
    EXPECT_EQ(layout.menuForMnemonic(0), -1);
}

TEST(MenuStripLayout, LeftAndRightWrapAround)
{
    const MenuStripLayout layout = layOut(fourMenus());
    // neighbour moves by the given direction and wraps at both ends: going left from 0 gives 3,
    // and going right from 3 gives 0.
    EXPECT_EQ(layout.neighbour(0, -1), 3);
    EXPECT_EQ(layout.neighbour(3, 1), 0);
    EXPECT_EQ(layout.neighbour(1, 1), 2);
    // An empty layout has no neighbour and returns -1.
    EXPECT_EQ(MenuStripLayout().neighbour(0, 1), -1);
}

}  // namespace
