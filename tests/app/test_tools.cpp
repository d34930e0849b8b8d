// The tools: routing of press, drag and release by ToolId and InteractionState, the
// multi-line and polygon rules, temporary tools, pen keys, colour picking, cursors
// and the brush-outline picture.
#include "ToolTestSupport.h"

#include "App/Fatal.h"

#include <GL/glew.h>

#include <algorithm>

namespace {

using Tools = ToolTest;

// ---------------------------------------------------------------------------------------
// Routing
// ---------------------------------------------------------------------------------------
TEST_F(Tools, EachDrawingToolMakesItsElementThroughPressDragAndRelease)
{
    // afterPress and afterRelease are the interaction states expected at those points. recordType
    // is the kind of record the finished element must have.
    struct Case {
        int32_t tool;
        int32_t afterPress;
        int32_t afterRelease;
        int32_t recordType;
    };
    // Multi-line and polygon stay in vertex placing after the release and only end through
    // finishInteraction. The other tools are idle as soon as the button comes up.
    const Case cases[] = {
        {TOOL_BRUSH, INTERACTION_FREEHAND, INTERACTION_IDLE, GFX_RECORD_FREEHAND},
        {TOOL_LINE, INTERACTION_LINE, INTERACTION_IDLE, GFX_RECORD_LINE},
        {TOOL_MULTI_LINE, INTERACTION_PLACING_VERTICES, INTERACTION_PLACING_VERTICES, GFX_RECORD_MULTI_LINE},
        {TOOL_POLYGON, INTERACTION_PLACING_VERTICES, INTERACTION_PLACING_VERTICES, GFX_RECORD_POLYGON},
        {TOOL_SQUARE, INTERACTION_SHAPE_DRAG, INTERACTION_IDLE, GFX_RECORD_RECTANGLE},
        {TOOL_CIRCLE, INTERACTION_SHAPE_DRAG, INTERACTION_IDLE, GFX_RECORD_ELLIPSE},
    };
    start();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.tool);
        c().tools().setTool(test.tool, false);
        // Cleaning first lets the isClean check prove that this element changed the document.
        c().markClean();
        // Moving the clock on by a second keeps this press from being taken as the second click of
        // a double click with the previous case.
        window_.seconds += 1;
        down(100, 100);
        EXPECT_EQ(c().tools().interaction(), test.afterPress);
        EXPECT_TRUE(elementOpen());
        move(130, 120);
        up(160, 140);
        EXPECT_EQ(c().tools().interaction(), test.afterRelease);
        c().tools().finishInteraction();
        EXPECT_FALSE(elementOpen());
        EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
        ASSERT_GE(lastElement(), 0);
        EXPECT_EQ(gfxRecordAt(layer(), lastElement())->type, test.recordType);
        EXPECT_FALSE(c().isClean());
    }
    // One element per case, six in all.
    EXPECT_EQ(strokeCount(), 6);
}

// The line's ends are the press and release points. bounds[2] and bounds[3] match the extent of
// the drag: 160-100=60 and 140-100=40.
TEST_F(Tools, LineRunsFromThePressToTheRelease)
{
    start();
    c().tools().setTool(TOOL_LINE, false);
    dragLine(100, 100, 160, 140);
    const GfxLineRecord line = lastPayload<GfxLineRecord>();
    EXPECT_TRUE(samePosition(line.start, 100, 100));
    EXPECT_TRUE(samePosition(line.end, 160, 140));
    EXPECT_EQ(line.bounds[2], 60);
    EXPECT_EQ(line.bounds[3], 40);
}

// Worked numbers for the drag from (100,100) to (160,140), so dx=60 and dy=40. Square: centre
// (130,120) and 60 by 40; with Shift the larger side, 60, is laid from the anchor, giving centre
// (130,130). Circle: centred on the anchor with twice each offset, 120 by 80; with Shift 120 by
// 120.
TEST_F(Tools, SquareAndCircleRectanglesWithAndWithoutShift)
{
    struct Case {
        int32_t tool;
        int32_t modifiers;
        float centreX, centreY, width, height;
    };
    // Dragged from (100, 100) to (160, 140).
    const Case cases[] = {
        {TOOL_SQUARE, 0, 130, 120, 60, 40},     // spans anchor to pointer
        {TOOL_SQUARE, SHIFT, 130, 130, 60, 60}, // the larger side, from the anchor
        {TOOL_CIRCLE, 0, 100, 100, 120, 80},    // centred on the anchor
        {TOOL_CIRCLE, SHIFT, 100, 100, 120, 120},
    };
    start();
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.tool << " modifiers " << test.modifiers);
        c().tools().setTool(test.tool, false);
        dragLine(100, 100, 160, 140, test.modifiers);
        EXPECT_TRUE(c().tools().state().transform.active) << "the shape stays open after the release";
        click(500, 500);  // a press elsewhere ends it
        EXPECT_FALSE(c().tools().state().transform.active);
        EXPECT_FALSE(elementOpen());
        const GfxShapeRecord shape = lastPayload<GfxShapeRecord>();
        EXPECT_EQ(shape.centreX, test.centreX);
        EXPECT_EQ(shape.centreY, test.centreY);
        EXPECT_EQ(shape.width, test.width);
        EXPECT_EQ(shape.height, test.height);
    }
    EXPECT_EQ(strokeCount(), 4) << "the ending press starts no new shape";
}

