// Selection: the handle geometry, the marquee's operations on a real engine, the
// floating selection and open shapes with their handles, saving the selection, the
// commands and the overlay.
#include "Menus/MenuModel.h"
#include "Document/ArtFile.h"
#include "CanvasProbe.h"
#include "Menus/MenuCommands.h"
#include "App/ErrorMessages.h"
#include "Canvas/LayerOperations.h"
#include "Canvas/Pins.h"
#include "Canvas/Selection.h"
#include "Canvas/ShapeTransform.h"
#include "ToolTestSupport.h"

#include <cerrno>
#include <GL/glew.h>

#include <sys/stat.h>

#include <cmath>

namespace {

// ---------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------
// Centre (100, 100), 80 x 40: corners at (60..140, 80..120).
constexpr TransformRect RECT{100, 100, 80, 40, 0};

// Around each corner of RECT a point less than 5 pixels away on both axes, inside or outside, is
// the corner handle; 5 to 15 pixels outside it is the rotate handle; points away from the corners
// are inside or nothing, so (150, 100), 10 pixels beside an edge, hits nothing.
TEST(ShapeTransformGeometry, CornerWithin5PixelsEitherSideRotateTo15Outside)
{
    struct Case {
        float x, y;
        int32_t handle;
    };
    const Case cases[] = {
        {140, 120, HANDLE_CORNER},    // on the corner
        {144.9f, 124.9f, HANDLE_CORNER}, // just under 5 outside both edges
        {135.1f, 115.1f, HANDLE_CORNER}, // just under 5 inside
        {145, 120, HANDLE_ROTATE},    // 5 outside: past the corner zone
        {135, 115, HANDLE_INSIDE},    // 5 inside: plain inside
        {154.9f, 134.9f, HANDLE_ROTATE},
        {155, 135, HANDLE_NONE},      // 15 outside
        {150, 100, HANDLE_NONE},      // beside an edge, far from the corners
        {100, 100, HANDLE_INSIDE},
        {61, 81, HANDLE_CORNER},      // the bottom-left corner, from inside
        {52, 72, HANDLE_ROTATE},
        {300, 300, HANDLE_NONE},
    };
    for (const Case& test : cases)
        EXPECT_EQ(hitHandle(RECT, test.x, test.y), test.handle) << test.x << ", " << test.y;
}

// Turning by 90 degrees moves the zones with the corners: (130, 150) lies 10 pixels outside the
// turned corner (120, 140), so it hits the rotate handle.
TEST(ShapeTransformGeometry, TheZonesTurnWithTheRectangle)
{
    TransformRect turned = RECT;
    turned.angle = 90;  // the 80-pixel side now runs upwards: corners at (80..120, 60..140)
    EXPECT_EQ(hitHandle(turned, 120, 140), HANDLE_CORNER);
    EXPECT_EQ(hitHandle(turned, 140, 120), HANDLE_NONE) << "the unturned corner is outside now";
    EXPECT_EQ(hitHandle(turned, 100, 135), HANDLE_INSIDE);
    EXPECT_EQ(hitHandle(turned, 130, 150), HANDLE_ROTATE);
}

// Corner and rotate cursors are chosen by the quadrant around the centre the point lies in, with y
// growing upwards; without a handle the cursor is the arrow, or invisible when the cursor is
// switched off.
TEST(ShapeTransformGeometry, EachHandleShowsItsCursor)
{
    struct Case {
        int32_t handle;
        float x, y;
        bool showCursor;
        CursorKind cursor;
    };
    const Case cases[] = {
        {HANDLE_INSIDE, 110, 90, true, CursorKind::Move},
        {HANDLE_CORNER, 140, 120, true, CursorKind::ResizeDiagonalRising},  // above right: 8
        {HANDLE_CORNER, 60, 80, true, CursorKind::ResizeDiagonalRising},    // below left: 8
        {HANDLE_CORNER, 60, 120, true, CursorKind::ResizeDiagonalFalling},  // above left: 9
        {HANDLE_CORNER, 140, 80, true, CursorKind::ResizeDiagonalFalling},  // below right: 9
        {HANDLE_ROTATE, 150, 130, true, CursorKind::RotateAboveRight},      // 13
        {HANDLE_ROTATE, 50, 130, true, CursorKind::RotateAboveLeft},        // 12
        {HANDLE_ROTATE, 150, 70, true, CursorKind::RotateBelowRight},       // 10
        {HANDLE_ROTATE, 50, 70, true, CursorKind::RotateBelowLeft},         // 11
        {HANDLE_NONE, 300, 300, true, CursorKind::Arrow},
        {HANDLE_NONE, 300, 300, false, CursorKind::Invisible},
    };
    for (const Case& test : cases)
        EXPECT_EQ(handleCursor(test.handle, RECT, test.x, test.y, test.showCursor), test.cursor)
            << "handle " << test.handle << " at " << test.x << ", " << test.y;
    // These checks fix the enum's integer values at the numbers written beside the cases above.
    EXPECT_EQ(static_cast<int>(CursorKind::ResizeDiagonalRising), 8);
    EXPECT_EQ(static_cast<int>(CursorKind::RotateAboveRight), 13);
}

TEST(ShapeTransformGeometry, MoveFollowsThePointerFromThePress)
{
    // A move keeps the offset from the press: the pointer goes from (110, 95) to (160, 75), a
    // change of (50, -20), so the centre goes from (100, 100) to (150, 80).
    const HandleDrag drag = beginHandleDrag(RECT, HANDLE_INSIDE, 110, 95);
    const TransformRect moved = dragHandle(drag, false, 160, 75);
    EXPECT_EQ(moved.centreX, 150);
    EXPECT_EQ(moved.centreY, 80);
    EXPECT_EQ(moved.width, 80);
    EXPECT_EQ(moved.angle, 0);
}

TEST(ShapeTransformGeometry, TheCornerScalesAboutTheCentreAndShiftKeepsTheAspectAtThePress)
{
    struct Case {
        float x, y;
        bool shift;
        float width, height;
    };
    // Without Shift the size is twice the pointer's distance from the centre: (180, 125) gives 160
    // x 50. With Shift the side that grew more by ratio wins: 160 / 80 = 2 beats 50 / 40 = 1.25,
    // so the height becomes 80 to keep the 2:1 aspect of the press.
    const Case cases[] = {
        {180, 125, false, 160, 50},
        {180, 125, true, 160, 80},  // the width grew more: the height follows it
        {110, 160, false, 20, 120},
        {110, 160, true, 240, 120},  // the height grew more: the width follows it
        {60, 80, false, 80, 40},     // the opposite corner is as good as its own
    };
    const HandleDrag drag = beginHandleDrag(RECT, HANDLE_CORNER, 140, 120);
    for (const Case& test : cases) {
        const TransformRect scaled = dragHandle(drag, test.shift, test.x, test.y);
        EXPECT_FLOAT_EQ(scaled.width, test.width) << test.x << ", " << test.y << " shift " << test.shift;
        EXPECT_FLOAT_EQ(scaled.height, test.height) << test.x << ", " << test.y << " shift " << test.shift;
        EXPECT_EQ(scaled.centreX, 100);
        EXPECT_EQ(scaled.centreY, 100);
        if (test.shift) {
            EXPECT_FLOAT_EQ(scaled.width / scaled.height, 2.0f);
        }
    }
}

TEST(ShapeTransformGeometry, ShiftOnAFlatRectangleScalesWithoutDividingByZero)
{
    // With no width or height there is no aspect to keep, so Shift scales freely: the pointer at
    // (130, 110) gives 2 * 30 = 60 by 2 * 10 = 20.
    const TransformRect flat{100, 100, 0, 0, 0};  // a square clicked without a drag
    const TransformRect scaled = dragHandle(beginHandleDrag(flat, HANDLE_CORNER, 100, 100), true, 130, 110);
    EXPECT_FLOAT_EQ(scaled.width, 60);
    EXPECT_FLOAT_EQ(scaled.height, 20);
}

TEST(ShapeTransformGeometry, AFullTurnOfTheRotateHandleEndsAtTheStartAngle)
{
    TransformRect start = RECT;
    start.angle = 30;
    const float radius = 60;
    // The press is 60 pixels right of the centre, at pointer angle 0, so the new angle is the
    // start plus how far the pointer has turned about the centre.
    const HandleDrag drag = beginHandleDrag(start, HANDLE_ROTATE, 100 + radius, 100);
    float largestTurn = 0;
    for (int step = 1; step <= 72; ++step) {  // anticlockwise once round, 5 degrees a step
        // The step in degrees is divided by the degrees in one radian for cos and sin.
        const double a = step * 5.0 / 57.29577951308232;
        const TransformRect turned =
            dragHandle(drag, false, 100 + radius * static_cast<float>(std::cos(a)),
                       100 + radius * static_cast<float>(std::sin(a)));
        // The angle is kept within a half turn of the start: 30 + 270 = 300 comes back as -60 and
        // 30 + 360 = 390 as 30, so no step moves more than 180 from 30.
        largestTurn = std::max(largestTurn, std::fabs(turned.angle - start.angle));
        if (step == 18) {
            EXPECT_NEAR(turned.angle, 120, 1e-3);  // a quarter turn
        } else if (step == 54) {
            EXPECT_NEAR(turned.angle, -60, 1e-3);  // three quarters: -90 from the start
        } else if (step == 72) {
            EXPECT_NEAR(turned.angle, 30, 1e-3) << "not 390";
        }
        EXPECT_EQ(turned.width, 80);
        EXPECT_EQ(turned.centreX, 100);
    }
    EXPECT_LE(largestTurn, 180.001f);
}

// ---------------------------------------------------------------------------------------
// On the controller
// ---------------------------------------------------------------------------------------
class Selection : public RenderedToolTest {
protected:
    // A canvas with a black 8-pixel marker, drawn into a framebuffer the tests read.
    DocumentController& begin()
    {
        // The pen is set to type 0, width 8, full opacity and no pressure sensitivity or noise, so
        // each stroke renders as a solid 8-pixel line that inkAt can find; flags name which fields
        // the call sets.
        DocumentController& controller = startRendering();
        GfxSketchAttributes pen;
        pen.flags = GFX_SKETCH_PEN_TYPE | GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_PEN_OPACITY | GFX_SKETCH_PEN_COLOUR |
                    GFX_SKETCH_PEN_WIDTH_SENSITIVITY | GFX_SKETCH_PEN_OPACITY_SENSITIVITY | GFX_SKETCH_PEN_NOISE;
        pen.penType = 0;
        pen.penWidth = 8;
        pen.penOpacity = 1;
        pen.penWidthSensitivity = 0;
        pen.penOpacitySensitivity = 0;
        pen.penNoise = 0;
        gfxSetSketchAttributes(sketch(), &pen);
        return controller;
    }
    // A horizontal stroke from (x, y), 40 pixels long.
    void stroke(float x, float y)
    {
        probe::drawStroke(c(), x, y);
        c().markChanged();
    }
    void selectWithMarquee(float x, float y, float width, float height)
    {
        // The marquee is made by dragging with the marquee tool; a zero width or height gives a
        // flat rectangle.
        c().tools().setTool(TOOL_MARQUEE, false);
        dragLine(x, y, x + width, y + height);
    }
    // A pixel counts as ink when its red channel in the rendered frame is below 100.
    bool inkAt(int x, int y) { return renderedPixel(x, y)[0] < 100; }
    int32_t layers() { return c().layers().count(); }
    // This is the kind of the engine's latest undo record; comparing it before and after shows
    // whether an operation added a step.
    int32_t undoKind() { return attributes(GFX_SKETCH_UNDO_KIND).undoKind; }
    // Validity of the engine-wide clipboard, which copy and cut set when they succeed.
    bool clipboardValid()
    {
        GfxSystemAttributes a;
        a.flags = GFX_SYSTEM_CLIPBOARD_VALID;
        gfxGetSystemAttributes(c().engine(), &a);
        return a.clipboardValid != 0;
    }
    std::vector<std::string> messageTexts()
    {
        std::vector<std::string> texts;
        for (const auto& message : window_.messages) texts.push_back(message.text);
        return texts;
    }

};

TEST_F(Selection, CopyNeedsAShownMarqueeAVisibleLayerAndSomethingInIt)
{
    begin();
    stroke(100, 100);
    c().markClean();
    // With no marquee shown, copy does nothing and says nothing.
    c().selection().copySelection();  // no marquee: nothing at all
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_FALSE(clipboardValid());

    // A marquee over empty canvas gives a warning and leaves the clipboard invalid.
    selectWithMarquee(300, 300, 50, 50);  // nothing there
    c().selection().copySelection();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{SELECTION_RECTANGLE_EMPTY_MESSAGE});
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    EXPECT_FALSE(clipboardValid());

