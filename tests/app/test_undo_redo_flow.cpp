// Undo and Redo as the user reaches them: the first-layer rule, vertices of a
// multi-line being placed, an image going with its layer, the layers panel's notices
// and the developer commands.
#include "ToolTestSupport.h"

namespace {

using UndoRedoFlow = ToolTest;

// A 2 x 2 picture placed on the current layer, as an image placement ends.
void placeImage(GfxSketch* sketch)
{
    static const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GfxElementInput input;
    input.kind = GFX_ELEMENT_IMAGE;
    input.imageEncoding = GFX_IMAGE_RAW_RGBA;
    input.imageData = pixels;
    input.imageLength = sizeof pixels;
    input.imageWidth = 2;
    input.imageHeight = 2;
    input.rect[0] = 400;
    input.rect[1] = 300;
    input.rect[2] = input.rect[3] = 100;
    gfxBeginElement(sketch, &input);
    ASSERT_EQ(gfxGetLastError(gfxGetSketchSystem(sketch)), GFX_OK);
    gfxEndElement(sketch, &input);
    ASSERT_EQ(gfxGetLastError(gfxGetSketchSystem(sketch)), GFX_OK);
}

void addLayer(GfxSketch* sketch)
{
    gfxAddLayer(sketch, nullptr);
    ASSERT_EQ(gfxGetLastError(gfxGetSketchSystem(sketch)), GFX_OK);
}

TEST_F(UndoRedoFlow, TheFirstLayerIsNeverUndone)
{
    // Ctrl+Z and then Shift+F1 both run on a fresh sketch whose only undo entry is its first
    // layer, so neither may remove it and the sketch must stay clean.
    start();
    key('z', CTRL);
    special(WINDOW_KEY_F1, SHIFT);  // undo all
    const GfxSketchAttributes a = attributes(GFX_SKETCH_LAYER_COUNT | GFX_SKETCH_UNDO_KIND);
    EXPECT_EQ(a.layerCount, 1);
    EXPECT_EQ(a.undoKind, 8);
    EXPECT_TRUE(c().isClean()) << "nothing happened";
}

TEST_F(UndoRedoFlow, StrokesGoAndComeBack)
{
    start();
    dragLine(100, 100, 200, 150);
    dragLine(100, 200, 200, 250);
    // Marking clean here lets the test see that the undo that follows makes the sketch dirty
    // again.
    c().markClean();
    key('z', CTRL);
    EXPECT_EQ(strokeCount(), 1);
    EXPECT_FALSE(c().isClean());
    // Redo arrives as the uppercase character with Ctrl and Shift held.
    key('Z', CTRL | SHIFT);
    EXPECT_EQ(strokeCount(), 2);
    // After the redo there are two strokes again: two undos remove them, and the third reaches the
    // first layer's entry and is refused.
    key('z', CTRL);
    key('z', CTRL);
    key('z', CTRL);  // only the first layer is left: nothing more
    EXPECT_EQ(strokeCount(), 0);
    EXPECT_EQ(attributes(GFX_SKETCH_LAYER_COUNT).layerCount, 1);
}

TEST_F(UndoRedoFlow, WhilePlacingVerticesUndoAndRedoHideAndShowTheLastOne)
{
    start();
    c().tools().setTool(TOOL_MULTI_LINE, false);
    click(100, 100);
    click(200, 100);
    click(200, 200);
    ASSERT_EQ(lastPoints().size(), 3u);
    // While vertices are being placed, undo hides the last vertex instead of undoing a record, and
    // the tool stays in the placing interaction.
    key('z', CTRL);
    EXPECT_EQ(lastPoints().size(), 2u);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_PLACING_VERTICES);
    key('z', CTRL | SHIFT);
    EXPECT_EQ(lastPoints().size(), 3u);
    key('z', CTRL | SHIFT);  // all shown already
    EXPECT_EQ(lastPoints().size(), 3u);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_PLACING_VERTICES);

    // Two more undos hide two more vertices, leaving one of the three shown.
    key('z', CTRL);
    key('z', CTRL);
    EXPECT_EQ(lastPoints().size(), 1u);
    // With one vertex left the whole element is ended as placed and undone.
    key('z', CTRL);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_IDLE);
    EXPECT_FALSE(elementOpen());
    EXPECT_TRUE(elementTypes().empty());
    // The redone record holds all three vertices, including the two that were hidden before the
    // element was ended.
    key('z', CTRL | SHIFT);
    ASSERT_EQ(elementTypes(), std::vector<int32_t>{GFX_RECORD_MULTI_LINE});
    EXPECT_EQ(lastPoints().size(), 3u);
}

TEST_F(UndoRedoFlow, AVertexPlacedAfterAnUndoReplacesTheHiddenOne)
{
    start();
    c().tools().setTool(TOOL_POLYGON, false);
    click(100, 100);
    click(200, 100);
    click(200, 200);
    // The undo hides the vertex at 200,200; the next click takes its place, so the polygon is
    // 100,100 / 200,100 / 100,300, and Escape closes it by repeating the first vertex.
    key('z', CTRL);
    click(100, 300);
    key(KEY_ESCAPE);
    const std::vector<GfxSample> points = lastPoints();
    ASSERT_EQ(points.size(), 4u);  // three vertices and the closing one
    EXPECT_TRUE(samePosition(points[1], 200, 100));
    EXPECT_TRUE(samePosition(points[2], 100, 300));
    EXPECT_TRUE(samePosition(points[3], 100, 100));
    key('z', CTRL | SHIFT);  // no longer placing: a plain redo, with nothing to redo
    // The polygon is still the only record, so that redo changed nothing.
    EXPECT_EQ(elementTypes().size(), 1u);
}

