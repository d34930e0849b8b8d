// View navigation: tool gestures on the canvas and the layer, steps, the wheel,
// arrows, mirror, reset and fit with pen scaling, and touch gestures.
#include "ToolTestSupport.h"

#include <climits>
#include <cmath>

namespace {

using ViewNavigation = ToolTest;

// Tolerance for scales and matrix entries that come out of float arithmetic.
constexpr float TOLERANCE = 1e-4f;

// Compares entry by entry so that a failure names the index; a size mismatch stops the comparison.
void expectMatrixNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

TEST_F(ViewNavigation, CanvasToolDragsZoomPanAndRotateAboutThePress)
{
    struct Case {
        int32_t tool;
        float toX, toY;
        float scale;
        float m0, m1;  // cos and sin of the rotation times the scale
    };
    // A 100-pixel zoom drag scales by 2^0.75, about 1.682.
    const float zoom = std::exp2(0.75f);
    const Case cases[] = {
        {TOOL_ZOOM_CANVAS, 200, 130, zoom, zoom, 0},  // 100 pixels right: 2^0.75, vertical ignored
        {TOOL_ROTATE_CANVAS, 200, 100, 1, std::cos(-1.0f), std::sin(-1.0f)},  // 100 px right: -1 radian
        {TOOL_PAN_CANVAS, 130, 80, 1, 1, 0},
    };
    // Each case starts a fresh controller and drops it at the end of the loop, so no view carries
    // over into the next case.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.tool);
        start();
        c().tools().setTool(test.tool, false);
        dragLine(100, 100, test.toX, test.toY);
        EXPECT_NEAR(viewScale(), test.scale, TOLERANCE);
        const std::vector<float> m = viewMatrix();
        // m[0] and m[1] hold scale times cos and sin of the rotation; for the rotate case, -1
        // radian gives about 0.5403 and -0.8415.
        EXPECT_NEAR(m[0], test.m0, TOLERANCE);
        EXPECT_NEAR(m[1], test.m1, TOLERANCE);
        float x = 0, y = 0;
        // The canvas point 100,100 is mapped back to the window; zoom and rotate keep the press
        // fixed, while pan moves it by the drag, 30 right and 20 up, to 130,80.
        onScreen(100, 100, &x, &y);
        if (test.tool == TOOL_PAN_CANVAS) {
            EXPECT_NEAR(x, 130, TOLERANCE);
            EXPECT_NEAR(y, 80, TOLERANCE);
        } else {
            EXPECT_NEAR(x, 100, TOLERANCE) << "the press position stays put";
            EXPECT_NEAR(y, 100, TOLERANCE);
        }
        EXPECT_FALSE(c().isClean());
        EXPECT_TRUE(c().interfaceState().navigationChanged);
        EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
        // Both the owned controller and the global pointer are cleared before the next start().
        controller_.reset();
        setTheController(nullptr);
    }
}

TEST_F(ViewNavigation, LayerToolsMoveTheLayerAsOneUndoableStep)
{
    start();
    c().tools().setTool(TOOL_ZOOM_LAYER, false);
    // A 100-pixel drag with the layer zoom tool scales the layer by 2^0.75, leaves the view at 1,
    // and leaves one layer-transformed undo entry.
    dragLine(100, 100, 200, 100);
    EXPECT_EQ(viewScale(), 1.0f) << "the view stays";
    EXPECT_NEAR(layer()->scale, std::exp2(0.75f), TOLERANCE);
    EXPECT_EQ(attributes(GFX_SKETCH_UNDO_KIND).undoKind, GFX_RECORD_LAYER_TRANSFORMED);
    key('z', CTRL);
    EXPECT_NEAR(layer()->scale, 1.0f, TOLERANCE);
}

TEST_F(ViewNavigation, WheelZoomsOneAndAHalfPerWholeNotchAboutTheWindowCentre)
{
    struct Case {
        int32_t delta;
        float scale;
    };
    // One notch is 120: each whole notch multiplies by 1.5, so 360 gives 1.5^3 = 3.375. Partial
    // notches such as 100 or 119 do nothing, and -239 counts as a single notch down, giving 2/3.
    const Case cases[] = {{120, 1.5f},       {240, 2.25f},      {360, 3.375f},       {100, 1.0f}, {119, 1.0f},
                          {-120, 2 / 3.0f}, {-239, 2 / 3.0f}, {-240, 4 / 9.0f}, {0, 1.0f}};
    start();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.delta);
        // Resetting before each delta keeps scales from compounding across cases.
        c().view().resetView();
        special(WINDOW_KEY_WHEEL, 0, test.delta);
        EXPECT_NEAR(viewScale(), test.scale, TOLERANCE);
        float x = 0, y = 0;
        // The window centre 400,300 must stay at 400,300 after the zoom.
        onScreen(400, 300, &x, &y);
        EXPECT_NEAR(x, 400, 1e-3);
        EXPECT_NEAR(y, 300, 1e-3);
    }
}