    window_.messages.clear();
    selectWithMarquee(90, 90, 60, 20);
    // A hidden current layer gives its own message, even though the marquee covers the stroke.
    probe::setVisible(c(), 0, false);
    c().selection().copySelection();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{HIDDEN_LAYER_MESSAGE});
    EXPECT_FALSE(clipboardValid());

    window_.messages.clear();
    probe::setVisible(c(), 0, true);
    // The undo kind and frame count are taken now, so the checks below show copy drew at once
    // without adding a history step.
    const int32_t undoBefore = undoKind();
    const int drawnBefore = window_.framesDrawnNow;
    c().selection().copySelection();
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_TRUE(clipboardValid());
    const Marquee copied = c().tools().state().copied;
    EXPECT_TRUE(copied.shown);
    EXPECT_EQ(copied.x, 90);
    EXPECT_EQ(copied.width, 60);
    EXPECT_TRUE(c().tools().state().marquee.shown) << "copying keeps the marquee";
    EXPECT_TRUE(c().isClean()) << "copying changes nothing in the document";
    EXPECT_EQ(undoKind(), undoBefore);
    EXPECT_GT(window_.framesDrawnNow, drawnBefore) << "the result is drawn at once";
    // The busy cursor is shown during the copy, and afterwards the window cursor is back to the
    // tool's.
    EXPECT_TRUE(std::find(window_.cursorHistory.begin(), window_.cursorHistory.end(), CursorKind::Busy) !=
                window_.cursorHistory.end());
    EXPECT_EQ(window_.cursor, c().tools().cursor());
}