// The first square is ended by a click, which leaves the tools idle and draws nothing. The next
// drag draws a second square, and the tool switch ends it, so exactly two rectangles exist.
TEST_F(Tools, ThePressThatEndsAShapeStartsNothingAndTheNextOneDrawsAgain)
{
    start();
    c().tools().setTool(TOOL_SQUARE, false);
    dragLine(100, 100, 160, 140);
    click(500, 500);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
    dragLine(200, 200, 260, 260);
    c().tools().setTool(TOOL_BRUSH, false);  // the tool switch ends the second one
    EXPECT_EQ(elementTypes(), (std::vector<int32_t>{GFX_RECORD_RECTANGLE, GFX_RECORD_RECTANGLE}));
}

// Shift makes the marquee a square of the larger offset on the pointer's side. Moving from
// (100,100) to (130,80) gives dx 30 and dy -20, so the marquee is 30 by -30. On release it is
// stored with a positive size: y=100-30=70 and height 30.
TEST_F(Tools, MarqueeWithShiftIsASquareOnThePointersSideAndArrowsMoveIt)
{
    start();
    c().tools().setTool(TOOL_MARQUEE, false);
    window_.seconds += 1;
    down(100, 100);
    move(130, 80, SHIFT);
    EXPECT_EQ(c().tools().state().marquee.width, 30);
    EXPECT_EQ(c().tools().state().marquee.height, -30);
    up(130, 80, SHIFT);
    const Marquee m = c().tools().state().marquee;
    EXPECT_TRUE(m.shown);
    EXPECT_EQ(m.x, 100);
    EXPECT_EQ(m.y, 70);
    EXPECT_EQ(m.width, 30);
    EXPECT_EQ(m.height, 30);
    EXPECT_EQ(strokeCount(), 0);

    // Even in the pan tool the arrows move the shown marquee, not the canvas.
    const std::vector<float> view = viewMatrix();
    c().tools().setTool(TOOL_PAN_CANVAS, false);
    // Left moves x from 100 to 99, and Up moves y from 70 to 71. The view matrix must stay exactly
    // as it was.
    special(WINDOW_KEY_LEFT);
    special(WINDOW_KEY_UP);
    EXPECT_EQ(c().tools().state().marquee.x, 99);
    EXPECT_EQ(c().tools().state().marquee.y, 71);
    EXPECT_EQ(viewMatrix(), view);
}

// With layer 0 hidden, each listed tool turns a whole drag into exactly one warning, stays idle,
// draws nothing and leaves the document clean. The canvas pan tool still moves the view.
TEST_F(Tools, HiddenLayerRefusesDrawingWithTheWarningButNotTheCanvasTools)
{
    start();
    GfxLayerAttributes hidden;
    hidden.flags = GFX_LAYER_VISIBLE;
    hidden.visible = 0;
    gfxSetLayerAttributes(sketch(), 0, &hidden);
    for (int32_t tool : {TOOL_BRUSH, TOOL_LINE, TOOL_POLYGON, TOOL_CIRCLE, TOOL_PAN_LAYER}) {
        c().tools().setTool(tool, false);
        window_.messages.clear();
        dragLine(100, 100, 150, 150);
        ASSERT_EQ(window_.messages.size(), 1u) << "tool " << tool;
        EXPECT_EQ(window_.messages[0].text,
                  "The requested operation cannot be performed in the selected layer because it is not visible");
        EXPECT_EQ(window_.messages[0].caption, "Warning");
        EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
    }
    EXPECT_EQ(strokeCount(), 0);
    EXPECT_TRUE(c().isClean());
    window_.messages.clear();
    c().tools().setTool(TOOL_PAN_CANVAS, false);
    dragLine(100, 100, 150, 150);
    EXPECT_TRUE(window_.messages.empty());
    // Element 12 of the view matrix follows the drag's horizontal 50 pixels.
    EXPECT_EQ(viewMatrix()[12], 50);
}

// interfacePointer is offered every pointer phase first, and a true return keeps that phase from
// the tool. Here every phase of the drag along x<50 is taken, and the drag at x=100 reaches the
// brush.
TEST_F(Tools, APressTheInterfaceTakesNeverReachesTheTool)
{
    start();
    std::vector<PointerPhase> offered;
    c().tools().interfacePointer = [&](PointerPhase phase, const GfxSample& sample) {
        offered.push_back(phase);
        return sample.x < 50;  // a panel along the left edge
    };
    dragLine(10, 100, 40, 100);
    EXPECT_EQ(strokeCount(), 0);
    EXPECT_EQ(offered, (std::vector<PointerPhase>{PointerPhase::Press, PointerPhase::Drag, PointerPhase::Drag,
                                                  PointerPhase::Release}));
    dragLine(100, 100, 140, 100);
    EXPECT_EQ(strokeCount(), 1);
}

