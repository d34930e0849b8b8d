// The font manager, text drawing, the text-entry model and the text box.
#include "GUI/GUITextBox.h"
#include "GuiTestSupport.h"
#include "ScriptedWindowLayer.h"
#include "WindowKeys.h"

#include <filesystem>

namespace {

using Text = GuiTest;

// Pixels that differ from the clear colour inside a framebuffer.
int inkedPixels(const GlTestFramebuffer& frame)
{
    int count = 0;
    const std::vector<uint8_t> pixels = frame.readPixels();
    // Reads the frame as four bytes per pixel, so the loop steps by four. A pixel counts as inked
    // when any of its red, green or blue bytes falls below 250. Faint fringes that are nearly
    // white are therefore ignored.
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] < 250 || pixels[i + 1] < 250 || pixels[i + 2] < 250) ++count;
    return count;
}

void clearWhite()
{
    // Clears to opaque white, the colour inkedPixels treats as empty. Each drawing test calls this
    // before drawing, so earlier contents never reach the count.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

TEST_F(Text, AMissingFontIsToldAndFailsTheStart)
{
    // mkdtemp edits the array in place, which is why the pattern is a writable char array and not
    // a literal pointer. The new folder starts out empty, so it holds no font file.
    char pattern[] = "/tmp/vellumin-nofont-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::vector<std::string> warnings;
    // Preset to a non-null dummy that is never dereferenced. The test can then see initFontManager
    // overwrite it with nullptr when it fails.
    GUIFontManager* manager = reinterpret_cast<GUIFontManager*>(1);
    EXPECT_EQ(initFontManager(folder, [&](const std::string& text) { warnings.push_back(text); }, &manager), 1);
    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(warnings, std::vector<std::string>{"Could not load the font required by the graphical user interface"});
    // An empty or damaged file is no font either.
    { FILE* f = std::fopen((folder + "/Roboto-Regular.ttf").c_str(), "wb"); std::fputs("not a font", f); std::fclose(f); }
    // The second attempt finds a file of the expected name that holds plain text. It must fail and
    // warn again, bringing the warnings to two.
    EXPECT_EQ(initFontManager(folder, [&](const std::string& text) { warnings.push_back(text); }, &manager), 1);
    EXPECT_EQ(warnings.size(), 2u);
    std::filesystem::remove_all(folder);
}

TEST_F(Text, DrawingSetsTheLastTextEndAndSpacesDrawNothing)
{
    GlTestFramebuffer frame(200, 60);
    ASSERT_TRUE(frame.complete());
    guiProjection(200, 60);
    clearWhite();
    int32_t x = 0, y = 0;
    // An empty string leaves the recorded end at the start point, (20, 30).
    drawText(fonts(), "", 20, 30, 12, GUIColor3{0, 0, 0}, nullptr);
    lastTextEnd(&x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);
    // Spaces move the end past 20 but leave every pixel white.
    drawText(fonts(), "   ", 20, 30, 12, GUIColor3{0, 0, 0}, nullptr);
    lastTextEnd(&x, &y);
    EXPECT_GT(x, 20);
    EXPECT_EQ(inkedPixels(frame), 0);
    drawText(fonts(), "Hello", 20, 30, 12, GUIColor3{0, 0, 0}, nullptr);
    lastTextEnd(&x, &y);
    // The end after "Hello" equals 20 plus measureText for its five bytes at size 12. Drawing and
    // measuring must therefore advance the pen alike.
    EXPECT_EQ(x, 20 + measureText(fonts(), "Hello", 5, 12));
    EXPECT_GT(inkedPixels(frame), 40);
}

TEST_F(Text, KerningAppliesBetweenNeighbours)
{
    // "AV" is a kerned pair in the interface font: drawn together it is narrower than apart.
    const int32_t pair = measureText(fonts(), "AV", 2, 24);
    // Each letter measured on its own gets no pair adjustment, so their sum exceeds the width of
    // the pair.
    const int32_t apart = measureText(fonts(), "A", 1, 24) + measureText(fonts(), "V", 1, 24);
    EXPECT_LT(pair, apart);
}

TEST_F(Text, ClippedGlyphsAreNotDrawnAndGlyphsAreRasterisedOnce)
{
    GlTestFramebuffer frame(200, 60);
    ASSERT_TRUE(frame.complete());
    guiProjection(200, 60);
    clearWhite();
    // The clip rectangle is given as {150, 0, 40, 60}, while the text starts at x = 10. The test
    // expects no inked pixel at all, so glyphs outside the clip are skipped.
    const GUIClipRect away{150, 0, 40, 60};
    drawText(fonts(), "Wide text", 10, 30, 12, GUIColor3{0, 0, 0}, &away);
    EXPECT_EQ(inkedPixels(frame), 0);
    // The count is taken after the clipped draw. It must not rise over five unclipped draws of the
    // same string, so each glyph is rasterised once and then reused.
    const int64_t before = glyphRasterisations(fonts());
    for (int i = 0; i < 5; ++i) drawText(fonts(), "Wide text", 10, 30, 12, GUIColor3{0, 0, 0}, nullptr);
    EXPECT_EQ(glyphRasterisations(fonts()), before);  // the atlas had them already
    EXPECT_GT(inkedPixels(frame), 40);
}

// ---- the text-entry model -----------------------------------------------------------------

struct KeyStep {
    // When special is true, the step goes to specialKey with a window key code; otherwise it goes
    // to characterKey with a character or control code. The modifiers are the WINDOW_MODIFIER
    // bits.
    bool special;
    int32_t key;
    int32_t modifiers;
};

TEST(TextEntry, EditingKeys)
{
    constexpr int32_t shift = WINDOW_MODIFIER_SHIFT;
    // Each case replays its keys on "abc" and gives the expected text and selection. For example,
    // setText leaves the caret at 3. Two Shift+Left presses keep the anchor at 3 and move the
    // other end to 1, giving 1..3. Backspace at Home changes nothing, so the following Right lands
    // at 1.
    struct Case {
        const char* start;
        std::vector<KeyStep> keys;
        const char* text;
        size_t selectionStart, selectionEnd;
    } cases[] = {
        {"abc", {{false, 'd', 0}}, "abcd", 4, 4},
        {"abc", {{false, KEY_BACKSPACE, 0}}, "ab", 2, 2},
        {"abc", {{true, WINDOW_KEY_HOME, 0}, {false, KEY_DELETE, 0}}, "bc", 0, 0},
        {"abc", {{true, WINDOW_KEY_LEFT, 0}, {false, 'x', 0}}, "abxc", 3, 3},
        {"abc", {{true, WINDOW_KEY_LEFT, shift}, {true, WINDOW_KEY_LEFT, shift}}, "abc", 1, 3},
        {"abc", {{true, WINDOW_KEY_HOME, 0}, {true, WINDOW_KEY_END, shift}, {false, 'z', 0}}, "z", 1, 1},
        {"abc", {{false, 'a', WINDOW_MODIFIER_CTRL}, {false, KEY_BACKSPACE, 0}}, "", 0, 0},
        {"abc", {{false, 1, WINDOW_MODIFIER_CTRL}}, "abc", 0, 3},  // Ctrl+A as its control character
        {"abc", {{true, WINDOW_KEY_HOME, 0}, {false, KEY_BACKSPACE, 0}, {true, WINDOW_KEY_RIGHT, 0}}, "abc", 1, 1},
        {"abc", {{true, WINDOW_KEY_LEFT, shift}, {true, WINDOW_KEY_RIGHT, 0}}, "abc", 3, 3},
        {"abc", {{false, 7, 0}, {false, 'e', WINDOW_MODIFIER_ALT}}, "abc", 3, 3},  // neither is typed
    };
    for (const Case& c : cases) {
        // Each case gets a fresh entry, so no selection carries over between cases.
        GUITextEntry entry;
        entry.setText(c.start);
        for (const KeyStep& step : c.keys) {
            if (step.special) entry.specialKey(step.key, step.modifiers);
            else entry.characterKey(step.key, step.modifiers);
        }
        EXPECT_EQ(entry.text(), c.text) << c.start;
        EXPECT_EQ(entry.selectionStart(), c.selectionStart) << c.text;
        EXPECT_EQ(entry.selectionEnd(), c.selectionEnd) << c.text;
    }
}

TEST(TextEntry, FinishingKeysAndTheClipboard)
{
    GUITextEntry entry;
    std::string clipboard;
    // The clipboard hooks are function members. Routing them to a local string lets copy, cut and
    // paste be checked without a window.
    entry.readClipboard = [&] { return clipboard; };
    entry.writeClipboard = [&](const std::string& value) { clipboard = value; };
    entry.setText("Layer 12");
    // "Layer 12" has eight bytes. The two Shift+Left presses from its end select positions 6..8,
    // which is "12".
    entry.specialKey(WINDOW_KEY_LEFT, WINDOW_MODIFIER_SHIFT);
    entry.specialKey(WINDOW_KEY_LEFT, WINDOW_MODIFIER_SHIFT);
    // Copying leaves the text alone, so it reports Moved rather than Edited.
    EXPECT_EQ(entry.characterKey('c', WINDOW_MODIFIER_CTRL), GUITextKeyResult::Moved);
    EXPECT_EQ(clipboard, "12");
    EXPECT_EQ(entry.characterKey('x', WINDOW_MODIFIER_CTRL), GUITextKeyResult::Edited);
    EXPECT_EQ(entry.text(), "Layer ");
    entry.specialKey(WINDOW_KEY_HOME, 0);
    // Home collapses the selection to 0, so the paste lands at the front.
    EXPECT_EQ(entry.characterKey('v', WINDOW_MODIFIER_CTRL), GUITextKeyResult::Edited);
    EXPECT_EQ(entry.text(), "12Layer ");
    clipboard = "a\nb";  // a line break from another program is dropped
    entry.characterKey('v', WINDOW_MODIFIER_CTRL);
    EXPECT_EQ(entry.text(), "12abLayer ");
    // Enter, Escape and Tab each end the editing and report Finished.
    for (int32_t key : {KEY_ENTER, KEY_ESCAPE, KEY_TAB}) EXPECT_EQ(entry.characterKey(key, 0), GUITextKeyResult::Finished);
}

// ---- the text box -------------------------------------------------------------------------

class TextBoxes : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Boxes reach the clipboard through the installed window layer, which here is the scripted
        // window_.
        setWindowLayer(&window_);
    }
    void TearDown() override
    {
        // GUITextBox::focused() is reached without an instance, so focus is dropped here, before
        // the window layer is unhooked.
        if (auto box = GUITextBox::focused()) box->loseFocus();
        setWindowLayer(nullptr);
        GuiTest::TearDown();
    }
    ScriptedWindowLayer window_;
};