TEST_F(UndoRedoFlow, AnImageGoesAndComesBackWithTheLayerMadeForIt)
{
    start();
    // This stroke sits on the first layer, so once the image and its layer are undone the top
    // entry is this freehand record.
    dragLine(100, 100, 200, 200);
    addLayer(sketch());
    placeImage(sketch());
    ASSERT_EQ(attributes(GFX_SKETCH_LAYER_COUNT).layerCount, 2);
    // A single undo takes away both the image and the layer added just before it: the count drops
    // from 2 to 1, and the layers panel is notified of the layer entry.
    key('z', CTRL);
    GfxSketchAttributes a = attributes(GFX_SKETCH_LAYER_COUNT | GFX_SKETCH_UNDO_KIND);
    EXPECT_EQ(a.layerCount, 1);
    EXPECT_EQ(a.undoKind, GFX_RECORD_FREEHAND);
    EXPECT_EQ(c().interfaceState().layerHistoryKind, 8) << "the layers panel heard of the layer";
    EXPECT_TRUE(c().interfaceState().layersChanged);
    // Redo restores the layer and the image together, and the image record is again the top undo
    // entry.
    key('z', CTRL | SHIFT);
    a = attributes(GFX_SKETCH_LAYER_COUNT | GFX_SKETCH_UNDO_KIND);
    EXPECT_EQ(a.layerCount, 2);
    EXPECT_EQ(a.undoKind, GFX_RECORD_IMAGE);
    EXPECT_EQ(elementTypes(), std::vector<int32_t>{GFX_RECORD_IMAGE});
}

TEST_F(UndoRedoFlow, AnImageOnTheFirstLayerLeavesTheLayer)
{
    start();
    placeImage(sketch());
    // On the first layer only the image is undone; the layer stays, since the first layer is never
    // undone.
    key('z', CTRL);
    const GfxSketchAttributes a = attributes(GFX_SKETCH_LAYER_COUNT | GFX_SKETCH_UNDO_KIND);
    EXPECT_EQ(a.layerCount, 1);
    EXPECT_EQ(a.undoKind, 8);
    EXPECT_TRUE(elementTypes().empty());
}

TEST_F(UndoRedoFlow, UndoingOrRedoingAMergeRebuildsTheLayersPanel)
{
    start();
    addLayer(sketch());
    dragLine(100, 100, 200, 200);
    // Merging the added layer down leaves one layer, so undo gives back 2 and redo gives back 1.
    gfxMergeLayerDown(sketch());
    ASSERT_EQ(gfxGetLastError(c().engine()), GFX_OK);
    key('z', CTRL);
    EXPECT_TRUE(c().interfaceState().layersPanelRebuild);
    EXPECT_EQ(attributes(GFX_SKETCH_LAYER_COUNT).layerCount, 2);
    // Clearing the flag by hand shows that the redo sets it again, not just the earlier undo.
    c().interfaceState().layersPanelRebuild = false;
    key('z', CTRL | SHIFT);
    EXPECT_TRUE(c().interfaceState().layersPanelRebuild);
    EXPECT_EQ(attributes(GFX_SKETCH_LAYER_COUNT).layerCount, 1);
}

TEST_F(UndoRedoFlow, DeveloperCommandsUndoAllRedoAllAndRedoTen)
{
    start();
    // Each stroke i runs from y 10+20i to 20+20i, so the six strokes on a layer lie at separate
    // heights.
    for (int i = 0; i < 6; ++i) dragLine(100, 10.0f + 20 * i, 200, 20.0f + 20 * i);
    addLayer(sketch());
    for (int i = 0; i < 6; ++i) dragLine(300, 10.0f + 20 * i, 400, 20.0f + 20 * i);
    ASSERT_EQ(strokeCount(), 12);

    // Shift+F1 undoes everything down to the first layer, leaving no strokes.
    special(WINDOW_KEY_F1, SHIFT);
    GfxSketchAttributes a = attributes(GFX_SKETCH_LAYER_COUNT | GFX_SKETCH_UNDO_KIND | GFX_SKETCH_STATS);
    EXPECT_EQ(a.layerCount, 1);
    EXPECT_EQ(a.undoKind, 8);
    EXPECT_EQ(a.stats.strokeCount, 0);

    special(WINDOW_KEY_F3, SHIFT);  // ten entries: six strokes, the layer, three strokes
    a = attributes(GFX_SKETCH_LAYER_COUNT | GFX_SKETCH_STATS);
    EXPECT_EQ(a.layerCount, 2);
    EXPECT_EQ(a.stats.strokeCount, 9);

    // Shift with the key after F1 redoes all that is left: all twelve strokes return and the redo
    // kind becomes 0.
    special(WINDOW_KEY_F1 + 1, SHIFT);
    EXPECT_EQ(strokeCount(), 12);
    EXPECT_EQ(attributes(GFX_SKETCH_REDO_KIND).redoKind, 0);

    special(WINDOW_KEY_F1);  // without Shift: not a developer shortcut
    EXPECT_EQ(strokeCount(), 12);
}

}  // namespace