TEST_F(Tools, EscapeAndEveryModelChangeFindNoElementLeftOpen)
{
    start();
    // A stroke in progress when Escape arrives is ended as drawn.
    window_.seconds += 1;
    down(100, 100);
    move(120, 110);
    // Escape ends the open stroke as drawn, so it is counted.
    key(KEY_ESCAPE);
    EXPECT_FALSE(elementOpen());
    EXPECT_EQ(strokeCount(), 1);
    up(130, 120);  // the late release finds nothing to do
    EXPECT_EQ(strokeCount(), 1);
    // Undo in the middle of a stroke ends it, then removes it.
    down(200, 200);
    move(220, 210);
    // Ctrl+Z in mid-stroke closes the second stroke and then undoes it, leaving the count at 1.
    key('z', CTRL);
    EXPECT_FALSE(elementOpen());
    EXPECT_EQ(strokeCount(), 1);
}

// ---------------------------------------------------------------------------------------
// Multi-line and polygon
// ---------------------------------------------------------------------------------------
TEST_F(Tools, MultiLineEndsAtTheDoubleClickedVertexWithoutTheRubberBand)
{
    // A multi-line closes only on a double click. A vertex near the first one is kept as an
    // ordinary vertex. The rubber-band point that follows the pointer between clicks is not kept
    // in the final record.
    start();
    c().tools().setTool(TOOL_MULTI_LINE, false);
    click(100, 100);
    // While placing vertices, passive motion adds a provisional end point, so one click already
    // shows two points.
    c().input().passiveMotion(150, 130);  // rubber band
    EXPECT_EQ(lastPoints().size(), 2u);
    click(200, 100);
    click(101, 101);  // near the first vertex: a multi-line does not close
    EXPECT_EQ(c().tools().interaction(), INTERACTION_PLACING_VERTICES);
    c().input().passiveMotion(300, 300);
    click(200, 200);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_PLACING_VERTICES);
    click(200, 200, 0.1);  // the second click of a double click
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
    EXPECT_FALSE(elementOpen());
    // Four placed vertices. The rubber band toward (300,300) was dropped.
    const std::vector<GfxSample> points = lastPoints();
    ASSERT_EQ(points.size(), 4u);
    EXPECT_TRUE(samePosition(points[0], 100, 100));
    EXPECT_TRUE(samePosition(points[1], 200, 100));
    EXPECT_TRUE(samePosition(points[2], 101, 101));
    EXPECT_TRUE(samePosition(points[3], 200, 200));
    EXPECT_EQ(elementTypes(), std::vector<int32_t>{GFX_RECORD_MULTI_LINE}) << "the rebuilt copies are gone";
    EXPECT_FALSE(c().isClean());
}

// The closing radius is max(5, penWidth / 2), compared as a squared distance. Pen 2 gives max(5,
// 1)=5, so 25. Pen 40 gives 20, so 400.
TEST_F(Tools, PolygonClosesOnAClickWithinMaxOf5PixelsAndHalfThePenWidth)
{
    struct Case {
        float penWidth;
        float clickX;  // on the x axis from the first vertex (100, 100)
        bool closes;
    };
    const Case cases[] = {
        {2, 104.5f, true},   // d² 20.25 < 25
        {2, 105.5f, false},  // d² 30.25
        {40, 119, true},     // d² 361 < 400
        {40, 121, false},    // d² 441
    };
    start();
    c().tools().setTool(TOOL_POLYGON, false);
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "width " << test.penWidth << " click " << test.clickX);
        GfxSketchAttributes width;
        width.flags = GFX_SKETCH_PEN_WIDTH;
        width.penWidth = test.penWidth;
        gfxSetSketchAttributes(sketch(), &width);
        click(100, 100);
        click(200, 100);
        click(200, 200);
        // Pushing the last press far into the past, and advancing the clock, keeps the test click
        // from being read as a double click. Only the distance rule can then close the polygon.
        c().tools().state().lastPressSeconds = -1e9;
        window_.seconds += 1;
        // Press and release go straight to the tools at (clickX, 100), with no drag in between.
        c().tools().press(0, false, GfxSample{test.clickX, 100, 1});
        c().tools().release(0, GfxSample{test.clickX, 100, 1});
        // Closing on the spot is the only case that leaves the tools idle at this point.
        EXPECT_EQ(c().tools().interaction() == INTERACTION_IDLE, test.closes);
        // In the case that did not close, this ends the polygon. In both cases the point list then
        // ends at the first vertex.
        c().tools().finishInteraction();
        const std::vector<GfxSample> points = lastPoints();
        // Closed on the spot: the three vertices and the first again. Not closed: the
        // click is a fourth vertex, and ending closes after it.
        ASSERT_EQ(points.size(), test.closes ? 4u : 5u);
        EXPECT_TRUE(samePosition(points.back(), 100, 100));
    }
}

// Escape ends a multi-line with only its placed vertices. The rubber band toward (300,300) is not
// added.
TEST_F(Tools, EscapeEndsAMultiLineAsPlaced)
{
    start();
    c().tools().setTool(TOOL_MULTI_LINE, false);
    click(100, 100);
    click(200, 100);
    c().input().passiveMotion(300, 300);
    key(KEY_ESCAPE);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
    EXPECT_EQ(lastPoints().size(), 2u);
}