TEST_F(TextBoxes, FiltersRangeAndLength)
{
    struct Case {
        // digits and hex pick the filters. A range of 0..0 applies no clamping (the "150" case
        // keeps 150), and a maxLength of -1 sets no limit. With the range 1..100, "150" becomes
        // 100, "0" becomes 1 and "12a" loses its letter.
        bool digits, hex;
        int32_t minimum, maximum, maxLength;
        const char* typed;
        const char* shown;
    } cases[] = {
        {true, false, 1, 100, -1, "150", "100"}, {true, false, 1, 100, -1, "12a", "12"},
        {true, false, 1, 100, -1, "0", "1"},     {true, false, 0, 0, -1, "150", "150"},
        {false, true, 0, 0, -1, "FF80G", "FF80"}, {false, true, 0, 0, 6, "FF8000A", "FF8000"},
        {false, false, 0, 0, 4, "Layers", "Laye"},
    };
    for (const Case& c : cases) {
        auto box = std::make_shared<GUITextBox>();
        box->setDigitsOnly(c.digits);
        box->setHexOnly(c.hex);
        box->setRange(c.minimum, c.maximum);
        box->setMaximumLength(c.maxLength);
        std::vector<std::string> changes;
        box->addTextChangedHandler([&](const std::string& text) { changes.push_back(text); });
        // With false, the handlers run once with the filtered text, not the typed one.
        box->setText(c.typed, false);
        EXPECT_EQ(box->text, c.shown) << c.typed;
        // The shown text and the entry's text must agree after filtering.
        EXPECT_EQ(box->entry.text(), c.shown) << c.typed;
        EXPECT_EQ(changes, std::vector<std::string>{c.shown}) << c.typed;
        // With true, the same text is set again, and the change count stays at one.
        box->setText(c.typed, true);  // silent: no handlers
        EXPECT_EQ(changes.size(), 1u);
    }
}

