// The menu bar: its items in order with their identifiers and captions, the greyed
// items of a new bar, the recent-file items, and the change rules of the model.
#include "Menus/MenuModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each menu entry is reduced to its identifier and caption, so that a whole submenu can be
// compared with one EXPECT_EQ and printed readably when it fails.
struct Expected {
    int32_t id;          // 0 for a submenu
    std::string caption; // "" for a separator
};

// build receives these with a count of 0, and the greying test below expects all five recent
// entries to come out disabled. That includes the first entry, even though it carries placeholder
// text rather than an empty caption.
const std::array<std::string, MENU_RECENT_COUNT> NO_RECENT_FILES = {"No recent files", "", "", "", ""};

// Each test builds its own fresh bar, so no test sees another test's changes.
MenuModel builtModel()
{
    MenuModel model;
    model.build(NO_RECENT_FILES, 0);
    return model;
}

// Only the direct children of menu are collected. A nested submenu shows up as one entry with
// identifier 0, and its contents are not visited.
std::vector<Expected> itemsOf(const MenuItem& menu)
{
    std::vector<Expected> items;
    for (const MenuItem& item : menu.submenu) items.push_back({item.id, item.caption});
    return items;
}

// EXPECT_EQ on vectors of Expected needs both operators. Because they sit in the same anonymous
// namespace as the type, argument-dependent lookup finds them.
bool operator==(const Expected& a, const Expected& b) { return a.id == b.id && a.caption == b.caption; }
std::ostream& operator<<(std::ostream& out, const Expected& e) { return out << "(" << e.id << ", \"" << e.caption << "\")"; }

// Every separator is compared as the pair (10000, ""), so the model must give each separator
// exactly this identifier and an empty caption.
const Expected SEP{10000, ""};

TEST(MenuModel, TheFourMenusHoldTheirItemsInOrder)
{
    const MenuModel model = builtModel();
    // Asserting the count first keeps the loop below from indexing past the end of a shorter bar.
    ASSERT_EQ(model.bar().size(), 4u);
    // Each pair is a menu title and its entries in order. The two entries with identifier 0, Open
    // Recent and Restore Defaults, are submenus; their contents are checked by the next test.
    const std::vector<std::pair<std::string, std::vector<Expected>>> expected = {
        {"&File",
         {{MENU_NEW_DOCUMENT, "&New\tCtrl+N"}, {MENU_OPEN_DOCUMENT, "&Open...\tCtrl+O"}, {0, "Open Recent..."}, SEP, {MENU_SAVE_DOCUMENT, "Save\tCtrl+S"},
          {MENU_SAVE_DOCUMENT_AS, "Save As...\tShift+Ctrl+S"}, SEP, {MENU_IMPORT_IMAGE, "Import Image...\tCtrl+I"}, SEP,
          {MENU_EXPORT, "Export Image...\tCtrl+E"}, SEP, {MENU_EXIT, "E&xit Vellumin\tCtrl+Q"}}},
        {"&Edit",
         {{MENU_UNDO, "Undo\tCtrl+Z"}, {MENU_REDO, "Redo\tShift+Ctrl+Z"}, SEP, {MENU_CLEAR_CANVAS, "Clear Canvas"},
          {MENU_RESET_CANVAS_VIEW, "Reset Canvas View"}, {MENU_VIEW_ALL_STROKES, "View All Strokes"}, SEP, {MENU_FLIP_CANVAS_HORIZONTALLY, "Flip Canvas Horizontally\tCtrl+F"},
          {MENU_FLIP_CANVAS_VERTICALLY, "Flip Canvas Vertically\tCtrl+U"}, SEP, {MENU_PREFERENCES, "Preferences...\tCtrl+K"}, {0, "Restore Defaults"}}},
        {"&Window",
         {{MENU_TOGGLE_OPACITY, "Activate Window Opacity\tCtrl+W"}, {MENU_INCREASE_OPACITY, "Increase Window Opacity\t>"},
          {MENU_DECREASE_OPACITY, "Decrease Window Opacity\t<"}, SEP, {MENU_TOGGLE_INTERFACE, "Hide Interface\tTab"}, SEP, {MENU_RESET_LAYOUT, "Reset Layout"}, SEP,
          {MENU_COLOUR_PANEL, "Color Panel"}, {MENU_BRUSH_PANEL, "Brush Panel"}, {MENU_TOOLBAR, "Toolbar"}, SEP, {MENU_OPACITY_TOOL, "Window Opacity"},
          {MENU_UNDO_REDO_TOOL, "Undo/Redo"}}},
        {"&Help",
         {{MENU_HELP, "Vellumin Help..."}, {MENU_SUPPORT, "Vellumin Support Center..."}, SEP, {MENU_SHORTCUT_KEYS, "Shortcut Keys..."}, SEP,
          {MENU_SAMPLES, "Sample Files..."}, SEP, {MENU_ABOUT, "About Vellumin..."}}},
    };
    for (size_t m = 0; m < expected.size(); ++m) {
        // Labels any failure with the menu title, because otherwise only the vector contents would
        // be reported.
        SCOPED_TRACE(expected[m].first);
        EXPECT_EQ(model.bar()[m].caption, expected[m].first);
        EXPECT_EQ(itemsOf(model.bar()[m]), expected[m].second);
    }
}

