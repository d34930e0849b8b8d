// The colour panel: the HSV arithmetic, the square's pixels, the hexadecimal form, the
// swatch library and its records, and the panel on a real controller (the colour the
// user chooses reaches the canvas's pen colour; the picker and the document come back).
#include "GUI/GUIColorModel.h"
#include "GUI/GUIColorPanel.h"
#include "GUI/SwatchLibrary.h"
#include "GUI/GUIStateRecords.h"
#include "GUI/InterfaceCommands.h"
#include "Commands/CommandRegistry.h"
#include "PanelTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace {

// ---- the arithmetic -------------------------------------------------------------------

TEST(ColorModel, RgbToHsvFollowsTheSectorRules)
{
    // Each case pairs an opaque colour with its expected hue in degrees and its saturation and
    // value in 0..1. For {64, 32, 16, 255}: the maximum is 64, so V = 64/255 = 0.251, S = (64 −
    // 16)/64 = 0.75, and red being largest gives H = 60 × (32 − 16)/(64 − 16) = 20.
    struct Case {
        GUIColor4 rgb;
        float h, s, v;
    } cases[] = {
        {{255, 0, 0, 255}, 0, 1, 1},         {{0, 255, 0, 255}, 120, 1, 1},      {{0, 0, 255, 255}, 240, 1, 1},
        {{128, 128, 128, 255}, 0, 0, 0.502f}, {{0, 0, 0, 255}, 0, 0, 0},          {{255, 0, 255, 255}, 300, 1, 1},
        {{255, 128, 0, 255}, 30.1176f, 1, 1}, {{64, 32, 16, 255}, 20, 0.75f, 0.251f},
    };
    // Each component is checked within 1e-3, and the colour's hex text is streamed into the
    // failure message so a failing case names its colour.
    for (const Case& c : cases) {
        const GUIHsv hsv = rgbToHsv(c.rgb);
        EXPECT_NEAR(hsv.h, c.h, 1e-3) << hexText(c.rgb);
        EXPECT_NEAR(hsv.s, c.s, 1e-3) << hexText(c.rgb);
        EXPECT_NEAR(hsv.v, c.v, 1e-3) << hexText(c.rgb);
    }
}

TEST(ColorModel, HsvToRgbRoundsAndComesBackToTheSameBytes)
{
    // Full saturation and value at hue 0 give pure red with alpha set to 255.
    EXPECT_EQ(hsvToRgb({0, 1, 1}), (GUIColor4{255, 0, 0, 255}));
    EXPECT_EQ(hsvToRgb({120, 1, 0.5f}), (GUIColor4{0, 128, 0, 255}));  // 127.5 + 0.5
    EXPECT_EQ(hsvToRgb({200, 0, 0.5f}), (GUIColor4{127, 127, 127, 255}));  // no saturation: truncated
    // Hue 360 wraps to the same bytes as hue 0.
    EXPECT_EQ(hsvToRgb({360, 1, 1}), hsvToRgb({0, 1, 1}));
    // Strides of 17, 51 and 15 sample 16 × 6 × 18 = 1728 colours, each stride reaching 255. Every
    // sample must survive RGB → HSV → RGB byte for byte.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 15) {
                const GUIColor4 colour{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255};
                EXPECT_EQ(hsvToRgb(rgbToHsv(colour)), colour) << hexText(colour);
            }
}