TEST_F(TextBoxes, ActivationTakesTheKeysAndTheMinimumAppliesOnExit)
{
    auto box = std::make_shared<GUITextBox>();
    box->id = 6002;
    box->setDigitsOnly(true);
    // The minimum is applied only on leaving. A typed "0" stays "0" while the box has focus and
    // becomes "1" after Enter.
    box->setMinimumOnExit(1);
    box->setText("35", true);
    std::vector<int32_t> activations;
    box->addActivationHandler([&](int32_t id) { activations.push_back(id); });
    // Before any box is activated, the key is not taken, so it goes on to other handlers.
    EXPECT_FALSE(GUITextBox::focusedCharacterKey('5', 0));  // no box has the focus

    // A press and release activates the box. The handler receives id 6002, the box takes focus and
    // all of "35" is selected (0..2).
    box->mouseDown(false, 0, 0);
    box->mouseUp(0, 0);
    EXPECT_EQ(activations, std::vector<int32_t>{6002});
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->entry.selectionStart(), 0u);  // everything selected
    EXPECT_EQ(box->entry.selectionEnd(), 2u);
    // The typed '0' replaces the whole selection.
    EXPECT_TRUE(GUITextBox::focusedCharacterKey('0', 0));
    EXPECT_EQ(box->text, "0");
    // A key the digit filter rejects is still consumed, so it returns true.
    EXPECT_TRUE(GUITextBox::focusedCharacterKey('x', 0));  // filtered, still taken
    EXPECT_EQ(box->text, "0");
    // The wheel returns false, so it can still scroll whatever lies beneath.
    EXPECT_FALSE(GUITextBox::focusedSpecialKey(WINDOW_KEY_WHEEL, 0));  // the wheel goes on
    // Enter takes the focus away, applies the minimum ("0" becomes "1") and sets the state back to
    // Normal.
    EXPECT_TRUE(GUITextBox::focusedCharacterKey(KEY_ENTER, 0));
    EXPECT_FALSE(box->hasFocus());
    EXPECT_EQ(box->text, "1");
    EXPECT_EQ(box->state, GUI_STATE_NORMAL);

    // Copy and paste go through the window's clipboard.
    box->setState(GUI_STATE_SELECTED);
    // The test relies on the Selected state making this box the target of the class-wide key calls
    // again. Ctrl+C then copies "1" into the scripted window's clipboard.
    GUITextBox::focusedCharacterKey('c', WINDOW_MODIFIER_CTRL);
    EXPECT_EQ(window_.clipboard, "1");
    window_.clipboard = "42";
    GUITextBox::focusedCharacterKey('v', WINDOW_MODIFIER_CTRL);
    EXPECT_EQ(box->text, "42");
}