TEST(MenuModel, SubmenusHoldTheRecentFilesAndRestoreAll)
{
    const MenuModel model = builtModel();
    // Open Recent is the third entry of the File menu in the layout checked above.
    const MenuItem& recent = model.bar()[0].submenu[2];
    ASSERT_TRUE(recent.isSubmenu());
    std::vector<int32_t> ids;
    for (const MenuItem& item : recent.submenu) ids.push_back(item.id);
    // The recent entries use five consecutive identifiers, so slot i has the identifier
    // MENU_OPEN_RECENT_1 + i.
    EXPECT_EQ(ids, (std::vector<int32_t>{MENU_OPEN_RECENT_1, MENU_OPEN_RECENT_1 + 1, MENU_OPEN_RECENT_1 + 2, MENU_OPEN_RECENT_1 + 3, MENU_OPEN_RECENT_1 + 4}));
    // Restore Defaults is the last entry of the Edit menu and holds a single item.
    const MenuItem& restore = model.bar()[1].submenu.back();
    ASSERT_EQ(restore.submenu.size(), 1u);
    EXPECT_EQ(restore.submenu[0].id, MENU_RESTORE_ALL);
    EXPECT_EQ(restore.submenu[0].caption, "Restore All");
}

TEST(MenuModel, ANewBarGreysOnlyTheOpacityStepsAndTheEmptyRecentEntries)
{
    const MenuModel model = builtModel();
    std::vector<int32_t> greyed;
    std::vector<int32_t> checked;
    // The lambda recurses into submenus, so entries inside Open Recent and Restore Defaults are
    // counted. Submenu headers and separators are not recorded themselves. std::function is used
    // because a lambda cannot call itself by name.
    std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.isSubmenu()) {
                walk(item.submenu);
                continue;
            }
            if (item.isSeparator()) continue;
            if (!item.enabled) greyed.push_back(item.id);
            if (item.checked) checked.push_back(item.id);
        }
    };
    walk(model.bar());
    // The expected order follows the walk through the bar: the File menu's recent entries come
    // before the Window menu's opacity steps. These are listed in bar order, not sorted by
    // identifier.
    EXPECT_EQ(greyed, (std::vector<int32_t>{MENU_OPEN_RECENT_1, MENU_OPEN_RECENT_1 + 1, MENU_OPEN_RECENT_1 + 2, MENU_OPEN_RECENT_1 + 3, MENU_OPEN_RECENT_1 + 4, MENU_INCREASE_OPACITY, MENU_DECREASE_OPACITY}));
    // No entry starts checked, including the panel entries that setChecked toggles later.
    EXPECT_TRUE(checked.empty());
}