TEST_F(Selection, MarqueeOperationsEndAnOpenShapeFirstAndLeaveAFloatingSelectionAlone)
{
    begin();
    stroke(100, 100);
    selectWithMarquee(90, 90, 60, 20);
    c().tools().setTool(TOOL_SQUARE, false);
    // A square drawn by dragging stays open as an element, with the marquee still shown.
    dragLine(300, 300, 360, 340);
    ASSERT_TRUE(elementOpen());
    ASSERT_TRUE(c().tools().state().marquee.shown) << "the marquee stays across tool switches";
    c().selection().copySelection();  // the engine copies nothing while an element is open
    EXPECT_FALSE(elementOpen());
    EXPECT_TRUE(clipboardValid());

    selectWithMarquee(90, 90, 60, 20);
    c().selection().transformSelection();
    ASSERT_TRUE(c().tools().state().transform.active);
    // The :: picks the program's Selection class over this file's fixture of the same name; with
    // the marquee hidden by the lift, each operation leaves the floating selection and its tool as
    // they are.
    for (void (::Selection::*operation)() : {&::Selection::copySelection, &::Selection::cutSelection,
                                             &::Selection::transformSelection}) {
        (c().selection().*operation)();
        EXPECT_TRUE(c().tools().state().transform.active) << "no marquee: the selection keeps floating";
        EXPECT_EQ(c().tools().tool(), TOOL_TRANSFORM_SELECTION);
    }
}