TEST(WheelSteps, WholeNotchesOnlyAndNeverAnEndlessZoom)
{
    const struct {
        int32_t delta;
        int32_t steps;
    } cases[] = {{120, 1}, {239, 1}, {240, 2}, {119, 0}, {-119, 0}, {-120, -1}, {-361, -3},
                 {120 * 64, 64}, {INT32_MAX, 64}, {INT32_MIN, -64}};
    // Steps truncate toward zero (239 gives 1, -361 gives -3) and are clamped to 64 either way, so
    // INT32_MAX gives 64.
    for (const auto& test : cases) EXPECT_EQ(wheelScaleSteps(test.delta), test.steps) << test.delta;
}

TEST_F(ViewNavigation, DiscreteStepsFromKeysAndThePanel)
{
    start();
    // '=' and '+' each zoom in by 1.5 and '-' zooms out by 1.5: 1.5, then 2.25, then back to 1.5.
    key('=');
    EXPECT_NEAR(viewScale(), 1.5f, TOLERANCE);
    key('+');
    EXPECT_NEAR(viewScale(), 2.25f, TOLERANCE);
    key('-');
    EXPECT_NEAR(viewScale(), 1.5f, TOLERANCE);
    c().view().resetView();
    // One rotate step turns by 45 degrees, so m[0] and m[1] both have magnitude sqrt(0.5), about
    // 0.7071.
    c().view().viewStep(VIEW_STEP_ROTATE_LEFT);
    EXPECT_NEAR(viewMatrix()[0], std::sqrt(0.5f), TOLERANCE);
    EXPECT_NEAR(viewMatrix()[1], -std::sqrt(0.5f), TOLERANCE);
    c().view().resetView();
    // Each pan step moves the view by 100 in translation entries 12 and 13: up gives y 100 and
    // left gives x -100.
    c().view().viewStep(VIEW_STEP_PAN_UP);
    c().view().viewStep(VIEW_STEP_PAN_LEFT);
    EXPECT_EQ(viewMatrix()[12], -100);
    EXPECT_EQ(viewMatrix()[13], 100);
}

TEST_F(ViewNavigation, MirroringTwiceRestoresTheView)
{
    start();
    // Rotating and panning first gives the view a non-trivial matrix, so restoring it is a real
    // check.
    c().view().viewStep(VIEW_STEP_ROTATE_RIGHT);
    c().tools().setTool(TOOL_PAN_CANVAS, false);
    dragLine(100, 100, 170, 140);
    const std::vector<float> before = viewMatrix();
    for (char letter : {'f', 'u'}) {
        SCOPED_TRACE(letter);
        key(letter, CTRL);
        const std::vector<float> mirrored = viewMatrix();
        // A negative determinant of the upper-left 2 x 2 block means the view is mirrored, for
        // both Ctrl+F and Ctrl+U.
        EXPECT_LT(mirrored[0] * mirrored[5] - mirrored[1] * mirrored[4], 0) << "mirrored";
        c().markClean();
        // The second press restores the matrix to within 1e-3 but still counts as a change.
        key(letter, CTRL);
        EXPECT_FALSE(c().isClean());
        expectMatrixNear(viewMatrix(), before, 1e-3f);
    }
}

TEST_F(ViewNavigation, PenScalingFollowsZoomAndResetGivesTheFactorBack)
{
    start();
    key('o');
    dragLine(300, 300, 500, 400);  // something to measure
    // With 'o' pressed first, two notches set the pen factor to 2.25, and the 40-pixel pen is
    // reported as 90.
    special(WINDOW_KEY_WHEEL, 0, 240);
    EXPECT_NEAR(c().tools().penScaleFactor(), 2.25f, TOLERANCE);
    EXPECT_NEAR(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 90, 1e-3);
    // Ctrl+R puts the view back to scale 1, and the pen factor and width back to 1 and 40.
    key('r', CTRL);
    EXPECT_NEAR(viewScale(), 1.0f, TOLERANCE);
    EXPECT_NEAR(c().tools().penScaleFactor(), 1.0f, TOLERANCE);
    EXPECT_NEAR(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 40, 1e-3);

    // The zoom tool previews the pen while it drags and keeps the factor on release.
    c().tools().setTool(TOOL_ZOOM_CANVAS, false);
    window_.seconds += 1;
    down(100, 100);
    move(200, 100);
    // During the drag the pen width is previewed at 40 * 2^0.75, about 67.27, while the factor
    // itself stays at 1 until release.
    EXPECT_NEAR(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 40 * std::exp2(0.75f), 1e-3);
    EXPECT_NEAR(c().tools().penScaleFactor(), 1.0f, TOLERANCE);
    up(200, 100);
    EXPECT_NEAR(c().tools().penScaleFactor(), std::exp2(0.75f), TOLERANCE);
}