TEST(MenuModel, RecentFilesCaptionTheirItemsAndOnlyRealFilesCanBeChosen)
{
    MenuModel model = builtModel();
    // After a build with a count of 0, the first slot still shows the placeholder caption; it is
    // only greyed.
    EXPECT_EQ(model.find(MENU_OPEN_RECENT_1)->caption, "No recent files");
    // The count of 2 marks only the first two slots as real files. The third slot onward is empty
    // and stays disabled.
    model.setRecentFiles({"/home/ann/tree.art", "/home/ann/R&D.art", "", "", ""}, 2);
    EXPECT_EQ(model.find(MENU_OPEN_RECENT_1)->caption, "/home/ann/tree.art");
    EXPECT_TRUE(model.find(MENU_OPEN_RECENT_1)->enabled);
    // An ampersand in a path is shown, not taken for a mnemonic.
    EXPECT_EQ(model.find(MENU_OPEN_RECENT_1 + 1)->caption, "/home/ann/R&&D.art");
    // menuLabel collapses the doubled ampersand again, so "R&&D" is shown as "R&D" and the
    // displayed text matches the path exactly.
    EXPECT_EQ(menuLabel(model.find(MENU_OPEN_RECENT_1 + 1)->caption), "/home/ann/R&D.art");
    EXPECT_TRUE(model.find(MENU_OPEN_RECENT_1 + 1)->enabled);
    // The third slot lies beyond the count of 2, so it cannot be chosen.
    EXPECT_FALSE(model.find(MENU_OPEN_RECENT_1 + 2)->enabled);
}

TEST(MenuModel, ChangesNotifyOnceAndMissingIdentifiersChangeNothing)
{
    MenuModel model = builtModel();
    int notifications = 0;
    // Counts notifications. Each call below that really alters the model is expected to add
    // exactly one.
    model.onChanged = [&] { ++notifications; };
    // A copy of the bar, used at the end to check that replaceItem did not change the number of
    // menus.
    const MenuBar before = model.bar();

    model.setCaption(MENU_TOOLBAR_LEFT, "Switch Interface Layout");  // not in the bar
    model.setEnabled(MENU_SHAPE_TOOL, false);                      // not in the bar
    model.setChecked(10003, true);                       // no such identifier
    // MENU_TOOLBAR_RIGHT is not in the bar, so replacing it changes nothing.
    model.replaceItem(MENU_TOOLBAR_RIGHT, MENU_TOOLBAR_LEFT, "x");
    model.setEnabled(MENU_SEPARATOR, false);             // separators are not items
    // None of the five calls above notified, because none of them found an entry to change.
    EXPECT_EQ(notifications, 0);
    // find returns no separator, even though separators carry an identifier.
    EXPECT_EQ(model.find(MENU_SEPARATOR), nullptr);

    model.setChecked(MENU_COLOUR_PANEL, true);
    // Setting the same value a second time is not a change and sends no notification.
    model.setChecked(MENU_COLOUR_PANEL, true);  // already so
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(model.find(MENU_COLOUR_PANEL)->checked);

    model.setCaption(MENU_TOGGLE_INTERFACE, CAPTION_SHOW_INTERFACE);
    model.setEnabled(MENU_INCREASE_OPACITY, true);
    // The caption change and the enabling of a greyed entry each count once, which brings the
    // total from 1 to 3.
    EXPECT_EQ(notifications, 3);

    // replaceItem swaps both the identifier and the caption in place. The old identifier is no
    // longer found, and the new one is.
    model.replaceItem(MENU_RESET_LAYOUT, 10099, "Renamed");
    EXPECT_EQ(model.find(MENU_RESET_LAYOUT), nullptr);
    EXPECT_EQ(model.find(10099)->caption, "Renamed");
    EXPECT_EQ(notifications, 4);
    // Only the number of top-level menus is compared, not their contents.
    EXPECT_EQ(before.size(), model.bar().size());
}

TEST(MenuModel, ThePopUpOffersTheSameFourSubmenus)
{
    const MenuModel model = builtModel();
    // The pop-up must have the same four menus. Only their captions and entry counts are compared,
    // not the entries themselves.
    ASSERT_EQ(model.popup().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(model.popup()[i].caption, model.bar()[i].caption);
        EXPECT_EQ(model.popup()[i].submenu.size(), model.bar()[i].submenu.size());
    }
}

}  // namespace