TEST(ColorModel, TheSquaresTopRowIsShortOfFullValue)
{
    // The square is 100 × 100 RGBA pixels, stored bottom row first, so row 99 is the top.
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(fillSaturationValueSquare(0, 100, 100, &pixels));
    // The left column has no saturation, so the top-left pixel is grey at value 99/100. That is
    // 252.45, truncated to 252.
    const uint8_t* topLeft = &pixels[99u * 100u * 4u];
    EXPECT_EQ(topLeft[0], 252);  // 99 / 100 × 255
    EXPECT_EQ(topLeft[1], 252);
    uint8_t brightest = 0;
    // The alpha byte is skipped. No channel anywhere reaches 255 because the top row's value stops
    // at 99/100.
    for (size_t i = 0; i < pixels.size(); i += 4) brightest = std::max({brightest, pixels[i], pixels[i + 1], pixels[i + 2]});
    EXPECT_LT(brightest, 255);
    // The bottom row is black; the right column at hue 0 is pure red at each value.
    EXPECT_EQ(pixels[0], 0);
    // Row 50 of the right column has value 50/100: red is 127.5 truncated to 127, and green may be
    // left a byte or two above zero.
    const uint8_t* right = &pixels[(50u * 100u + 99u) * 4u];
    EXPECT_EQ(right[0], static_cast<uint8_t>(50.0f / 100.0f * 255.0f));
    EXPECT_LE(right[1], 2);
    // Each sector puts the full channel where its table says.
    struct Sector {
        float hue;
        int full;
    } sectors[] = {{30, 0}, {90, 1}, {150, 1}, {210, 2}, {270, 2}, {330, 0}};
    for (const Sector& s : sectors) {
        ASSERT_TRUE(fillSaturationValueSquare(s.hue, 10, 10, &pixels));
        // Pixel (9, 9) is the top-right of the 10 × 10 square. Its value is 9/10, so the full
        // channel is 0.9 × 255 = 229.5, truncated to 229.
        const uint8_t* p = &pixels[(9u * 10u + 9u) * 4u];
        EXPECT_EQ(p[s.full], static_cast<uint8_t>(0.9f * 255.0f)) << s.hue;
    }
    // Hue 360 is rejected: the call returns false and the output vector keeps its three bytes.
    std::vector<uint8_t> untouched{1, 2, 3};
    EXPECT_FALSE(fillSaturationValueSquare(360, 10, 10, &untouched));
    EXPECT_EQ(untouched.size(), 3u);
}

TEST(ColorModel, HexTextAndItsParsing)
{
    // Each channel becomes two uppercase digits with a leading zero, and alpha is left out.
    EXPECT_EQ(hexText({255, 128, 0, 255}), "FF8000");
    EXPECT_EQ(hexText({1, 2, 171, 255}), "0102AB");
    GUIColor4 parsed;
    // Lowercase digits are accepted, and the parsed colour comes back opaque.
    ASSERT_TRUE(parseHexColour("ff8000", &parsed));
    EXPECT_EQ(parsed, (GUIColor4{255, 128, 0, 255}));
    // Rejected inputs: empty text, five or seven digits, non-hex letters and an embedded space.
    for (const char* bad : {"", "FF800", "FF80000", "GG8000", "FF 800"}) EXPECT_FALSE(parseHexColour(bad, &parsed)) << bad;
}

// ---- the swatch library ------------------------------------------------------------------

TEST(Swatches, ResetLeavesOnePaletteAndNamesFillTheFirstGap)
{
    SwatchLibrary library;
    // reset leaves one empty palette named Swatch_1 and makes it current.
    library.reset();
    ASSERT_EQ(library.palettes.size(), 1u);
    EXPECT_EQ(library.palettes[0]->name, "Swatch_1");
    EXPECT_EQ(library.current, 0);
    EXPECT_FALSE(library.palettes[0]->filled(0));
    // Renaming the only palette frees the name Swatch_1, so the next name is the lowest unused
    // number rather than one past the count.
    library.palettes[0]->name = "Swatch_3";
    EXPECT_EQ(library.nextPaletteName(), "Swatch_1");
    // The added palette becomes current.
    library.addPalette("Swatch_1");
    // With 1 and 3 taken, 2 is the first gap.
    EXPECT_EQ(library.nextPaletteName(), "Swatch_2");
    EXPECT_EQ(library.current, 1);
}

TEST(Swatches, EightPalettesBeyondTheFirstAndNoMore)
{
    SwatchLibrary library;
    library.reset();
    // Eight additions on top of the reset palette give nine in all, the limit.
    for (int i = 0; i < SWATCH_MAXIMUM_ADDED_PALETTES; ++i) EXPECT_TRUE(library.addPalette(library.nextPaletteName()));
    EXPECT_EQ(library.palettes.size(), 9u);
    EXPECT_FALSE(library.canAddPalette());
    // A palette beyond the limit is refused and nothing is added.
    EXPECT_FALSE(library.addPalette("Swatch_10"));
    EXPECT_EQ(library.palettes.size(), 9u);
    // Deleting moves the later palettes up; bad indices are ignored.
    library.setCurrentPalette(8);
    library.deletePalette(3);
    EXPECT_EQ(library.palettes.size(), 8u);
    EXPECT_EQ(library.palettes[3]->name, "Swatch_5");
    EXPECT_EQ(library.current, 7);
    // Both −1 and 8 (now equal to the size) are out of range, so nothing is deleted.
    library.deletePalette(-1);
    library.deletePalette(8);
    EXPECT_EQ(library.palettes.size(), 8u);
}

