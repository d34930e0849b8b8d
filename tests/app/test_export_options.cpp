// The export options' arithmetic (ExportOptionsModel): the locked aspect ratio in
// pixels and inches, the size maxima, the area rules, the pin range bounds, the file
// types and the paper; the settings' defaults.
#include "Export/ExportOptionsModel.h"

#include <gtest/gtest.h>

namespace {

// Builds an environment with only the client size and the pin count set; pins default to 0, so the
// pins area is unavailable unless a count is given.
ExportEnvironment window(int32_t width, int32_t height, int32_t pins = 0)
{
    ExportEnvironment environment;
    environment.windowWidth = width;
    environment.windowHeight = height;
    environment.pinCount = pins;
    return environment;
}

// Takes the environment by value and returns a copy with the selection flag set; the rect is read
// as x, y, width, height, as the sourceRect checks in AreasSetTheRegionTheRatioAndTheMaximum show.
ExportEnvironment withSelection(ExportEnvironment environment, ExportRect selection)
{
    environment.hasSelection = true;
    environment.selection = selection;
    return environment;
}

// With no pins the range starts at 0; with 7 pins it covers 1..7, and knownPinCount records the
// count so a later session can tell that pins were added or removed.
TEST(ExportOptions, DefaultsAreTheVisibleCanvasAsPngAt72Dpi)
{
    const ExportSettings none = defaultExportSettings(window(1600, 900));
    EXPECT_EQ(none.fileType, EXPORT_FILE_PNG);
    EXPECT_EQ(none.dpi, 72);
    EXPECT_EQ(none.area, EXPORT_AREA_CANVAS);
    EXPECT_EQ(none.showPaper, 1);
    EXPECT_EQ(none.outputRect.width, 1600);
    EXPECT_EQ(none.outputRect.height, 900);
    EXPECT_EQ(none.minPin, 0);
    const ExportSettings pins = defaultExportSettings(window(1600, 900, 7));
    EXPECT_EQ(pins.minPin, 1);
    EXPECT_EQ(pins.maxPin, 7);
    EXPECT_EQ(pins.knownPinCount, 7);
}

// The locked ratio: one edit in the table's unit gives both sizes.
TEST(ExportOptions, TheAspectRatioIsLockedInWholePixels)
{
    // Each row is one edit to one editor: the area and aspect, the window whose ratio applies,
    // which editor gets which value at which dpi, and the whole-pixel size expected. For example,
    // 1000 px on a 1600 x 900 window gives 1000 x 900 / 1600 = 562.5, expected as 562; 10 in at
    // 300 dpi is 3000 px wide, and 3000 x 0.5625 = 1687.5, expected as 1687.
    struct Case {
        const char* what;
        int32_t area, aspect;
        int32_t windowWidth, windowHeight;
        enum { WidthPixels, HeightPixels, WidthInches, HeightInches } edit;
        double value;
        int32_t dpi;
        int32_t width, height;
    } cases[] = {
        {"1000 square", EXPORT_AREA_PINS, EXPORT_ASPECT_SQUARE, 1600, 900, Case::WidthPixels, 1000, 72, 1000, 1000},
        {"1000 on a 1600 x 900 window", EXPORT_AREA_PINS, EXPORT_ASPECT_WINDOW, 1600, 900, Case::WidthPixels, 1000, 72,
         1000, 562},
        {"the visible canvas has the window's ratio", EXPORT_AREA_CANVAS, 0, 1600, 900, Case::WidthPixels, 3200, 72,
         3200, 1800},
        {"a height gives the width", EXPORT_AREA_CANVAS, 0, 1600, 900, Case::HeightPixels, 450, 72, 800, 450},
        {"inches at 300 dpi", EXPORT_AREA_CANVAS, 0, 1600, 900, Case::WidthInches, 10, 300, 3000, 1687},
        {"height inches", EXPORT_AREA_CANVAS, 0, 1000, 500, Case::HeightInches, 2, 300, 1201, 600},
        {"pins stop at 4000", EXPORT_AREA_PINS, EXPORT_ASPECT_SQUARE, 1600, 900, Case::WidthPixels, 5000, 72, 4000, 4000},
        {"the canvas stops at 20000", EXPORT_AREA_CANVAS, 0, 1600, 900, Case::WidthPixels, 30000, 72, 20000, 11250},
        // A tall window: the width stops where the height reaches the maximum.
        {"the locked partner stays within the maximum", EXPORT_AREA_CANVAS, 0, 900, 1600, Case::WidthPixels, 20000, 72,
         11250, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Three pins make the pins area available for the rows that choose it; the canvas rows
        // ignore them.
        ExportSettings settings = defaultExportSettings(window(c.windowWidth, c.windowHeight, 3));
        settings.area = c.area;
        settings.aspect = c.aspect;
        // The model writes its edits into the caller's settings, which is why the expectations
        // below read settings directly as well as the controls.
        ExportOptionsModel model(settings, window(c.windowWidth, c.windowHeight, 3));
        model.initialise();
        // The dpi is set before the edit so that the inch rows convert at their own resolution;
        // the pixel rows stay at 72.
        model.updateDpiValue(c.dpi);
        switch (c.edit) {
        case Case::WidthPixels: model.onWidthPixelsChange(static_cast<int32_t>(c.value)); break;
        case Case::HeightPixels: model.onHeightPixelsChange(static_cast<int32_t>(c.value)); break;
        case Case::WidthInches: model.onWidthInchesChange(c.value); break;
        case Case::HeightInches: model.onHeightInchesChange(c.value); break;
        }
        // The stored rect and the editors are checked together so that the two cannot drift apart.
        EXPECT_EQ(settings.outputRect.width, c.width);
        EXPECT_EQ(settings.outputRect.height, c.height);
        EXPECT_EQ(model.controls().widthPixels, c.width);
        EXPECT_EQ(model.controls().heightPixels, c.height);
        // In the tall-window row, 20000 px wide would need 20000 x 1600 / 900 = 35555 rows, so the
        // width stops at 11250, the width whose height is exactly 20000.
        EXPECT_LE(model.controls().heightPixels, model.controls().pixelMaximum);
    }
}

TEST(ExportOptions, InchesFollowThePixelsAndTheResolutionChangesNoPixels)
{
    ExportSettings settings = defaultExportSettings(window(1600, 900));
    ExportOptionsModel model(settings, window(1600, 900));
    model.initialise();
    // At 72 dpi, 1440 px is 20 in, and the locked height of 810 px is 810 / 72 = 11.25 in.
    model.onWidthPixelsChange(1440);
    EXPECT_DOUBLE_EQ(model.controls().widthInches, 20.0);
    EXPECT_NEAR(model.controls().heightInches, 11.25, 1e-5);
    // A new resolution leaves the pixel sizes alone; the inch editors show the old inch values
    // until the next pixel edit recomputes them.
    model.updateDpiValue(300);
    EXPECT_EQ(settings.outputRect.width, 1440);
    EXPECT_EQ(settings.outputRect.height, 810);
    EXPECT_DOUBLE_EQ(model.controls().widthInches, 20.0) << "the inch editors keep their numbers";
    EXPECT_EQ(settings.dpi, 300);
    // At 300 dpi, 1500 px is 5 in; its locked height, 1500 x 0.5625 = 843.75, is stored as 844,
    // which the unlocked edit below leaves in place.
    model.onWidthPixelsChange(1500);
    EXPECT_DOUBLE_EQ(model.controls().widthInches, 5.0);
    // The two editors without the lock change their own axis only.
    model.onWidthPixelsChangeNoAspect(600);
    EXPECT_EQ(settings.outputRect.width, 600);
    EXPECT_EQ(settings.outputRect.height, 844);
    model.onHeightPixelsChangeNoAspect(300);
    EXPECT_EQ(settings.outputRect.width, 600);
    EXPECT_EQ(settings.outputRect.height, 300);
    // The height of 300 px at 300 dpi is 1 in.
    EXPECT_DOUBLE_EQ(model.controls().heightInches, 1.0);
}

TEST(ExportOptions, AreasSetTheRegionTheRatioAndTheMaximum)
{
    // The selection has fractional x and width, and the two pins make the pins area choosable.
    const ExportEnvironment environment = withSelection(window(1600, 900, 2), {100.4f, 50, 300.6f, 200});
    ExportSettings settings = defaultExportSettings(environment);
    ExportOptionsModel model(settings, environment);
    model.initialise();
    // The visible canvas uses the larger size limit and keeps the pin range disabled.
    EXPECT_EQ(model.controls().pixelMaximum, EXPORT_SIZE_MAX);
    EXPECT_FALSE(model.controls().rangeEnabled);

    model.chooseArea(EXPORT_AREA_SELECTION);
    EXPECT_EQ(settings.sourceRect.x, 100.4f);
    EXPECT_EQ(settings.sourceRect.width, 300.6f);
    // The source rect keeps the selection's fractions, while the output rounds 300.6 to 301 whole
    // pixels.
    EXPECT_EQ(settings.outputRect.width, 301) << "the selection at 1:1 in whole pixels";
    EXPECT_EQ(settings.outputRect.height, 200);
    // The selection's ratio is 200 / 301, so 602 px wide gives exactly 400.
    model.onWidthPixelsChange(602);
    EXPECT_EQ(settings.outputRect.height, 400) << "the selection's own ratio";

    model.chooseArea(EXPORT_AREA_PINS);
    EXPECT_EQ(model.controls().pixelMaximum, EXPORT_PIN_SIZE_MAX);
    EXPECT_TRUE(model.controls().rangeEnabled);
    EXPECT_EQ(settings.outputRect.width, settings.outputRect.height) << "square";
    // The window ratio is 900 / 1600 = 0.5625, and the width of 602 carried over from the square
    // gives 338.6, expected as 338.
    model.chooseAspect(EXPORT_ASPECT_WINDOW);
    EXPECT_NEAR(model.ratio(), 0.5625f, 1e-6);
    EXPECT_EQ(settings.outputRect.width, 602);
    EXPECT_EQ(settings.outputRect.height, 338);

    // Going back to the canvas resets both the output and the source to the full window, whatever
    // edits came before.
    model.chooseArea(EXPORT_AREA_CANVAS);
    EXPECT_EQ(settings.outputRect.width, 1600);
    EXPECT_EQ(settings.outputRect.height, 900);
    EXPECT_EQ(settings.sourceRect.width, 1600);
    EXPECT_FALSE(model.controls().rangeEnabled);
}

TEST(ExportOptions, UnavailableAreasAndAStoredSelectionWithoutOne)
{
    // The stored area is a selection, but the environment has none and no pins, so the area falls
    // back to the canvas, and the stored 10 x 10 output becomes the window's 800 px width.
    ExportSettings settings = defaultExportSettings(window(800, 600));
    settings.area = EXPORT_AREA_SELECTION;
    settings.outputRect = {0, 0, 10, 10};
    ExportOptionsModel model(settings, window(800, 600));
    model.initialise();
    EXPECT_FALSE(model.controls().pinsItemEnabled);
    EXPECT_FALSE(model.controls().selectionItemEnabled);
    EXPECT_EQ(settings.area, EXPORT_AREA_CANVAS) << "reopens as the visible canvas";
    EXPECT_EQ(model.controls().areaIndex, EXPORT_AREA_CANVAS);
    EXPECT_EQ(settings.outputRect.width, 800);

    // Pins chosen before and all deleted since: Next is off.
    ExportSettings pinned = defaultExportSettings(window(800, 600, 2));
    pinned.area = EXPORT_AREA_PINS;
    ExportOptionsModel noPins(pinned, window(800, 600, 0));
    noPins.initialise();
    EXPECT_FALSE(noPins.controls().nextEnabled);
}

TEST(ExportOptions, EachPinSpinBoxBoundsTheOther)
{
    ExportSettings settings = defaultExportSettings(window(800, 600, 5));
    settings.area = EXPORT_AREA_PINS;
    ExportOptionsModel model(settings, window(800, 600, 5));
    model.initialise();
    EXPECT_EQ(model.controls().minPinValue, 1);
    EXPECT_EQ(model.controls().maxPinValue, 5);
    // Each spin box bounds the other: a last pin of 3 caps the first at 3, and a first pin of 2
    // raises the last's lowest value to 2.
    model.updateMaxRangeData(3);
    EXPECT_EQ(model.controls().minPinHighest, 3);
    model.updateMinRangeData(2);
    EXPECT_EQ(model.controls().maxPinLowest, 2);
    EXPECT_EQ(settings.minPin, 2);
    EXPECT_EQ(settings.maxPin, 3);
    // Raising the first above the last moves the last with it.
    model.updateMinRangeData(4);
    EXPECT_EQ(settings.maxPin, 4);
    EXPECT_LE(settings.minPin, settings.maxPin);

    // More pins since the last time: the range reaches the new last pin.
    ExportOptionsModel later(settings, window(800, 600, 8));
    later.initialise();
    EXPECT_EQ(settings.minPin, 4);
    EXPECT_EQ(settings.maxPin, 8);
    EXPECT_EQ(settings.knownPinCount, 8);
    // Fewer: the first pin comes down to the last.
    ExportOptionsModel fewer(settings, window(800, 600, 2));
    fewer.initialise();
    EXPECT_EQ(settings.minPin, 2);
    EXPECT_EQ(settings.maxPin, 2);
}

TEST(ExportOptions, JpegAndPsdAlwaysHoldThePaper)
{
    ExportSettings settings = defaultExportSettings(window(800, 600));
    ExportOptionsModel model(settings, window(800, 600));
    model.initialise();
    EXPECT_TRUE(model.controls().backgroundEnabled);
    // The background box is checked with the value 2, and checking it clears showPaper.
    model.updateBackgroundOption(2);  // checked
    EXPECT_EQ(settings.showPaper, 0);
    for (int32_t index : {1, 2}) {
        SCOPED_TRACE(index);
        // The box is re-checked before each type change, so it is the change itself that must
        // clear it and restore the paper; index 1 is JPEG and index 2 is PSD.
        model.updateBackgroundOption(2);
        model.chooseFileType(index);
        EXPECT_EQ(settings.fileType, index == 1 ? EXPORT_FILE_JPEG : EXPORT_FILE_PSD);
        EXPECT_FALSE(model.controls().backgroundEnabled);
        EXPECT_FALSE(model.controls().backgroundChecked);
        EXPECT_EQ(settings.showPaper, 1);
    }
    // Index 0 is PNG, which enables the box again but does not restore its earlier checked state.
    model.chooseFileType(0);
    EXPECT_EQ(settings.fileType, EXPORT_FILE_PNG);
    EXPECT_TRUE(model.controls().backgroundEnabled);
    EXPECT_FALSE(model.controls().backgroundChecked) << "back to PNG: enabled, unchecked";
}

}  // namespace