TEST_F(ViewNavigation, ResetOnAnEmptyCanvasSetsThePenFactorToOne)
{
    start();
    key('o');
    special(WINDOW_KEY_WHEEL, 0, 120);
    EXPECT_NEAR(c().tools().penScaleFactor(), 1.5f, TOLERANCE);
    key('r', CTRL);
    // The reset sets the factor to exactly 1, not just near it.
    EXPECT_EQ(c().tools().penScaleFactor(), 1.0f);
}

TEST_F(ViewNavigation, FitPutsAllTheInkInTheMiddleOfTheCanvasAreaWithAMargin)
{
    struct Case {
        const char* name;
        float x0, y0, x1, y1;  // a line, drawn with the 40-pixel default pen
        bool widthTighter;
    };
    const Case cases[] = {
        {"wide: the width is the tighter direction", 100, 100, 300, 200, true},
        {"tall: the height is", 380, 100, 420, 500, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        start();
        c().tools().setTool(TOOL_LINE, false);
        dragLine(test.x0, test.y0, test.x1, test.y1);
        // The ink box before fitting is taken here, because the expected fit scale is computed
        // from it.
        const GfxSketchStats drawn = attributes(GFX_SKETCH_STATS).stats;
        EXPECT_GT(drawn.inkBounds[2], drawn.bounds[2] + 40) << "the ink reaches past the centre line";
        c().markClean();
        // Ctrl+Shift+R fits the view to the ink.
        key('r', CTRL | SHIFT);
        EXPECT_TRUE(window_.messages.empty());
        const GfxSketchStats stats = attributes(GFX_SKETCH_STATS).stats;
        const float* ink = stats.inkBounds;
        // Centred in the 800 x 600 canvas area, filling 90 % of its tighter direction.
        EXPECT_NEAR(ink[0] + ink[2] / 2, WIDTH / 2.0f, 1e-2);
        EXPECT_NEAR(ink[1] + ink[3] / 2, HEIGHT / 2.0f, 1e-2);
        if (test.widthTighter) {
            EXPECT_NEAR(ink[2], FIT_FILL_FRACTION * WIDTH, 1e-2);
        } else {
            EXPECT_NEAR(ink[3], FIT_FILL_FRACTION * HEIGHT, 1e-2);
        }
        // Expected scale: the fill fraction times the window size, divided by the drawn ink size
        // in the tighter direction.
        EXPECT_NEAR(viewScale(), test.widthTighter ? FIT_FILL_FRACTION * WIDTH / drawn.inkBounds[2]
                                                   : FIT_FILL_FRACTION * HEIGHT / drawn.inkBounds[3],
                    TOLERANCE);
        // Every stroke whole inside the area, clear of its edges.
        EXPECT_GT(ink[0], 0.04f * WIDTH);
        EXPECT_GT(ink[1], 0.04f * HEIGHT);
        EXPECT_LT(ink[0] + ink[2], 0.96f * WIDTH);
        EXPECT_LT(ink[1] + ink[3], 0.96f * HEIGHT);
        EXPECT_FALSE(c().isClean());
        controller_.reset();
        setTheController(nullptr);
    }
}

TEST_F(ViewNavigation, FitOnAnEmptyCanvasDoesNothingAndOnADegenerateBoxWarns)
{
    start();
    // With no strokes, fit shows no message, keeps scale 1 and leaves the sketch clean.
    command("menuCenterAndScale");
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_EQ(viewScale(), 1.0f);
    EXPECT_TRUE(c().isClean());

    c().tools().setTool(TOOL_LINE, false);
    // The horizontal line's box has no height, so fit warns and leaves the matrix exactly as it
    // was.
    dragLine(100, 100, 300, 100);  // no height
    const std::vector<float> before = viewMatrix();
    command("menuCenterAndScale");
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text,
              "Maximum point reached. Pan around to find strokes or choose a pin from the list.");
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    EXPECT_EQ(viewMatrix(), before);
}

