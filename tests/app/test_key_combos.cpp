// Canonical combination names, Ctrl normalisation, and keys as freeglut delivers them.
#include "Menus/MenuModel.h"
#include "Commands/KeyCombos.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These asserts make the window modifier flags equal freeglut's own, so a modifier value from
// freeglut can be used as a WINDOW_MODIFIER mask unchanged; if they differ, the file does not
// compile.
static_assert(WINDOW_MODIFIER_SHIFT == GLUT_ACTIVE_SHIFT);
static_assert(WINDOW_MODIFIER_CTRL == GLUT_ACTIVE_CTRL);
static_assert(WINDOW_MODIFIER_ALT == GLUT_ACTIVE_ALT);

constexpr int SHIFT = WINDOW_MODIFIER_SHIFT;
constexpr int CTRL = WINDOW_MODIFIER_CTRL;
constexpr int ALT = WINDOW_MODIFIER_ALT;

// The name always lists modifiers in the order Ctrl, Shift, Alt, Cmd, whatever the argument order,
// and upper-cases letters ('a' gives "A"). The '+' separator is not escaped, so Shift with '+'
// reads "Shift++".
TEST(KeyCombos, CanonicalNames)
{
    struct NameCase {
        KeyCombo combo;
        const char* name;
    };
    // makeKeyCombo takes the key, then shift, ctrl, alt and cmd: 'z' with only the third argument
    // set gives "Ctrl+Z".
    const std::vector<NameCase> cases = {
        {makeKeyCombo('S', true, true, false, false), "Ctrl+Shift+S"},
        {makeKeyCombo('a', false, false, false, false), "A"},
        {makeKeyCombo('z', false, true, false, false), "Ctrl+Z"},
        {makeKeyCombo(KEY_SPACE, false, false, false, false), "Space"},
        {makeKeyCombo(KEY_SPACE, true, false, false, false), "Shift+Space"},
        {makeKeyCombo(KEY_SPACE, false, true, false, false), "Ctrl+Space"},
        {makeKeyCombo(KEY_TAB, false, false, false, false), "Tab"},
        {makeKeyCombo(KEY_TAB, false, false, true, false), "Alt+Tab"},
        {makeKeyCombo(KEY_ENTER, false, false, false, false), "Enter"},
        {makeKeyCombo('[', false, false, false, false), "["},
        {makeKeyCombo('0', false, false, false, false), "0"},
        {makeKeyCombo('+', true, false, false, false), "Shift++"},
        {makeKeyCombo('p', true, true, true, true), "Ctrl+Shift+Alt+Cmd+P"},
        {makeKeyCombo('x', false, false, true, true), "Alt+Cmd+X"},
        {makeKeyCombo(0xE9, false, false, false, false), "\xE9"},  // Latin-1 stays as it is
        {makeKeyCombo(KEY_ESCAPE, false, false, false, false), "\x1B"},
    };
    // Each case is checked through both overloads of combinationName, and they must give the same
    // text.
    for (const NameCase& c : cases) {
        EXPECT_EQ(combinationName(c.combo), c.name) << c.name;
        // The four flags are read back from the combo's KEY_MODIFIER bits to feed the overload
        // that takes the key and the flags.
        const bool shift = c.combo.modifiers & KEY_MODIFIER_SHIFT, ctrl = c.combo.modifiers & KEY_MODIFIER_CTRL;
        const bool alt = c.combo.modifiers & KEY_MODIFIER_ALT, cmd = c.combo.modifiers & KEY_MODIFIER_CMD;
        EXPECT_EQ(combinationName(c.combo.key, shift, ctrl, alt, cmd), c.name) << c.name;
    }
}

// Even with Ctrl held, keys outside the named byte range (negative, 256 and above) and the bytes 0
// and newline get the empty name rather than a made-up one.
TEST(KeyCombos, KeysWithoutANameGetAnEmptyOne)
{
    for (int key : {0, int('\n'), 256, -1, 0x10000})
        EXPECT_EQ(combinationName(makeKeyCombo(key, false, true, false, false)), "") << key;
}