TEST_F(Selection, CutErasesTheRegionHidesTheMarqueeAndMarksTheDocument)
{
    begin();
    stroke(100, 100);
    stroke(100, 200);
    c().markClean();
    ASSERT_TRUE(inkAt(120, 100));

    // A marquee with no width makes cut do nothing: no message, marquee kept, document clean.
    selectWithMarquee(90, 90, 0, 30);  // no width: nothing happens
    c().selection().cutSelection();
    EXPECT_TRUE(c().tools().state().marquee.shown);
    EXPECT_TRUE(c().isClean());

    // An empty region gives the warning and copies nothing, so copied.shown stays false and the
    // document clean.
    selectWithMarquee(300, 300, 40, 40);  // nothing there: the clipboard stays as it was
    c().selection().cutSelection();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{SELECTION_RECTANGLE_EMPTY_MESSAGE});
    EXPECT_FALSE(c().tools().state().copied.shown);
    EXPECT_TRUE(c().isClean());

    window_.messages.clear();
    selectWithMarquee(90, 90, 60, 20);
    // A cut of a real region erases it, hides the marquee, fills the clipboard and marks the
    // document changed.
    c().selection().cutSelection();
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_FALSE(c().tools().state().marquee.shown);
    EXPECT_FALSE(c().isClean());
    EXPECT_TRUE(clipboardValid());
    EXPECT_EQ(c().tools().state().copied.y, 90);
    EXPECT_FALSE(inkAt(120, 100)) << "the cut stroke is gone";
    EXPECT_TRUE(inkAt(120, 200)) << "the other stays";
}

TEST_F(Selection, PasteWithNothingCopiedOrTwentyLayersIsRefusedAndCreatesNothing)
{
    begin();
    // With nothing ever copied, paste gives a message and adds no layer.
    c().selection().pasteSelection();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{SELECTION_BUFFER_EMPTY_MESSAGE});
    EXPECT_EQ(layers(), 1);

    stroke(100, 100);
    selectWithMarquee(90, 90, 60, 20);
    c().selection().copySelection();
    while (layers() < MAX_LAYERS) ASSERT_TRUE(c().layers().newLayer());
    window_.messages.clear();
    c().markClean();
    // At MAX_LAYERS paste is refused before anything changes: no new layer, the document stays
    // clean and the tool is not switched.
    c().selection().pasteSelection();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{LAYER_LIMIT_MESSAGE});
    EXPECT_EQ(layers(), MAX_LAYERS);
    EXPECT_TRUE(c().isClean());
    EXPECT_NE(c().tools().tool(), TOOL_PAN_LAYER);
}

TEST_F(Selection, PasteLandsInTheMiddleOfTheWindowOnANewLayerThenTheLayerPanTool)
{
    begin();
    stroke(100, 100);  // 100..140 at y 100
    selectWithMarquee(90, 90, 60, 20);
    c().selection().copySelection();
    // Hiding the original layer leaves only the pasted copy to render.
    probe::setVisible(c(), 0, false);  // only the pasted copy shows
    c().markClean();
    c().selection().pasteSelection();
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_EQ(layers(), 2);
    EXPECT_EQ(probe::sketch(c(), GFX_SKETCH_CURRENT_LAYER).currentLayer, 1);
    EXPECT_EQ(c().tools().tool(), TOOL_PAN_LAYER);
    EXPECT_FALSE(c().tools().state().marquee.shown);
    EXPECT_FALSE(c().isClean());
    // The copied rectangle's centre (120, 100) lands on the window centre (400, 300).
    EXPECT_TRUE(inkAt(400, 300));
    // The copy spans 40 pixels about x = 400, so 385 is ink; 20 pixels below the 8-pixel line is
    // none, and the hidden original shows nothing.
    EXPECT_TRUE(inkAt(385, 300));
    EXPECT_FALSE(inkAt(400, 320));
    EXPECT_FALSE(inkAt(120, 100));

    // Undo takes the paste and its layer together.
    c().history().undo();
    // A single undo removes the paste and the layer it made.
    EXPECT_EQ(layers(), 1);
}

TEST_F(Selection, TransformLiftsMovesAndCommitsAndOneUndoBringsTheRegionBack)
{
    begin();
    stroke(100, 100);
    stroke(100, 300);
    selectWithMarquee(90, 90, 60, 20);
    c().markClean();
    c().selection().transformSelection();
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_EQ(c().tools().tool(), TOOL_TRANSFORM_SELECTION);
    // previousTool is where the commit returns, as the click outside below shows.
    EXPECT_EQ(c().tools().state().previousTool, TOOL_MARQUEE);
    EXPECT_FALSE(c().tools().state().marquee.shown);
    // Lifting the region already marks the document changed.
    EXPECT_FALSE(c().isClean());
    const TransformInProgress& t = c().tools().state().transform;
    ASSERT_TRUE(t.active);
    EXPECT_TRUE(t.selection);
    // The floating rectangle is the marquee's: 90..150 by 90..110 gives centre (120, 100) and 60 x
    // 20.
    EXPECT_EQ(t.centreX, 120);
    EXPECT_EQ(t.centreY, 100);
    EXPECT_EQ(t.width, 60);
    EXPECT_EQ(t.height, 20);
    EXPECT_EQ(t.angle, 0);
    EXPECT_TRUE(inkAt(120, 100)) << "lifted in place";

    // The move handle: press inside, drag by (200, 100).
    window_.seconds += 1;
    down(110, 95);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_SELECTION_TRANSFORM);
    // The press at (110, 95) and release at (310, 195) differ by (200, 100), which moves the
    // centre from (120, 100) to (320, 200).
    move(200, 150);
    EXPECT_EQ(window_.cursor, CursorKind::Move) << "the cursor follows the handle under the pointer";
    move(310, 195);
    up(310, 195);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
    EXPECT_EQ(t.centreX, 320);
    EXPECT_EQ(t.centreY, 200);
    EXPECT_TRUE(inkAt(320, 200));
    EXPECT_FALSE(inkAt(120, 100));

    // A click outside every handle commits the lifted region and returns to the marquee tool.
    click(700, 550);  // outside the handles: committed, back to the marquee
    EXPECT_FALSE(c().tools().state().transform.active);
    EXPECT_EQ(c().tools().tool(), TOOL_MARQUEE);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
    EXPECT_TRUE(inkAt(320, 200));
    EXPECT_FALSE(elementOpen());

    // Lift, move and commit form one history step, so one undo restores the region and one redo
    // moves it again.
    c().history().undo();
    EXPECT_TRUE(inkAt(120, 100)) << "one undo brings the region back";
    EXPECT_FALSE(inkAt(320, 200));
    EXPECT_TRUE(inkAt(120, 300)) << "and leaves the other stroke";
    c().history().redo();
    EXPECT_TRUE(inkAt(320, 200)) << "one redo moves it again";
    EXPECT_FALSE(inkAt(120, 100));
}