// ---------------------------------------------------------------------------------------
// Tool switch and temporary tools
// ---------------------------------------------------------------------------------------
TEST_F(Tools, SpaceAndItsModifiersHoldATemporaryToolOfTheCurrentFamily)
{
    // Space holds a temporary tool of the same family as the current one. No modifier gives pan,
    // Shift gives rotate and Ctrl gives zoom. Canvas tools, and the marquee, map to the canvas
    // family; layer tools map to the layer family.
    struct Case {
        int32_t tool;
        int32_t modifiers;
        int32_t temporary;
    };
    const Case cases[] = {
        {TOOL_BRUSH, 0, TOOL_PAN_CANVAS},
        {TOOL_BRUSH, SHIFT, TOOL_ROTATE_CANVAS},
        {TOOL_BRUSH, CTRL, TOOL_ZOOM_CANVAS},
        {TOOL_ZOOM_LAYER, 0, TOOL_PAN_LAYER},  // layer zoom: Space gives layer pan
        {TOOL_PAN_LAYER, SHIFT, TOOL_ROTATE_LAYER},
        {TOOL_MARQUEE, CTRL, TOOL_ZOOM_CANVAS},
    };
    start();
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << test.tool << " modifiers " << test.modifiers);
        c().tools().setTool(test.tool, false);
        key(' ', test.modifiers);
        EXPECT_EQ(c().tools().tool(), test.temporary);
        // While Space is held, the window is asked to ignore key repeat. The second press then
        // checks that a repeat changes nothing.
        EXPECT_TRUE(window_.keyRepeatIgnored);
        key(' ', test.modifiers);  // a repeat changes nothing
        EXPECT_EQ(c().tools().tool(), test.temporary);
        keyRelease(' ', test.modifiers);
        EXPECT_EQ(c().tools().tool(), test.tool);
        EXPECT_FALSE(window_.keyRepeatIgnored);
        // After the release the held-key state is back to none and the tool is the one chosen
        // before.
        EXPECT_EQ(c().tools().state().temporaryKey, TemporaryKey::None);
    }
}

// Modifiers pressed while Space is held switch the temporary tool, and releasing them returns to
// pan. Once Space is up they do nothing.
TEST_F(Tools, ShiftAndCtrlWhileSpaceIsHeldSwitchTheTemporaryToolAndBack)
{
    start();
    c().tools().setTool(TOOL_LINE, false);
    key(' ');
    EXPECT_EQ(c().tools().tool(), TOOL_PAN_CANVAS);
    special(WINDOW_KEY_SHIFT);
    EXPECT_EQ(c().tools().tool(), TOOL_ROTATE_CANVAS);
    specialRelease(WINDOW_KEY_SHIFT);
    EXPECT_EQ(c().tools().tool(), TOOL_PAN_CANVAS);
    special(WINDOW_KEY_CTRL);
    EXPECT_EQ(c().tools().tool(), TOOL_ZOOM_CANVAS);
    specialRelease(WINDOW_KEY_CTRL);
    EXPECT_EQ(c().tools().tool(), TOOL_PAN_CANVAS);
    keyRelease(' ');
    EXPECT_EQ(c().tools().tool(), TOOL_LINE);
    // Without Space held the modifier keys leave the tool alone.
    special(WINDOW_KEY_SHIFT);
    special(WINDOW_KEY_CTRL);
    EXPECT_EQ(c().tools().tool(), TOOL_LINE);
}

// Releasing Space in mid-gesture ends the pan where it is, restores the brush, and goes idle.
TEST_F(Tools, ReleasingSpaceEndsTheTemporaryGestureWhereItWas)
{
    start();
    key(' ');
    window_.seconds += 1;
    down(100, 100);
    move(140, 130);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_GESTURE);
    keyRelease(' ');
    EXPECT_EQ(c().tools().tool(), TOOL_BRUSH);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
    // The view moved by the drag so far: 140-100=40 and 130-100=30.
    EXPECT_EQ(viewMatrix()[12], 40);
    EXPECT_EQ(viewMatrix()[13], 30);
    up(200, 200);  // the late release changes nothing
    EXPECT_EQ(viewMatrix()[12], 40);
    EXPECT_EQ(strokeCount(), 0);
}

// Alt holds the colour picker with its cursor. Entering the window with Alt already down does the
// same, and leaving with it held returns to the previous tool.
TEST_F(Tools, AltHoldsTheColourPickerAlsoWhenThePointerEntersWithIt)
{
    start();
    c().tools().setTool(TOOL_CIRCLE, false);
    special(WINDOW_KEY_ALT);
    EXPECT_EQ(c().tools().tool(), TOOL_COLOUR_PICKER);
    EXPECT_EQ(window_.cursor, CursorKind::ColourPicker);
    specialRelease(WINDOW_KEY_ALT);
    EXPECT_EQ(c().tools().tool(), TOOL_CIRCLE);

    c().input().pointerEntry(false, 0);
    EXPECT_FALSE(c().windowState().pointerInside);
    c().input().pointerEntry(true, ALT);
    EXPECT_TRUE(c().windowState().pointerInside);
    EXPECT_EQ(c().tools().tool(), TOOL_COLOUR_PICKER);
    c().input().pointerEntry(false, ALT);
    EXPECT_EQ(c().tools().tool(), TOOL_CIRCLE);
}