TEST(Swatches, TheRecordsComeBackAndTheCurrentIndexIsClamped)
{
    SwatchLibrary saved;
    saved.reset();
    saved.addPalette("Warm");
    // Arguments are palette index, slot index, colour.
    saved.setSlot(0, 0, {10, 20, 30, 255});
    saved.setSlot(1, 17, {200, 100, 50, 255});
    saved.setSlot(1, 18, {1, 1, 1, 255});  // no such slot
    // The library's current colour is written with the palettes.
    saved.colour = {9, 8, 7, 255};
    std::vector<uint8_t> records;
    saved.save(&records);
    ASSERT_GE(records.size(), 7u);
    // The record stream starts with the opening tag, stored low byte first. The group that load
    // reads follows the first seven bytes.
    EXPECT_EQ(records[0] | (records[1] << 8), SWATCH_TAG_OPEN);

    SwatchLibrary loaded;
    // The target starts empty, with a poisoned colour and an impossible current index, so every
    // value checked below must come from the records.
    loaded.palettes.clear();
    loaded.colour = {0x55, 0x55, 0x55, 0x55};  // poisoned
    loaded.current = 77;
    // load returns how many bytes it consumed; here it is the whole group.
    EXPECT_EQ(loaded.load(records.data() + 7, records.size() - 7), records.size() - 7);
    ASSERT_EQ(loaded.palettes.size(), 2u);
    EXPECT_EQ(loaded.palettes[1]->name, "Warm");
    EXPECT_EQ(loaded.palettes[0]->slots[0], (GUIColor4{10, 20, 30, 255}));
    EXPECT_EQ(loaded.palettes[1]->slots[17], (GUIColor4{200, 100, 50, 255}));
    EXPECT_FALSE(loaded.palettes[1]->filled(0));
    // Warm was added last, so it was current when saved.
    EXPECT_EQ(loaded.current, 1);
    EXPECT_EQ(loaded.colour, (GUIColor4{9, 8, 7, 255}));

    // A current index past the palettes is clamped; an unknown tag ends the group.
    std::vector<uint8_t> odd;
    // The odd group is a palette named "A", a current index of 40, then an unknown tag 999 and a
    // second palette. known marks where the unknown tag begins.
    const uint8_t name[] = {'A'};
    putStateBytes(&odd, SWATCH_TAG_PALETTE, name, 1);
    putStateRecord(&odd, SWATCH_TAG_CURRENT, {40});
    const size_t known = odd.size();
    putStateRecord(&odd, 999, {1});
    putStateBytes(&odd, SWATCH_TAG_PALETTE, name, 1);
    SwatchLibrary clamped;
    clamped.palettes.clear();
    // Reading stops at tag 999, so the second palette is never read and the consumed count is
    // known. With one palette, the index 40 is clamped to 0.
    EXPECT_EQ(clamped.load(odd.data(), odd.size()), known);
    EXPECT_EQ(clamped.palettes.size(), 1u);
    EXPECT_EQ(clamped.current, 0);
}

// ---- the panel on a controller -------------------------------------------------------------

using ColorPanel = PanelTest;

// Shorthand for the panel controller's single instance, shared by every test below.
GUIColorPanelController& panel() { return GUIColorPanelController::instance(); }