TEST_F(Selection, UndoingATransformLeavesACutMadeBeforeIt)
{
    begin();
    stroke(100, 100);
    stroke(100, 300);
    selectWithMarquee(90, 290, 60, 20);
    c().selection().cutSelection();
    selectWithMarquee(90, 90, 60, 20);
    c().selection().transformSelection();
    // Each up-arrow moves the lifted region one pixel up, so 40 presses carry the stroke at y =
    // 100 to y = 140 before the commit.
    for (int i = 0; i < 40; ++i) special(WINDOW_KEY_UP);
    c().tools().finishInteraction();
    ASSERT_TRUE(inkAt(120, 140));
    // The first undo takes back only the transform; the cut stays until a second undo.
    c().history().undo();
    EXPECT_TRUE(inkAt(120, 100)) << "the lifted region is back";
    EXPECT_FALSE(inkAt(120, 300)) << "the earlier cut is another step";
    c().history().undo();
    EXPECT_TRUE(inkAt(120, 300));
}

TEST_F(Selection, ASelectionCommittedWithoutMovingLeavesNoTraceInTheHistory)
{
    begin();
    stroke(100, 100);
    const int32_t undoBefore = undoKind();
    selectWithMarquee(90, 90, 60, 20);
    c().selection().transformSelection();
    ASSERT_TRUE(c().tools().state().transform.active);
    // Committing a lifted region that never moved adds no undo record and leaves the ink where it
    // was.
    c().tools().finishInteraction();  // Escape
    EXPECT_FALSE(c().tools().state().transform.active);
    EXPECT_EQ(c().tools().tool(), TOOL_MARQUEE);
    EXPECT_EQ(undoKind(), undoBefore);
    EXPECT_TRUE(inkAt(120, 100));
}

TEST_F(Selection, TransformRefusesAHiddenLayerAndAnEmptyRegion)
{
    begin();
    stroke(100, 100);
    // Without a marquee, transform does nothing and says nothing.
    c().selection().transformSelection();  // no marquee
    EXPECT_FALSE(c().tools().state().transform.active);
    EXPECT_TRUE(window_.messages.empty());

    // An empty region gives a message and leaves the marquee tool and the marquee as they were.
    selectWithMarquee(400, 400, 30, 30);
    c().selection().transformSelection();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{SELECTION_REGION_EMPTY_MESSAGE});
    EXPECT_FALSE(c().tools().state().transform.active);
    EXPECT_EQ(c().tools().tool(), TOOL_MARQUEE);
    EXPECT_TRUE(c().tools().state().marquee.shown);

    window_.messages.clear();
    selectWithMarquee(90, 90, 60, 20);
    // A hidden layer is refused with its own message, and nothing is lifted.
    probe::setVisible(c(), 0, false);
    c().selection().transformSelection();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{HIDDEN_LAYER_MESSAGE});
    EXPECT_FALSE(c().tools().state().transform.active);
}

TEST_F(Selection, RotatingTheSelectionAFullTurnEndsWhereItStarted)
{
    begin();
    stroke(100, 100);
    selectWithMarquee(90, 90, 60, 20);  // centre (120, 100); top-right corner (150, 110)
    c().selection().transformSelection();
    window_.seconds += 1;
    // The corner is at (150, 110), so (160, 120) lies 10 pixels outside on both axes, in the
    // rotate zone.
    down(160, 120);  // 10 pixels outside the corner
    ASSERT_EQ(c().tools().interaction(), INTERACTION_SELECTION_TRANSFORM);
    ASSERT_EQ(c().tools().state().handleDrag.handle, HANDLE_ROTATE);
    // The pointer circles the centre at the press point's own distance and angle, 10 degrees a
    // step for 36 steps, a full turn.
    const float radius = std::hypot(40.0f, 20.0f);
    const float start = std::atan2(20.0f, 40.0f);
    for (int step = 1; step <= 36; ++step) {
        const float a = start + static_cast<float>(step) * 10.0f * RADIANS_PER_DEGREE;
        // Positions are rounded to whole pixels, so the angle at each step may stray a little;
        // 180.5 allows for that.
        move(std::round(120 + radius * std::cos(a)), std::round(100 + radius * std::sin(a)));
        EXPECT_LE(std::fabs(c().tools().state().transform.angle), 180.5f);
    }
    // Releasing at the press point puts the pointer angle back where it started, so the net turn
    // is 0.
    up(160, 120);
    EXPECT_NEAR(c().tools().state().transform.angle, 0, 1e-3);
}