TEST_F(ViewNavigation, FitBeyondTheZoomLimitWarnsAfterZooming)
{
    start();
    // 23 notches give 1.5^23 before the line is drawn.
    special(WINDOW_KEY_WHEEL, 0, 23 * 120);  // 1.5^23, about 11223
    dragLine(400, 300, 410, 310);            // a hundredth of a pixel at scale 1
    // Ctrl+R returns to scale 1, so the fit has to zoom past the limit: it warns, yet the scale
    // ends between 1000 and 50000.
    key('r', CTRL);
    key('r', CTRL | SHIFT);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text,
              "Maximum point reached. Pan around to find strokes or choose a pin from the list.");
    EXPECT_LE(viewScale(), 50000.0f);
    EXPECT_GT(viewScale(), 1000.0f) << "it still zoomed as far as it could";
}

TEST_F(ViewNavigation, ArrowsNudgeThePanToolsOnlyAndMoveAnOpenShape)
{
    start();
    special(WINDOW_KEY_LEFT);
    EXPECT_EQ(viewMatrix()[12], 0) << "the brush tool does not pan";
    c().tools().setTool(TOOL_PAN_CANVAS, false);
    // With a pan tool, each arrow moves the view by one unit: two lefts and a right leave x at -1,
    // and down leaves y at -1.
    special(WINDOW_KEY_LEFT);
    special(WINDOW_KEY_LEFT);
    special(WINDOW_KEY_RIGHT);
    special(WINDOW_KEY_DOWN);
    EXPECT_EQ(viewMatrix()[12], -1);
    EXPECT_EQ(viewMatrix()[13], -1);

    c().tools().setTool(TOOL_PAN_LAYER, false);
    // With the layer pan tool, up moves the layer's translation y by +1 and the view keeps its -1.
    special(WINDOW_KEY_UP);
    EXPECT_EQ(layer()->matrix.m[13], 1);
    EXPECT_EQ(viewMatrix()[13], -1);

    c().tools().setTool(TOOL_SQUARE, false);
    // The square stays open after the drag, so the arrows move its centre from 130,120 to 131,121
    // before finishInteraction commits it.
    dragLine(100, 100, 160, 140);
    special(WINDOW_KEY_RIGHT);
    special(WINDOW_KEY_UP);
    c().tools().finishInteraction();
    const GfxShapeRecord shape = lastPayload<GfxShapeRecord>();
    EXPECT_EQ(shape.centreX, 131);
    EXPECT_EQ(shape.centreY, 121);
}

TEST_F(ViewNavigation, TouchPanAndZoomGesturesHideTheCursorWhileTheyRun)
{
    start();
    TouchGestureInput pan;
    pan.kind = TOUCH_GESTURE_PAN;
    pan.dx = 1;
    pan.dy = 2;
    // Starting a gesture switches to the touch-gesture interaction and hides the cursor.
    c().view().touchGestureBegin(pan);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_TOUCH_GESTURE);
    EXPECT_EQ(window_.cursor, CursorKind::Invisible);
    pan.dy = 1;
    c().view().touchGestureUpdate(pan);
    c().view().touchGestureEnd(pan);
    EXPECT_EQ(viewMatrix()[12], 20);
    EXPECT_EQ(viewMatrix()[13], -30);
    // Ending the gesture returns to idle and brings back the brush-outline cursor.
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
    EXPECT_EQ(window_.cursor, CursorKind::BrushOutline);

    c().view().resetView();
    key('o');
    TouchGestureInput zoom;
    zoom.kind = TOUCH_GESTURE_ZOOM;
    zoom.centreX = 400;
    zoom.centreY = 300;
    zoom.amount = 1;
    c().view().touchGestureBegin(zoom);
    c().view().touchGestureUpdate(zoom);
    // After begin and update with amount 1, the pen width is previewed at 40 * 2^1.5, about
    // 113.14.
    EXPECT_NEAR(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 40 * std::exp2(1.5f), 1e-3) << "previewed";
    // A press of another tool ends the gesture where it was.
    c().tools().finishInteraction();
    // Ending the gesture this way keeps the zoom and makes 2^1.5, about 2.83, the pen factor.
    EXPECT_NEAR(viewScale(), std::exp2(1.5f), TOLERANCE);
    EXPECT_NEAR(c().tools().penScaleFactor(), std::exp2(1.5f), TOLERANCE);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
}

}  // namespace