TEST_F(ColorPanel, SetColorShowsHsvAndTheBoxes)
{
    startWithHud();
    // For pure red the panel's HSV is (0, 1, 1), and the hue slider sits at 0.
    panel().setColor({255, 0, 0, 255});
    EXPECT_FLOAT_EQ(panel().hsv().h, 0);
    EXPECT_FLOAT_EQ(panel().hsv().s, 1);
    EXPECT_FLOAT_EQ(panel().hsv().v, 1);
    EXPECT_FLOAT_EQ(panel().rich.hueSlider->getValue(), 0);
    panel().setColor({255, 128, 0, 255});
    EXPECT_EQ(panel().rich.hexBox->text, "FF8000");
    EXPECT_EQ(panel().rich.channelBoxes[0]->text, "255");
    EXPECT_EQ(panel().rich.channelBoxes[1]->text, "128");
    EXPECT_EQ(panel().rich.channelBoxes[2]->text, "0");
    // The hue slider holds hue / 360, so orange's 30.1176 degrees becomes about 0.0837.
    EXPECT_NEAR(panel().rich.hueSlider->getValue(), 30.1176f / 360.0f, 1e-4);
    // The square's thumb is centred on (S, V) of the square.
    const GUIColorSquare& square = *panel().mini.square;
    // Orange has S = 1 and V = 1, so the thumb's centre lies on the square's far corner in x and y
    // (y grows upward), within a pixel.
    EXPECT_NEAR(square.thumb->x + square.thumb->width / 2, square.x + square.width, 1);
    EXPECT_NEAR(square.thumb->y + square.thumb->height / 2, square.y + square.height, 1);
    // setColor alone leaves the pen as it is: the engine hears only what the user chose.
    EXPECT_EQ(penColour(), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(ColorPanel, TheSquareTheHueAndTheWheelSetThePenColour)
{
    startWithHud();
    GUIPanelDock& dock = *panel().dock();
    // The mini square: its top-right corner is full saturation and value at hue 0.
    GUIColorSquare& square = *panel().mini.square;
    // The top-right corner is S = 1 and V = 1; at hue 0 that sends pure red to the pen.
    click(square.x + square.width, square.y + square.height);
    EXPECT_EQ(penColour(), (std::array<uint8_t, 3>{255, 0, 0}));
    // Dragging along the hue slider to a third of its length: green.
    GUISlider& hue = *panel().mini.hueSlider;
    // Dragging from near the left end to a third of the width gives hue 360 / 3 = 120, within 1.5
    // degrees of pixel rounding.
    drag(hue.x + 2, hue.y + hue.height / 2, hue.x + hue.width / 3, hue.y + hue.height / 2);
    EXPECT_NEAR(panel().hsv().h, 120, 1.5);
    EXPECT_GT(penColour()[1], 250);
    EXPECT_LT(penColour()[0], 10);

    // The rich wheel: dragging its thumb to straight above the centre gives hue 90.
    dock.setMode(GUI_DOCK_RICH);
    hud().layout(0, 0, WIDTH, HEIGHT);
    GUIColorWheel& wheel = *panel().rich.wheel;
    const int32_t thumbX = wheel.thumb->x + wheel.thumb->width / 2;
    const int32_t thumbY = wheel.thumb->y + wheel.thumb->height / 2;
    // The end point is 50 pixels above the centre, since y grows upward. Hue 90 lies in the 60–120
    // sector with fraction 0.5, so red = 255 × (1 − 0.5) = 127.5, rounded to 128, and green stays
    // 255.
    drag(thumbX, thumbY, static_cast<int32_t>(wheel.centreX()), static_cast<int32_t>(wheel.centreY()) + 50);
    EXPECT_NEAR(panel().hsv().h, 90, 0.5);
    EXPECT_EQ(penColour(), (std::array<uint8_t, 3>{128, 255, 0}));
    // A press on the ring away from the thumb only puts the thumb back.
    click(static_cast<int32_t>(wheel.centreX()) - 50, static_cast<int32_t>(wheel.centreY()));
    EXPECT_NEAR(panel().hsv().h, 90, 0.5);
    // Angles run counter-clockwise from the right with y upward: 10 right and 10 below the centre
    // is −45 degrees, reported as 315.
    EXPECT_EQ(wheel.hueAt(static_cast<int32_t>(wheel.centreX()) + 10, static_cast<int32_t>(wheel.centreY()) - 10), 315);
}

TEST_F(ColorPanel, TypedHexAndChannelValuesReachThePen)
{
    startWithHud();
    GUITextBox& hex = *panel().rich.hexBox;
    // Five digits do not parse, so the pen stays black.
    hex.setText("00FF0", false);  // not complete yet
    EXPECT_EQ(penColour(), (std::array<uint8_t, 3>{0, 0, 0}));
    hex.setText("00FF00", false);
    EXPECT_EQ(penColour(), (std::array<uint8_t, 3>{0, 255, 0}));
    EXPECT_FLOAT_EQ(panel().hsv().h, 120);
    // Setting the blue box to 200 gives the pen colour (0, 255, 200), and the hex box is rewritten
    // as 00FFC8 (200 = 0xC8).
    panel().rich.channelBoxes[2]->setText("200", false);
    EXPECT_EQ(penColour(), (std::array<uint8_t, 3>{0, 255, 200}));
    EXPECT_EQ(hex.text, "00FFC8");
    panel().rich.channelBoxes[0]->setText("999", false);  // the box's range caps it
    EXPECT_EQ(penColour()[0], 255);
}

TEST_F(ColorPanel, RandomColourTakesThreeRandValuesBlueFirst)
{
    startWithHud();
    // Seed 7 is drawn three times to predict the bytes, then reseeded so randomColor sees the same
    // sequence. It uses the first draw for blue, the second for green and the third for red, each
    // truncated to its low byte.
    std::srand(7);
    const uint8_t blue = static_cast<uint8_t>(std::rand());
    const uint8_t green = static_cast<uint8_t>(std::rand());
    const uint8_t red = static_cast<uint8_t>(std::rand());
    std::srand(7);
    ASSERT_TRUE(c().isClean());
    panel().randomColor();
    EXPECT_EQ(penColour(), (std::array<uint8_t, 3>{red, green, blue}));
    EXPECT_EQ(panel().color(), (GUIColor4{red, green, blue, 255}));
    // A random colour goes to the pen through the document, which is then no longer clean.
    EXPECT_FALSE(c().isClean());
}

TEST_F(ColorPanel, APickedColourAndAnOpenedCanvasComeBackThroughSetColor)
{
    startWithHud();
    // The canvas pen is set to (12, 34, 56) with its flag and the colourPicked event is raised.
    // Delivering document events loads the panel from that and clears the flag.
    c().tools().state().pickedColour[0] = 12;
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_PEN_COLOUR;
    a.penColour[0] = 12;
    a.penColour[1] = 34;
    a.penColour[2] = 56;
    gfxSetSketchAttributes(c().canvas(), &a);
    c().interfaceState().colourPicked = true;
    hud().deliverDocumentEvents(c());
    EXPECT_EQ(panel().color(), (GUIColor4{12, 34, 56, 255}));
    EXPECT_EQ(panel().rich.hexBox->text, "0C2238");
    EXPECT_FALSE(c().interfaceState().colourPicked);
    // A new canvas has the engine's black pen: the panel follows the document.
    c().startEmptyCanvas();
    c().interfaceState().documentChanged = true;
    hud().deliverDocumentEvents(c());
    EXPECT_EQ(panel().color(), (GUIColor4{0, 0, 0, 255}));
}

// The mini variant's cell of a slot of the palette shown.
GUISwatchCell& miniCell(int32_t slot)
{
    // The search looks through the mini cells by slot number and throws when none matches, so a
    // bad slot fails the test instead of returning a dangling reference.
    for (const auto& cell : GUIColorPanelController::instance().mini.cells)
        if (cell->slot == slot) return *cell;
    throw std::runtime_error("no such cell");
}

TEST_F(ColorPanel, SwatchesFillPickEmptyAndStopAtTheLimit)
{
    startWithHud();
    panel().setSwatchesShown(true);
    // chooseColor sets the current colour that an empty slot will take.
    panel().chooseColor({10, 200, 30, 255});
    // An empty slot takes the current colour.
    click(miniCell(0));
    EXPECT_EQ(SwatchLibrary::instance().palettes[0]->slots[0], (GUIColor4{10, 200, 30, 255}));
    // Another colour, then the slot: its colour comes back, marked.
    panel().chooseColor({1, 2, 3, 255});
    EXPECT_FALSE(miniCell(0).chosen);
    click(miniCell(0));
    EXPECT_EQ(penColour(), (std::array<uint8_t, 3>{10, 200, 30}));
    EXPECT_TRUE(miniCell(0).chosen);
    // A double click empties it.
    click(miniCell(0).x + 4, miniCell(0).y + 4, true);
    EXPECT_FALSE(SwatchLibrary::instance().palettes[0]->filled(0));

    // Palettes: "Swatch_2" fills the gap between 1 and 3; at nine the button says so.
    SwatchLibrary::instance().addPalette("Swatch_3");
    panel().addPalette();
    EXPECT_EQ(SwatchLibrary::instance().palettes.back()->name, "Swatch_2");
    EXPECT_EQ(SwatchLibrary::instance().current, 2);
    EXPECT_EQ(panel().mini.paletteName->text, "Swatch_2");
    while (SwatchLibrary::instance().canAddPalette()) panel().addPalette();
    EXPECT_EQ(SwatchLibrary::instance().palettes.size(), 9u);
    EXPECT_EQ(panel().rich.addLabel->text, "Maximum 8 palettes");
    EXPECT_FALSE(panel().rich.addButton->visible);
    panel().addPalette();
    EXPECT_EQ(SwatchLibrary::instance().palettes.size(), 9u);
    // Deleting one palette brings back the button and its label.
    panel().deletePalette(8);
    EXPECT_EQ(panel().rich.addLabel->text, "Add New Palette");
    EXPECT_TRUE(panel().rich.addButton->visible);
    // The mini's arrows walk the palettes and stop at either end.
    SwatchLibrary::instance().setCurrentPalette(0);
    panel().refreshSwatches();
    click(*panel().mini.nextButton);
    EXPECT_EQ(SwatchLibrary::instance().current, 1);
    // The second previous click at index 0 is ignored, so the walk stops at the first palette.
    click(*panel().mini.previousButton);
    click(*panel().mini.previousButton);
    EXPECT_EQ(SwatchLibrary::instance().current, 0);
    EXPECT_EQ(panel().mini.paletteName->text, "Swatch_1");
    // An index past the palettes leaves the current one alone.
    panel().showPalette(42);
    EXPECT_EQ(SwatchLibrary::instance().current, 0);
}

TEST_F(ColorPanel, HidingTheSwatchesKeepsTheTopEdge)
{
    startWithHud();
    GUIPanel& mini = *panel().mini.panel;
    EXPECT_FALSE(panel().swatchesShown()) << "a first start shows the picker alone";
    panel().setSwatchesShown(true);
    // With y growing upward, y + height is the panel's top edge. Hiding the swatches shrinks the
    // height and moves y so that edge stays put.
    const int32_t top = mini.y + mini.height;
    const int32_t height = mini.height;
    // The panel's own button hides them.
    click(*panel().mini.swatchesToggle);
    EXPECT_LT(mini.height, height);
    EXPECT_EQ(mini.y + mini.height, top);
    EXPECT_FALSE(panel().mini.swatchArea->visible);
    click(*panel().mini.swatchesToggle);
    EXPECT_TRUE(panel().swatchesShown());
    EXPECT_EQ(mini.height, height);
    EXPECT_EQ(mini.y + mini.height, top);
    // The layout record keeps the flag over a rebuild.
    panel().setSwatchesShown(false);
    // captureLayout writes the swatches flag into flags[0] of the colour panel's record, and a
    // reset and rebuild reads it back.
    hud().captureLayout();
    EXPECT_FALSE(hud().record(GUI_PANEL_COLOR).flags[0]);
    hud().reset();
    hud().build(&c(), VELLUMIN_RESOURCES, false, guiTestFonts());
    EXPECT_FALSE(panel().swatchesShown());
}

TEST_F(ColorPanel, RandomColourCommandIsRegisteredWithItsHelp)
{
    startWithHud();
    // The command descriptions are matched character for character, as registered.
    CommandRegistry registry;
    registerInterfaceCommands(registry);
    const CommandEntry* entry = registry.findCommand("color.random");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->description, "pick a random color");
    ASSERT_NE(registry.findCommand("color.toggle"), nullptr);
    EXPECT_EQ(registry.findCommand("color.toggle")->description, "toggle color panel visiblity");
    // Running the command line picks a random colour, which dirties the document.
    registry.runLine("color.random");
    EXPECT_FALSE(c().isClean());
}

TEST_F(ColorPanel, PicturesOfBothVariantsInBothThemesAndScales)
{
    // The loop covers every theme and scale. The controller is started once, then the HUD is
    // rebuilt at each scale, and pictures are kept of the compact mini, the mini with two filled
    // swatches and the rich variant.
    for (int32_t theme : {GUI_THEME_LIGHT, GUI_THEME_DARK}) {
        for (int32_t scale : {1, 2}) {
            GUIResources::instance().theme = theme;
            if (!controller_) startWithHud(scale);
            hud().reset();
            hud().build(&c(), VELLUMIN_RESOURCES, scale == 2, guiTestFonts());
            hud().layOut();
            const std::string suffix = themeName() + "_" + std::to_string(scale) + "x";
            panel().setSwatchesShown(false);
            keepPanel(*panel().mini.panel, "color_mini_compact_" + suffix);
            panel().setSwatchesShown(true);
            SwatchLibrary::instance().setSlot(0, 0, {220, 40, 40, 255});
            SwatchLibrary::instance().setSlot(0, 1, {40, 90, 220, 255});
            panel().refreshSwatches();
            panel().chooseColor({40, 90, 220, 255});
            keepPanel(*panel().mini.panel, "color_mini_" + suffix);
            panel().dock()->setMode(GUI_DOCK_RICH);
            keepPanel(*panel().rich.panel, "color_rich_" + suffix);
            // The dock goes back to mini so the next pass starts from the same variant.
            panel().dock()->setMode(GUI_DOCK_MINI);
        }
    }
}

}  // namespace