TEST_F(Selection, AnOpenShapeShowsHandleCursorsAndItsHandlesScaleAndRotateIt)
{
    begin();
    c().tools().setTool(TOOL_SQUARE, false);
    dragLine(150, 170, 250, 230);  // centre (200, 200), 100 x 60
    ASSERT_TRUE(c().tools().state().transform.active);

    struct Hover {
        float x, y;
        CursorKind cursor;
    };
    // The shape runs 150..250 by 170..230: (250, 230) is its top-right corner, (150, 230) its
    // top-left, (260, 240) and (140, 160) lie 10 pixels outside two corners, and (500, 500) is far
    // away.
    const Hover hovers[] = {
        {200, 200, CursorKind::Move},
        {250, 230, CursorKind::ResizeDiagonalRising},
        {150, 230, CursorKind::ResizeDiagonalFalling},
        {260, 240, CursorKind::RotateAboveRight},
        {140, 160, CursorKind::RotateBelowLeft},
        {500, 500, CursorKind::Arrow},
    };
    for (const Hover& hover : hovers) {
        c().input().passiveMotion(static_cast<int32_t>(hover.x), static_cast<int32_t>(hover.y));
        EXPECT_EQ(window_.cursor, hover.cursor) << hover.x << ", " << hover.y;
    }
    // With the cursor switched off, a point outside every handle shows no cursor at all.
    c().tools().toggleCursor();  // the cursor hidden: nothing outside the rectangle
    c().input().passiveMotion(500, 500);
    EXPECT_EQ(window_.cursor, CursorKind::Invisible);
    c().tools().toggleCursor();

    // Scale with Shift from the top-right corner: the 5:3 rectangle keeps its shape.
    window_.seconds += 1;
    down(250, 230, SHIFT);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_SHAPE_TRANSFORM);
    // Shift from the corner (250, 230) to (300, 235): the width ratio 200 / 100 = 2 beats the
    // height ratio 70 / 60, so the height becomes 120 and the 5:3 shape stays.
    move(300, 235, SHIFT);
    up(300, 235, SHIFT);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
    EXPECT_TRUE(c().tools().state().transform.active) << "still open after the drag";
    EXPECT_TRUE(elementOpen());
    EXPECT_FLOAT_EQ(c().tools().state().transform.width, 200);
    EXPECT_FLOAT_EQ(c().tools().state().transform.height, 120);

    // A quarter turn from outside the new corner (300, 260).
    window_.seconds += 1;
    // The resized corner is at (300, 260), so (310, 270) is 10 pixels outside it, in the rotate
    // zone.
    down(310, 270);
    ASSERT_EQ(c().tools().state().handleDrag.handle, HANDLE_ROTATE);
    const CursorKind rotating = window_.cursor;
    move(200 - 70, 200 + 110);  // (110, 70) turned a quarter: (-70, 110)
    EXPECT_EQ(window_.cursor, rotating) << "the cursor stays while rotating";
    up(200 - 70, 200 + 110);
    EXPECT_NEAR(c().tools().state().transform.angle, 90, 1e-3);

    // The click outside ends the square, and the recorded shape carries the final size, angle and
    // centre; the tool stays on the square, unlike a lifted selection.
    click(700, 50);  // outside: the square is ended with its rectangle
    EXPECT_FALSE(c().tools().state().transform.active);
    EXPECT_FALSE(elementOpen());
    EXPECT_EQ(c().tools().tool(), TOOL_SQUARE);
    const GfxShapeRecord shape = lastPayload<GfxShapeRecord>();
    EXPECT_FLOAT_EQ(shape.width, 200);
    EXPECT_FLOAT_EQ(shape.height, 120);
    EXPECT_NEAR(shape.angle, 90, 1e-3);
    EXPECT_EQ(shape.centreX, 200);
}

TEST_F(Selection, ArrowKeysMoveTheOpenSelection)
{
    begin();
    stroke(100, 100);
    selectWithMarquee(90, 90, 60, 20);
    c().selection().transformSelection();
    // Each right-arrow moves the lifted region one pixel, so 30 presses move the centre from 120
    // to 150 and the stroke from 100..140 to 130..170.
    for (int i = 0; i < 30; ++i) special(WINDOW_KEY_RIGHT);
    EXPECT_EQ(c().tools().state().transform.centreX, 150);
    c().tools().finishInteraction();
    EXPECT_TRUE(inkAt(165, 100));
    EXPECT_FALSE(inkAt(105, 100));
}

TEST_F(Selection, DeselectHidesTheMarqueeAndCommitsOrEndsWhatIsOpen)
{
    begin();
    stroke(100, 100);
    selectWithMarquee(90, 90, 60, 20);
    // With only a marquee shown, deselect just hides it.
    command("menuDeselectSelection");
    EXPECT_FALSE(c().tools().state().marquee.shown);

    selectWithMarquee(90, 90, 60, 20);
    c().selection().transformSelection();
    special(WINDOW_KEY_UP);
    // A lifted region that moved is placed by deselect, and the last undo record is a clipboard
    // paste.
    command("menuDeselectSelection");
    EXPECT_FALSE(c().tools().state().transform.active);
    EXPECT_EQ(c().tools().tool(), TOOL_MARQUEE);
    EXPECT_EQ(undoKind(), GFX_RECORD_CLIPBOARD_PASTED) << "the moved selection is placed";

    c().tools().setTool(TOOL_CIRCLE, false);
    dragLine(300, 300, 340, 330);
    ASSERT_TRUE(elementOpen());
    // An open circle is ended by deselect and recorded as an ellipse.
    command("menuDeselectSelection");
    EXPECT_FALSE(elementOpen());
    EXPECT_FALSE(c().tools().state().transform.active);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
    EXPECT_EQ(undoKind(), GFX_RECORD_ELLIPSE);
}