TEST_F(TextBoxes, FocusedBoxDrawsItsSelectionAndACaretWhenEmpty)
{
    GlTestFramebuffer frame(200, 40);
    ASSERT_TRUE(frame.complete());
    guiProjection(200, 40);
    auto box = std::make_shared<GUITextBox>();
    box->setSize(120, 18);
    box->setFontSize();
    box->setTextOffset(5, 5);
    box->setPosition(10, 10);
    box->setText("ABC", true);
    // The box is put into the Selected state before drawing, and the test expects "ABC" to draw
    // over a highlight.
    box->setState(GUI_STATE_SELECTED);
    clearWhite();
    box->draw();
    // The highlight colour shows under the selected text.
    int highlighted = 0;
    const std::vector<uint8_t> pixels = frame.readPixels();
    // A pixel counts as highlight when red and green are both below 60 and blue is above 160. More
    // than 30 such pixels are expected.
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] < 60 && pixels[i + 1] < 60 && pixels[i + 2] > 160) ++highlighted;
    EXPECT_GT(highlighted, 30);
    // An empty box shows a caret two pixels wide.
    GUITextBox::focusedCharacterKey(KEY_BACKSPACE, 0);
    clearWhite();
    box->draw();
    // Samples the box position plus the text offset, with two pixels added in y: (15, 17). The
    // test expects red 32 and blue 192 there, the caret's pixels.
    const std::array<uint8_t, 4> caret = frame.pixel(10 + 5, 10 + 5 + 2);
    EXPECT_EQ(caret[0], 32);
    EXPECT_EQ(caret[2], 192);
}

}  // namespace