// Matching is exact and case-sensitive. Only these two spellings are reserved, so extra modifiers
// in either order, a lower-case spelling or another key are not reserved.
TEST(KeyCombos, ReservedCombinations)
{
    EXPECT_TRUE(isReservedCombination("Alt+Tab"));
    EXPECT_TRUE(isReservedCombination("Alt+F4"));
    for (const char* name : {"Tab", "Ctrl+Tab", "Alt+Shift+Tab", "Shift+Alt+Tab", "alt+tab", "Alt+4"})
        EXPECT_FALSE(isReservedCombination(name)) << name;
}

// With Ctrl held, a control character 0 to 31 gets 64 added, giving the key that was pressed.
// Codes from 32 up, and every code without Ctrl, come back unchanged.
TEST(KeyCombos, CtrlTurnsControlCharactersBackIntoKeys)
{
    struct NormalizeCase {
        int character;
        bool ctrl;
        int key;
    };
    // Worked example: 26 with Ctrl becomes 26 + 64 = 90, 'Z'; 0 becomes 64, '@'; 31 becomes 95,
    // '_'. 127 and 200 with Ctrl, and 26 without Ctrl, stay as they are.
    const std::vector<NormalizeCase> cases = {
        {26, true, 'Z'},  {1, true, 'A'},    {0, true, '@'},    {27, true, '['},  {29, true, ']'},
        {28, true, '\\'}, {31, true, '_'},   {'z', true, 'z'},  {'[', true, '['}, {32, true, 32},
        {27, false, 27},  {9, false, 9},     {13, false, 13},   {8, false, 8},    {'[', false, '['},
        {26, false, 26},  {127, true, 127},  {200, true, 200},
    };
    for (const NormalizeCase& c : cases)
        EXPECT_EQ(normalizeCharacter(c.character, c.ctrl), c.key) << c.character << " ctrl " << c.ctrl;
}