// ---------------------------------------------------------------------------------------
// Saving the selection
// ---------------------------------------------------------------------------------------
bool fileExists(const std::string& path)
{
    struct stat status {};
    // Any path stat can reach counts, whatever kind of file it is.
    return ::stat(path.c_str(), &status) == 0;
}

TEST_F(Selection, SavingRefusesAMissingOrFlatRectangle)
{
    begin();
    stroke(100, 100);
    // Both a missing marquee and one with no height give the same warning, and no file dialog
    // opens.
    c().selection().saveSelection();
    selectWithMarquee(90, 90, 60, 0);
    c().selection().saveSelection();
    EXPECT_EQ(messageTexts(),
              (std::vector<std::string>{SAVE_SELECTION_EMPTY_MESSAGE, SAVE_SELECTION_EMPTY_MESSAGE}));
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    EXPECT_TRUE(window_.fileDialogs.empty());
}

TEST_F(Selection, SavingWithPinsShowsTheNoticeAndStillSavesTheRegionOnly)
{
    begin();
    stroke(100, 100);
    ASSERT_TRUE(c().layers().newLayer());
    stroke(100, 300);
    probe::selectLayer(c(), 0);
    // A pin on layer 0, with a second layer holding a stroke at y = 300 outside the marquee.
    c().pins().createPin();
    c().markClean();
    selectWithMarquee(90, 90, 60, 20);
    const std::string path = root_ + "/part.art";
    window_.fileAnswers.push_back(path);
    // With pins present, the notice comes before the file dialog, and the save still goes ahead.
    c().selection().runMenuItem(MENU_SAVE_SELECTION);

    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, SAVE_SELECTION_PINS_NOTICE);
    EXPECT_EQ(window_.messages[0].caption, "Info");
    EXPECT_EQ(window_.messages[0].icon, MessageIcon::NoIcon);
    EXPECT_FALSE(window_.messages[0].yesNo);
    ASSERT_EQ(window_.fileDialogs.size(), 1u);
    EXPECT_TRUE(window_.fileDialogs[0].save);
    EXPECT_EQ(window_.fileDialogs[0].request.title, "Save Canvas Selection As");

    ArtBlobBytes blob;
    const ArtReadResult read = readArtFile(path, blob);
    ASSERT_EQ(read.status, ArtReadStatus::Ok);
    // The written file is a plain document whose layer counter matches the controller's.
    EXPECT_EQ(read.header.kind, ART_KIND_DOCUMENT) << "a selection carries no pins";
    EXPECT_TRUE(read.header.pins.empty());
    EXPECT_EQ(read.header.layerCounter, c().layers().nameCounter());

    ArtSketchSink sink(c().engine());
    ASSERT_EQ(readArtFile(path, sink).status, ArtReadStatus::Ok);
    GfxSketch* saved = sink.takeSketch();
    ASSERT_NE(saved, nullptr);
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_STATS | GFX_SKETCH_LAYER_COUNT;
    gfxGetSketchAttributes(saved, &a);
    // Both layers are written, but only the stroke inside the marquee is kept.
    EXPECT_EQ(a.layerCount, 2);
    EXPECT_EQ(a.stats.strokeCount, 1) << "only the stroke inside the marquee";
    gfxDestroySketch(saved);

    // The saved path joins the recent files, while the document keeps its name, clean state,
    // current layer and marquee.
    EXPECT_EQ(c().files().recentFiles()[0], path);
    EXPECT_EQ(c().files().recentFileCount(), 1);
    EXPECT_FALSE(c().files().hasFileName()) << "the document keeps its own name";
    EXPECT_TRUE(c().isClean()) << "and its clean state";
    EXPECT_EQ(probe::sketch(c(), GFX_SKETCH_CURRENT_LAYER).currentLayer, 0) << "and its current layer";
    EXPECT_TRUE(c().tools().state().marquee.shown);
}

TEST_F(Selection, ASelectionThatCannotBeWrittenIsReportedAndTheWorkGoesOn)
{
    begin();
    stroke(100, 100);
    selectWithMarquee(90, 90, 60, 20);
    window_.fileAnswers.push_back(root_ + "/no-such-folder/part.art");
    c().selection().saveSelection();
    ASSERT_EQ(window_.messages.size(), 1u);
    // A folder that does not exist gives the save failure message built for a write error with
    // ENOENT, and the path is not added to the recent files.
    EXPECT_EQ(window_.messages[0].text,
              saveFailureMessage(ART_ERROR_CANNOT_WRITE, root_ + "/no-such-folder/part.art", ENOENT));
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    EXPECT_EQ(c().files().recentFileCount(), 0);
    EXPECT_TRUE(c().tools().state().marquee.shown);
    EXPECT_EQ(window_.cursor, c().tools().cursor());
}

TEST_F(Selection, ACancelledSaveDialogWritesNothing)
{
    begin();
    stroke(100, 100);
    selectWithMarquee(90, 90, 60, 20);
    // An empty file answer is a cancelled dialog: no file, no message, no recent entry.
    window_.fileAnswers.push_back("");
    c().selection().saveSelection();
    EXPECT_TRUE(window_.messages.empty()) << "no pins, no notice";
    EXPECT_EQ(window_.fileDialogs.size(), 1u);
    EXPECT_EQ(c().files().recentFileCount(), 0);
    EXPECT_FALSE(fileExists(root_ + "/part.art"));
}