// Single keys select tools. 'h' keeps the current family, so from layer rotate it gives layer pan.
TEST_F(Tools, ToolKeysAndTheShapeCycle)
{
    start();
    struct Step {
        char key;
        int32_t tool;
    };
    const Step steps[] = {{'i', TOOL_COLOUR_PICKER}, {'h', TOOL_PAN_CANVAS}, {'z', TOOL_ZOOM_CANVAS},
                          {'r', TOOL_ROTATE_CANVAS}, {'b', TOOL_BRUSH}};
    for (const Step& step : steps) {
        key(step.key);
        EXPECT_EQ(c().tools().tool(), step.tool) << step.key;
    }
    c().tools().setTool(TOOL_ROTATE_LAYER, false);
    key('h');
    EXPECT_EQ(c().tools().tool(), TOOL_PAN_LAYER) << "the layer family stays";

    c().tools().setTool(TOOL_BRUSH, false);
    // The shape command starts at the line from a non-shape tool, then cycles line, multi-line,
    // polygon, square, circle and wraps to line.
    command("hotkeyShape");
    EXPECT_EQ(c().tools().tool(), TOOL_LINE) << "the line at first";
    const int32_t cycle[] = {TOOL_MULTI_LINE, TOOL_POLYGON, TOOL_SQUARE, TOOL_CIRCLE, TOOL_LINE, TOOL_MULTI_LINE};
    for (int32_t next : cycle) {
        command("hotkeyShape");
        EXPECT_EQ(c().tools().tool(), next);
    }
    // Leaving for the marquee and coming back resumes the shape tool used last.
    command("hotkeyMarquee");
    command("hotkeyShape");
    EXPECT_EQ(c().tools().tool(), TOOL_MULTI_LINE) << "the shape tool used last";
}

// ---------------------------------------------------------------------------------------
// Pens
// ---------------------------------------------------------------------------------------
TEST_F(Tools, PenAndEraserKeysSwitchPresetAndEraseMode)
{
    // The default pen is 40 wide at 0.2 opacity. 'e' switches to the brush tool with the eraser
    // preset, 12 wide, and erase mode on. 'b' returns to the pen's 40.
    start();
    GfxSketchAttributes a = attributes(GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_ERASE_MODE | GFX_SKETCH_PEN_OPACITY);
    EXPECT_EQ(a.penWidth, 40);  // the default pen, docked brush 2
    EXPECT_FLOAT_EQ(a.penOpacity, 0.2f);
    EXPECT_EQ(a.eraseMode, 0);
    c().tools().setTool(TOOL_PAN_CANVAS, false);
    key('e');
    a = attributes(GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_ERASE_MODE);
    EXPECT_EQ(c().tools().tool(), TOOL_BRUSH);
    EXPECT_EQ(a.eraseMode, 1);
    EXPECT_EQ(a.penWidth, 12);  // docked eraser 3
    EXPECT_TRUE(c().tools().state().eraserInUse);
    EXPECT_TRUE(c().tools().state().eraserChosen);
    key('b');
    a = attributes(GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_ERASE_MODE);
    EXPECT_EQ(a.eraseMode, 0);
    EXPECT_EQ(a.penWidth, 40);
    EXPECT_FALSE(c().tools().state().eraserInUse);
}

// Turning the stylus to its eraser end switches to the brush in erase mode without marking the
// eraser as chosen, so the tip end restores the pen. After 'e', the tip end no longer turns
// erasing off.
TEST_F(Tools, TheStylusEraserEndErasesUntilTheTipReturnsUnlessTheUserChoseTheEraser)
{
    start();
    c().tools().setTool(TOOL_LINE, false);
    c().tools().stylusEndChanged(true);
    EXPECT_EQ(attributes(GFX_SKETCH_ERASE_MODE).eraseMode, 1);
    EXPECT_EQ(c().tools().tool(), TOOL_BRUSH);
    EXPECT_FALSE(c().tools().state().eraserChosen);
    c().tools().stylusEndChanged(false);
    EXPECT_EQ(attributes(GFX_SKETCH_ERASE_MODE).eraseMode, 0);

    key('e');  // the user's own choice survives the tip
    c().tools().stylusEndChanged(true);
    c().tools().stylusEndChanged(false);
    EXPECT_EQ(attributes(GFX_SKETCH_ERASE_MODE).eraseMode, 1);
}