// What freeglut hands the keyboard and special callbacks on X11 for real key presses
// (measured under Xvfb with xdotool), and the combination each must reach.
TEST(KeyCombos, FreeglutKeysTranslateToCombinations)
{
    // One measured key press: the xdotool key that was sent, the event freeglut produced, and the
    // expected combination name.
    struct DeliveryCase {
        const char* pressed;
        WindowKeyEvent event;
        const char* combination;  // null: no combination (the shell handles the key)
    };
    // These helpers build the two event kinds the tests use: Character events from the keyboard
    // callback and Special events from the special callback.
    const auto character = [](int key, int modifiers) {
        return WindowKeyEvent{WindowKeyKind::Character, key, modifiers};
    };
    const auto special = [](int key, int modifiers) {
        return WindowKeyEvent{WindowKeyKind::Special, key, modifiers};
    };
    // Ctrl+letter arrives as a control character (ctrl+z as 26) and is turned back into the
    // letter. Ctrl+Return arrives as 13 and therefore becomes Ctrl+M (13 + 64 = 77). Ctrl+Escape
    // and Ctrl+[ both arrive as 27 and both become "Ctrl+[". Special keys, bare modifier keys,
    // menu identifiers and characters above 255 produce no combination.
    const std::vector<DeliveryCase> cases = {
        {"z", character('z', 0), "Z"},
        {"shift+z", character('Z', SHIFT), "Shift+Z"},
        {"ctrl+z", character(26, CTRL), "Ctrl+Z"},
        {"ctrl+shift+z", character(26, CTRL | SHIFT), "Ctrl+Shift+Z"},
        {"ctrl+shift+s", character(19, CTRL | SHIFT), "Ctrl+Shift+S"},
        {"ctrl+i", character(9, CTRL), "Ctrl+I"},
        {"ctrl+shift+alt+p", character(16, CTRL | SHIFT | ALT), "Ctrl+Shift+Alt+P"},
        {"alt+x", character('x', ALT), "Alt+X"},
        {"space", character(' ', 0), "Space"},
        {"shift+space", character(' ', SHIFT), "Shift+Space"},
        {"ctrl+space", character(0, CTRL), "Ctrl+Space"},
        {"ctrl+shift+space", character(0, CTRL | SHIFT), "Ctrl+Shift+Space"},
        {"Tab", character(9, 0), "Tab"},
        {"Return", character(13, 0), "Enter"},
        {"ctrl+Return", character(13, CTRL), "Ctrl+M"},
        {"Escape", character(27, 0), "\x1B"},
        {"ctrl+Escape", character(27, CTRL), "Ctrl+["},
        {"bracketleft", character('[', 0), "["},
        {"ctrl+bracketleft", character(27, CTRL), "Ctrl+["},
        {"ctrl+bracketright", character(29, CTRL), "Ctrl+]"},
        {"ctrl+shift+bracketright", character(29, CTRL | SHIFT), "Ctrl+Shift+]"},
        {"ctrl+backslash", character(28, CTRL), "Ctrl+\\"},
        {"ctrl+slash", character(31, CTRL), "Ctrl+_"},
        {"ctrl+minus", character('-', CTRL), "Ctrl+-"},
        {"shift+equal", character('+', SHIFT), "Shift++"},
        {"KP_Add", character('+', 0), "+"},
        {"period", character('.', 0), "."},
        {"BackSpace", character(8, 0), "\x08"},
        {"Delete", character(127, 0), "\x7F"},
        {"eacute", character(0xE9, 0), "\xE9"},
        {"Left", special(GLUT_KEY_LEFT, 0), nullptr},
        {"ctrl+Left", special(GLUT_KEY_LEFT, CTRL), nullptr},
        {"alt+F4", special(GLUT_KEY_F4, ALT), nullptr},
        {"Shift_L", special(WINDOW_KEY_SHIFT, 0), nullptr},
        {"Control_L", special(WINDOW_KEY_CTRL, 0), nullptr},
        {"Alt_L", special(WINDOW_KEY_ALT, 0), nullptr},
        {"menu New", special(MENU_NEW_DOCUMENT, 0), nullptr},
        {"out of range", character(300, 0), nullptr},
    };
    for (const DeliveryCase& c : cases) {
        const std::optional<KeyCombo> combo = keyComboFromWindowKey(c.event);
        // A null expected name means the event must produce no combination at all.
        if (!c.combination) {
            EXPECT_FALSE(combo.has_value()) << c.pressed;
            continue;
        }
        // ASSERT rather than EXPECT, so a missing combo ends this test before *combo is read.
        ASSERT_TRUE(combo.has_value()) << c.pressed;
        EXPECT_EQ(combinationName(*combo), c.combination) << c.pressed;
        // None of these freeglut events yields the Cmd modifier.
        EXPECT_EQ(combo->modifiers & KEY_MODIFIER_CMD, 0) << c.pressed;
    }
}

// Only a Character event of 27 without Ctrl counts. Shift and Alt are ignored, Ctrl+27 is Ctrl+[,
// and a Special event with code 27 is a different key.
TEST(KeyCombos, OnlyEscapeWithoutCtrlFinishesTheInteraction)
{
    EXPECT_TRUE(isPlainEscape({WindowKeyKind::Character, 27, 0}));
    EXPECT_TRUE(isPlainEscape({WindowKeyKind::Character, 27, SHIFT | ALT}));
    EXPECT_FALSE(isPlainEscape({WindowKeyKind::Character, 27, CTRL}));
    EXPECT_FALSE(isPlainEscape({WindowKeyKind::Character, '[', 0}));
    EXPECT_FALSE(isPlainEscape({WindowKeyKind::Special, 27, 0}));
}

}  // namespace