// ---------------------------------------------------------------------------------------
// Commands and the overlay
// ---------------------------------------------------------------------------------------
TEST_F(Selection, CommandsAndMenuItemsReachTheOperations)
{
    begin();
    stroke(100, 100);
    selectWithMarquee(90, 90, 60, 20);
    command("menuCopySelection");
    EXPECT_TRUE(clipboardValid());
    command("menuPasteSelection");
    EXPECT_EQ(layers(), 2);
    c().tools().setTool(TOOL_MARQUEE, false);
    // A new marquee around the pasted copy at the window centre, so transform and cut have
    // something to work on.
    dragLine(380, 290, 420, 310);
    EXPECT_TRUE(c().selection().runMenuItem(MENU_TRANSFORM_SELECTION));  // transform
    EXPECT_EQ(c().tools().tool(), TOOL_TRANSFORM_SELECTION);
    EXPECT_TRUE(c().selection().runMenuItem(MENU_DESELECT));  // deselect
    EXPECT_EQ(c().tools().tool(), TOOL_MARQUEE);
    dragLine(380, 290, 420, 310);
    command("menuCutSelection");
    EXPECT_FALSE(c().tools().state().marquee.shown);
    // runMenuItem returns false for items the selection does not handle, so a dispatcher can pass
    // them on.
    EXPECT_FALSE(c().selection().runMenuItem(MENU_NEW_LAYER)) << "a layer item is not ours";
    for (const char* name : {"menuImportImage", "menuDeselectSelection", "menuCutSelection", "menuCopySelection",
                             "menuPasteSelection", "menuTransformSelection"})
        EXPECT_NE(commandRegistry().findCommand(name), nullptr) << name;
}

TEST_F(Selection, TheMenuDispatchRunsTheSelectionItems)
{
    begin();
    // A separate MenuCommands on the same window sends menu item ids to the controller.
    MenuCommands menus(window_);
    menus.setController(&c());
    stroke(100, 100);
    selectWithMarquee(90, 90, 60, 20);
    menus.dispatch(MENU_COPY_SELECTION);  // copy
    EXPECT_TRUE(clipboardValid());
    const std::string path = root_ + "/from-menu.art";
    window_.fileAnswers.push_back(path);
    menus.dispatch(MENU_SAVE_SELECTION);  // save selection
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(c().files().recentFiles()[0], path);
    menus.dispatch(MENU_PASTE_SELECTION);  // paste
    EXPECT_EQ(layers(), 2);
    window_.fileAnswers.push_back("");
    menus.dispatch(MENU_IMPORT_IMAGE);  // import image: the dialog, cancelled
    EXPECT_EQ(window_.fileDialogs.back().request.title, "Open Image");
}

TEST_F(Selection, TheOverlayDrawsTheMarqueeInWhiteAndBlackDashesAroundIt)
{
    begin();
    target_->bind();
    // The grey clear reads as about 128, so untouched pixels can be told from the white and black
    // outline.
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    selectWithMarquee(100, 100, 60, 40);
    // The projection is set to identity here, so reading projection[0] afterwards shows whether
    // drawOverlay put it back.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    c().selection().drawOverlay();

    // The outline runs on the pixels just outside the marquee: columns 99 and 160, rows 99 and 140.
    int white = 0, black = 0, other = 0;
    // Each outline pixel must be near white or near black; anything else fails the test at once.
    auto count = [&](int x, int y) {
        const auto p = target_->pixel(x, y);
        if (p[0] > 240 && p[1] > 240 && p[2] > 240) ++white;
        else if (p[0] < 15 && p[1] < 15 && p[2] < 15) ++black;
        else {
            ++other;
            ADD_FAILURE() << "outline pixel " << x << ", " << y << " is " << int(p[0]) << "," << int(p[1]);
        }
    };
    // (The four corner pixels follow the rasterizer's end-point rule and are left out.)
    for (int x = 100; x < 160; ++x) {
        count(x, 99);
        count(x, 140);
    }
    for (int y = 100; y < 140; ++y) {
        count(99, y);
        count(160, y);
    }
    EXPECT_EQ(other, 0) << "every outline pixel is white or black";
    // The sides hold 200 pixels; more than 80 of each colour shows a dashed line rather than a
    // solid one.
    EXPECT_GT(white, 80);
    EXPECT_GT(black, 80);
    // Pixels inside the marquee, on its first corner pixel and just beyond the outline stay grey.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{130, 120}, {100, 100}, {98, 98}, {161, 141}})
        EXPECT_NEAR(target_->pixel(x, y)[0], 128, 1) << "untouched at " << x << ", " << y;

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // drawOverlay leaves the matrix mode on modelview, line stipple off and the projection as it
    // found them.
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_EQ(projection[0], 1) << "the projection is given back";

    // A lifted selection shows its (turnable) frame instead.
    stroke(110, 120);
    // The stroke inside the marquee gives the lift something to take, so the overlay draws the
    // lifted frame instead of the dashed marquee.
    selectWithMarquee(100, 100, 60, 40);
    c().selection().transformSelection();
    glClear(GL_COLOR_BUFFER_BIT);
    c().selection().drawOverlay();
    // Its bottom edge runs along y = 100, between rows 99 and 100.
    int edge = 0;
    // The frame's bottom edge may fall on either row 99 or row 100, so both are counted; at least
    // 35 of the 40 columns must differ strongly from the grey.
    for (int y = 99; y <= 100; ++y)
        for (int x = 110; x < 150; ++x) edge += std::abs(target_->pixel(x, y)[0] - 128) > 100 ? 1 : 0;
    EXPECT_GE(edge, 35);
}

}  // namespace