// ']' and 'c' add 1 to the active preset's width, and '[' and 'x' take 1 away: 40 goes to 41, 42,
// 41, 40.
TEST_F(Tools, WidthKeysStepThePresetWithinItsRange)
{
    start();
    const struct {
        char key;
        float width;
    } steps[] = {{']', 41}, {'c', 42}, {'[', 41}, {'x', 40}};
    for (const auto& step : steps) {
        key(step.key);
        EXPECT_EQ(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, step.width) << step.key;
    }
    BrushPresetLibrary& presets = BrushPresetLibrary::instance();
    const int32_t pen = c().tools().state().penPresetId;
    const int32_t eraser = c().tools().state().eraserPresetId;
    // 127.5+1+1 is clamped to 128. Below, 1-1-1 is clamped to 0.
    presets.setWidth(pen, 127.5f);
    key(']');
    key(']');
    EXPECT_EQ(presets.find(pen)->width, 128);
    presets.setWidth(pen, 1);
    key('[');
    key('[');
    EXPECT_EQ(presets.find(pen)->width, 0);
    // While erasing, the keys change only the eraser preset: 12+1=13. The pen stays at 0.
    key('e');
    key(']');
    EXPECT_EQ(presets.find(eraser)->width, 13) << "the eraser's own width while erasing";
    EXPECT_EQ(presets.find(pen)->width, 0);
}

// A digit key sets opacity in tenths, with '0' meaning 1.0. The increase command at 1.0 leaves the
// value there but still marks the document changed. From '2' (0.2), the two decrease commands end
// at 0.1, the floor, and the preset stores the same value.
TEST_F(Tools, OpacityDigitsAndSteps)
{
    start();
    key('3');
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_OPACITY).penOpacity, 0.3f);
    key('0');
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_OPACITY).penOpacity, 1.0f) << "0 is full opacity";
    c().markClean();
    command("hotkeyIncreasePenOpacity");
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_OPACITY).penOpacity, 1.0f);
    EXPECT_FALSE(c().isClean());
    key('2');
    command("hotkeyDecreasePenOpacityAlt");
    command("hotkeyDecreasePenOpacity");
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_OPACITY).penOpacity, 0.1f) << "never below 0.1";
    EXPECT_FLOAT_EQ(BrushPresetLibrary::instance().find(c().tools().state().penPresetId)->opacity, 0.1f);
}

// 'o' makes the pen width follow zoom: 40×2.5=100, and 40×4=160 clamped to 128. 'f' turns scaling
// off, resets the factor to 1 and restores the preset's 40. Dropping the factor of 4 marks the
// document changed.
TEST_F(Tools, PenScalingOffRestoresThePresetWidth)
{
    start();
    key('o');
    EXPECT_TRUE(c().tools().penScalesWithZoom());
    c().tools().applyPenScale(2.5f);
    EXPECT_EQ(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 100);
    c().tools().applyPenScale(4.0f);
    EXPECT_EQ(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 128) << "clamped to 128";
    c().markClean();
    key('f');
    EXPECT_FALSE(c().tools().penScalesWithZoom());
    EXPECT_EQ(c().tools().penScaleFactor(), 1.0f);
    EXPECT_EQ(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 40);
    EXPECT_FALSE(c().isClean()) << "a factor other than 1 was dropped";
}

// A new document keeps the pen preset's width, 41, but goes back to the pen with erase off,
// opacity 0.2 and width scale 1. It also hides the marquee and leaves the tools idle.
TEST_F(Tools, ANewDocumentStartsWithThePenAndNoSelection)
{
    start();
    key(']');  // the pen preset is 41 wide now
    c().tools().setTool(TOOL_MARQUEE, false);
    dragLine(100, 100, 200, 200);
    ASSERT_TRUE(c().tools().state().marquee.shown);
    key('e');
    // The queued answer is used by the save prompt that the changed document raises.
    window_.messageAnswers.push_back(MessageAnswer::No);  // "Save changes?"
    c().files().newDocument();
    const GfxSketchAttributes a =
        attributes(GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_ERASE_MODE | GFX_SKETCH_WIDTH_SCALE | GFX_SKETCH_PEN_OPACITY);
    EXPECT_EQ(a.eraseMode, 0);
    EXPECT_EQ(a.penWidth, 41);
    EXPECT_FLOAT_EQ(a.penOpacity, 0.2f);
    EXPECT_EQ(a.widthScale, 1.0f);
    EXPECT_FALSE(c().tools().state().marquee.shown);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
}

// ---------------------------------------------------------------------------------------
// Colour picking
// ---------------------------------------------------------------------------------------
// The picker reads the canvas as it renders, whatever the framebuffer held before
// (the window's buffers between frames hold the interface, or nothing defined).
using RenderedTools = RenderedToolTest;

// Two 30-wide, fully opaque lines: green at y=400 and magenta at y=200. Picks are taken on the
// green line, on the white paper between the lines, and on magenta for the paper colour. The paper
// pick also sets the paper tint.
TEST_F(RenderedTools, PickerTakesTheCanvasColourUnderThePointerForPenOrPaper)
{
    startRendering();
    // Two opaque marker lines, green and magenta, on the white paper.
    const struct {
        uint8_t colour[3];
        float y;
    } lines[] = {{{10, 200, 30}, 400}, {{255, 0, 255}, 200}};
    for (const auto& line : lines) {
        GfxSketchAttributes pen;
        pen.flags = GFX_SKETCH_PEN_TYPE | GFX_SKETCH_PEN_COLOUR | GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_PEN_OPACITY |
                    GFX_SKETCH_PEN_OPACITY_SENSITIVITY | GFX_SKETCH_PEN_WIDTH_SENSITIVITY;
        pen.penType = 0;
        std::copy(line.colour, line.colour + 3, pen.penColour);
        pen.penWidth = 30;
        pen.penOpacity = 1;
        pen.penOpacitySensitivity = 0;
        pen.penWidthSensitivity = 0;
        gfxSetSketchAttributes(sketch(), &pen);
        c().tools().setTool(TOOL_LINE, false);
        dragLine(100, line.y, 700, line.y);
    }
    GfxSketchAttributes grey;
    grey.flags = GFX_SKETCH_PEN_COLOUR;
    std::fill(grey.penColour, grey.penColour + 3, uint8_t{128});
    gfxSetSketchAttributes(sketch(), &grey);
    c().markClean();

    // What the framebuffer held before the pick is never what is picked.
    target_->bind();
    glClearColor(1, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    c().tools().setTool(TOOL_COLOUR_PICKER, false);
    const struct {
        float x, y;
        bool paper;
        uint8_t expected[3];
    } picks[] = {
        {400, 400, false, {10, 200, 30}},    // on the green line
        {400, 300, false, {255, 255, 255}},  // the white paper
        {400, 200, true, {255, 0, 255}},     // magenta, for the paper
    };
    for (const auto& pick : picks) {
        SCOPED_TRACE(testing::Message() << "pick at " << pick.x << ", " << pick.y);
        c().interfaceState().paperColourTarget = pick.paper;
        glClear(GL_COLOR_BUFFER_BIT);
        click(pick.x, pick.y);
        EXPECT_EQ(c().tools().interaction(), INTERACTION_PICKING);
        const GfxSketchAttributes a = attributes(pick.paper ? GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TINT
                                                            : GFX_SKETCH_PEN_COLOUR);
        const uint8_t* picked = pick.paper ? a.paperColour : a.penColour;
        EXPECT_EQ(int{picked[0]}, int{pick.expected[0]});
        EXPECT_EQ(int{picked[1]}, int{pick.expected[1]});
        EXPECT_EQ(int{picked[2]}, int{pick.expected[2]});
        if (pick.paper) {
            EXPECT_EQ(a.paperTint, 1);
        }
    }
    // The paper pick leaves the pen alone, so the pen keeps the white taken at y=300.
    EXPECT_EQ(attributes(GFX_SKETCH_PEN_COLOUR).penColour[0], 255) << "the pen keeps the white picked before";
    EXPECT_FALSE(c().isClean());
    EXPECT_TRUE(c().interfaceState().colourPicked);

    // The magenta paper colour's green channel, 0, must survive a click outside the canvas.
    click(900, 700);  // outside the canvas: nothing is read
    EXPECT_EQ(attributes(GFX_SKETCH_PAPER_COLOUR).paperColour[1], 0);
    // After the picks, the pack alignment is expected back at 4, the GL default.
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

// ---------------------------------------------------------------------------------------
// Cursors
// ---------------------------------------------------------------------------------------
TEST_F(Tools, EveryToolHasItsCursor)
{
    start();
    // Indexed by tool id. The brush and the five shape tools show the brush outline.
    const CursorKind expected[TOOL_COUNT] = {
        CursorKind::Arrow,        CursorKind::BrushOutline, CursorKind::BrushOutline, CursorKind::BrushOutline,
        CursorKind::BrushOutline, CursorKind::BrushOutline, CursorKind::BrushOutline, CursorKind::ColourPicker,
        CursorKind::Zoom,         CursorKind::Move,         CursorKind::Rotate,       CursorKind::Zoom,
        CursorKind::Move,         CursorKind::Rotate,       CursorKind::Arrow,        CursorKind::Arrow,
    };
    for (int32_t tool = 0; tool < TOOL_COUNT; ++tool) {
        c().tools().setTool(tool, false);
        EXPECT_EQ(window_.cursor, expected[tool]) << "tool " << tool;
        EXPECT_EQ(c().tools().cursor(), expected[tool]);
    }
    c().tools().setTool(TOOL_LINE, false);
    // The toggle hides the cursor, and a second toggle brings back the current tool's cursor.
    command("hotkeyToggleCursor");
    EXPECT_EQ(window_.cursor, CursorKind::Invisible);
    command("hotkeyToggleCursor");
    EXPECT_EQ(window_.cursor, CursorKind::BrushOutline);
    // A message box shows the arrow and gives the tool's cursor back.
    showMessage(&c(), "text", "Warning", MessageKind::Warning);
    EXPECT_EQ(window_.messages.back().cursorWhileShown, CursorKind::Arrow);
    EXPECT_EQ(window_.cursor, CursorKind::BrushOutline);
}

// Example for diameter 10, so r=5. Pixel (4,0) has diff 1: grey (1/0.6×0.5+0.5)×255≈340, clamped
// to 255, and alpha (1.6-1)×255=153. Pixel (5,0) has diff 0: grey 127, alpha 1.6×255 clamped to
// 255. Side is 2×int(d/2+2.6)+3 and hot is (side-1)/2: d=10 gives 17 and 8, d=0 gives 7 and 3.
TEST(BrushOutline, RingPixelsForSeveralDiameters)
{
    struct Pixel {
        int dx, dy;  // from the centre, y upwards
        int grey, alpha;
    };
    struct Case {
        float diameter;
        int side, hot;
        std::vector<Pixel> pixels;
    };
    // grey = (diff / 0.6 x 0.5 + 0.5) x 255, alpha = (1.6 - |diff|) x 255, both clamped,
    // with diff = r - distance from the centre.
    const Case cases[] = {
        {10, 17, 8, {{5, 0, 127, 255}, {0, 5, 127, 255}, {4, 0, 255, 153}, {6, 0, 0, 153}, {0, 0, 255, 0},
                     {8, 8, 0, 0}, {3, 4, 127, 255}}},
        {40, 47, 23, {{20, 0, 127, 255}, {-20, 0, 127, 255}, {0, -21, 0, 153}, {0, 0, 255, 0}}},
        {3, 11, 5, {{0, 0, 255, 25}, {1, 0, 233, 255}, {2, 0, 21, 255}, {3, 0, 0, 25}, {4, 0, 0, 0}}},
        {0, 7, 3, {{0, 0, 127, 255}, {1, 0, 0, 153}, {2, 2, 0, 0}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.diameter);
        const CursorImage image = brushOutlineImage(test.diameter);
        ASSERT_EQ(image.side, test.side);
        EXPECT_EQ(image.hotX, test.hot);
        EXPECT_EQ(image.hotY, test.hot);
        ASSERT_EQ(image.rgba.size(), static_cast<size_t>(test.side * test.side * 4));
        for (const Pixel& p : test.pixels) {
            // dy counts upwards while rows run downwards, so the row is hot-dy. The byte offset is
            // (row×side+column)×4.
            const size_t row = static_cast<size_t>(test.hot - p.dy);
            const size_t column = static_cast<size_t>(test.hot + p.dx);
            const uint8_t* rgba = &image.rgba[(row * test.side + column) * 4];
            EXPECT_NEAR(rgba[0], p.grey, 1) << p.dx << "," << p.dy;
            EXPECT_EQ(rgba[0], rgba[1]);
            EXPECT_EQ(rgba[0], rgba[2]);
            EXPECT_NEAR(rgba[3], p.alpha, 1) << p.dx << "," << p.dy;
        }
    }
}

// Each width change builds one new outline picture with side 2×int(diameter/2+2.6)+3. Width 40
// gives 47, 41 gives 49, and 41×0.5=20.5 gives 2×int(12.85)+3=27.
TEST_F(Tools, TheOutlineFollowsWidthScaleAndTheWideMarker)
{
    start();
    ASSERT_FALSE(window_.brushOutlines.empty());
    EXPECT_EQ(window_.brushOutlines.back().side, 47);  // width 40
    const size_t built = window_.brushOutlines.size();
    key(']');
    EXPECT_EQ(window_.brushOutlines.back().side, 49);  // 41
    key('[');
    key('[');
    key(']');
    EXPECT_EQ(window_.brushOutlines.size(), built + 4) << "one picture per change";
    GfxSketchAttributes scale;
    scale.flags = GFX_SKETCH_WIDTH_SCALE;
    scale.widthScale = 0.5f;
    gfxSetSketchAttributes(sketch(), &scale);
    key(']');  // 41 x 0.5
    EXPECT_EQ(window_.brushOutlines.back().side, 2 * static_cast<int>(20.5f / 2 + 2.6f) + 3);
    scale.widthScale = 1;
    gfxSetSketchAttributes(sketch(), &scale);

    // A wide marker (index 13: width 10) shows three times as wide, unless it is the eraser.
    ASSERT_EQ(BrushPresetLibrary::instance().find(0x0D00)->penType, PEN_TYPE_WIDE_MARKER);
    // The wide marker's width 10 is drawn as 30, so 2×int(15+2.6)+3=37. The eraser preset at the
    // same index keeps its real 10, so 2×int(5+2.6)+3=17.
    c().tools().selectPreset(0x0D00);  // brush presets, index 13
    EXPECT_EQ(window_.brushOutlines.back().side, 2 * static_cast<int>(15 + 2.6f) + 3);
    c().tools().selectPreset(0x0D01);  // eraser presets, index 13
    EXPECT_EQ(window_.brushOutlines.back().side, 2 * static_cast<int>(5 + 2.6f) + 3);

    // Tools without the outline leave the picture alone.
    c().tools().setTool(TOOL_PAN_CANVAS, false);
    const size_t now = window_.brushOutlines.size();
    // The eraser preset's width changes while the pan tool is active. Selecting the preset
    // switches to the brush tool and builds exactly one picture.
    BrushPresetLibrary::instance().setWidth(0x0D01, 60);
    c().tools().selectPreset(0x0D01);  // selects the brush tool: rebuilt for it
    EXPECT_EQ(window_.brushOutlines.size(), now + 1);
}

}  // namespace
