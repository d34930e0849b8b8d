// The stroke and layer model: layer operations, records and lazy state records,
// the heap layout of points, elements of every kind, cells in the vertex buffer,
// gestures and the view.
#include "SketchFixture.h"
#include "EngineTestSupport.h"
#include "GlTestContext.h"
#include "GfxPenCells.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixture for the model tests: it builds a 200 by 100 sketch through SketchFixture, and its
// helpers read the current layer, read the current position, apply a set of sketch attributes and
// copy the history entry just below the cursor. Because newestEntry uses the cursor and not the
// count, it follows undo, and it needs at least one entry below the cursor.
class ModelTest : public SketchFixture {
protected:
    ModelTest() : SketchFixture(Options{.width = 200, .height = 100}) {}
    GfxLayer* current() { return gfxCurrentLayer(sketch); }
    int32_t currentPosition() { return sketch->attributes.currentLayer; }
    void setAttributes(const GfxSketchAttributes& in) { gfxSetSketchAttributes(sketch, &in); }
    GfxHistoryEntry newestEntry() { return *gfxHistoryAt(sketch, sketch->history.cursor - 1); }
};

// ----------------------------------------------------------------------------------
// Layer operations
// ----------------------------------------------------------------------------------
TEST_F(ModelTest, AddInsertsAboveTheCurrentLayerAndMakesItCurrent)
{
    // After this add there are layers in slots 0 and 1 and the new one is current. Selecting
    // position 0 and adding again shows that the new slot 2 goes just above the current layer, not
    // on top: the order becomes 0, 2, 1.
    gfxAddLayer(sketch, nullptr);  // slots 0, 1
    GfxSketchAttributes select;
    select.flags = GFX_SKETCH_CURRENT_LAYER;
    select.currentLayer = 0;
    setAttributes(select);
    // The old current layer is marked clean first so that the check below can show the add set it
    // back to REDRAW.
    gfxLayerAtPosition(sketch, 0)->renderState = GFX_RENDER_CLEAN;
    GfxLayerAttributes named;
    // Only the fields named in flags are applied, so both the name and the visibility have to be
    // flagged.
    named.flags = GFX_LAYER_NAME | GFX_LAYER_VISIBLE;
    std::strcpy(named.name, "Inked");
    named.visible = 0;
    gfxAddLayer(sketch, &named);
    EXPECT_EQ(error(), GFX_OK);
    EXPECT_EQ(orderSlots(sketch), (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(currentPosition(), 1);
    EXPECT_STREQ(current()->name, "Inked");
    EXPECT_EQ(current()->visible, 0);
    EXPECT_EQ(current()->refCount, 1);
    EXPECT_EQ(gfxLayerAtPosition(sketch, 0)->renderState, GFX_RENDER_REDRAW);  // the old current layer
    // The entry names the new slot, 2, and its value is the position it took, 1.
    const GfxHistoryEntry entry = newestEntry();
    EXPECT_EQ(entry.kind, GFX_HISTORY_LAYER_ADDED);
    EXPECT_EQ(entry.slot, 2);
    EXPECT_EQ(entry.value, 1);
}

TEST_F(ModelTest, TheLayerOrderGrowsPastItsFirstCapacity)
{
    // Each add goes above the current layer, which is always the top here, so the order stays the
    // identity 0 .. 200. The test only shows that 201 layers end with a capacity of 256.
    for (int i = 0; i < 200; ++i) gfxAddLayer(sketch, nullptr);
    EXPECT_EQ(error(), GFX_OK);
    EXPECT_EQ(sketch->layerCount, 201);
    EXPECT_EQ(sketch->layerOrderCapacity, 256);
    for (int32_t p = 0; p < 201; ++p) EXPECT_EQ(sketch->layerOrder[p], p);
}

TEST_F(ModelTest, DeletingTheOnlyLayerLeavesNoneAndTheNextGoesToTheBottom)
{
    // Deleting the only layer drops its refCount to 0 and leaves no current position (-1). The
    // layer stays in the slot table, so a second delete finds nothing current and fails, and the
    // next add takes the new slot 1 at position 0.
    GfxLayer* only = current();
    gfxDeleteLayer(sketch);
    EXPECT_EQ(error(), GFX_OK);
    EXPECT_EQ(sketch->layerCount, 0);
    EXPECT_EQ(currentPosition(), -1);
    EXPECT_EQ(only->refCount, 0);
    EXPECT_EQ(gfxGetLayerBySlot(sketch, 0), only);  // kept in the table for undo
    gfxDeleteLayer(sketch);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    gfxAddLayer(sketch, nullptr);
    EXPECT_EQ(currentPosition(), 0);
    EXPECT_EQ(orderSlots(sketch), (std::vector<int32_t>{1}));
}

TEST_F(ModelTest, DeleteMakesTheLayerBelowCurrent)
{
    gfxAddLayer(sketch, nullptr);
    gfxAddLayer(sketch, nullptr);  // order 0 1 2, current 2
    // The cases run one after another on the same sketch. Deleting at position 1 removes slot 1
    // and makes the layer below, position 0, current. Deleting at position 0 has no layer below,
    // so position 0 stays current and now holds slot 2.
    struct {
        int32_t select;
        std::vector<int32_t> order;
        int32_t current;
    } cases[] = {{1, {0, 2}, 0}, {0, {2}, 0}};
    for (const auto& c : cases) {
        GfxSketchAttributes select;
        select.flags = GFX_SKETCH_CURRENT_LAYER;
        select.currentLayer = c.select;
        setAttributes(select);
        gfxDeleteLayer(sketch);
        EXPECT_EQ(orderSlots(sketch), c.order);
        EXPECT_EQ(currentPosition(), c.current);
    }
}

TEST_F(ModelTest, MoveClampsToTheTopAndRefusesNegativeTargets)
{
    gfxAddLayer(sketch, nullptr);
    gfxAddLayer(sketch, nullptr);
    GfxSketchAttributes select;
    select.flags = GFX_SKETCH_CURRENT_LAYER;
    select.currentLayer = 0;
    setAttributes(select);
    // A target past the top is clamped to the last position, 2, so slot 0 moves from the bottom to
    // the top and stays current there.
    gfxMoveLayer(sketch, 99);
    EXPECT_EQ(error(), GFX_OK);
    EXPECT_EQ(orderSlots(sketch), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(currentPosition(), 2);
    EXPECT_EQ(newestEntry().kind, GFX_HISTORY_LAYER_MOVED);
    EXPECT_EQ(newestEntry().value, 0);
    // The count is taken after the valid move so the next two calls can be shown to add no
    // entries: the negative target is refused, and moving to position 2, where the layer already
    // is, records no step.
    const int32_t entries = sketch->history.count;
    gfxMoveLayer(sketch, -1);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    gfxMoveLayer(sketch, 2);  // where it is: no step
    EXPECT_EQ(sketch->history.count, entries);
    // A current position of -1 means no layer is selected. Unlike delete or clear, a move with
    // nothing selected returns GFX_OK and changes nothing.
    select.currentLayer = -1;
    setAttributes(select);
    gfxMoveLayer(sketch, 0);  // no current layer: nothing
    EXPECT_EQ(error(), GFX_OK);
    EXPECT_EQ(orderSlots(sketch), (std::vector<int32_t>{1, 2, 0}));
}

TEST_F(ModelTest, MergeKeepsTheUpperLayerWholeInARecord)
{
    ASSERT_EQ(drawStrokeAt(sketch, 10, 10), GFX_OK);
    GfxLayer* lower = current();
    gfxAddLayer(sketch, nullptr);
    GfxLayer* upper = current();
    ASSERT_EQ(drawStrokeAt(sketch, 30, 30), GFX_OK);
    GfxLayerAttributes opacity;
    opacity.flags = GFX_LAYER_OPACITY;
    opacity.opacity = 0.25f;
    // gfxSetLayerAttributes takes a position: 0 is the lower layer (opacity 0.25) and 1 the upper
    // (0.5).
    gfxSetLayerAttributes(sketch, 0, &opacity);
    opacity.opacity = 0.5f;
    gfxSetLayerAttributes(sketch, 1, &opacity);
    gfxMergeLayerDown(sketch);
    ASSERT_EQ(error(), GFX_OK);
    EXPECT_EQ(sketch->layerCount, 1);
    EXPECT_EQ(currentPosition(), 0);
    // The upper layer leaves the order but is not released. The merge record keeps its slot and
    // both opacities, and the lower layer's opacity is reset to 1 with a full redraw.
    EXPECT_EQ(upper->refCount, 1);  // now held by the record
    EXPECT_FLOAT_EQ(lower->opacity, 1.0f);
    EXPECT_EQ(lower->renderState, GFX_RENDER_REDRAW_ALL);
    ASSERT_EQ(liveTypes(lower).back(), GFX_RECORD_LAYER_MERGED);
    const GfxMergeRecord merge = gfxReadPayload<GfxMergeRecord>(lower, *gfxRecordAt(lower, lower->records.count - 1));
    EXPECT_EQ(merge.mergedSlot, upper->slot);
    EXPECT_FLOAT_EQ(merge.mergedOpacity, 0.5f);
    EXPECT_FLOAT_EQ(merge.lowerOpacity, 0.25f);
    // The history entry's kind is compared with a record type constant, so here a merge's history
    // kind and its record type are the same number.
    EXPECT_EQ(newestEntry().kind, GFX_RECORD_LAYER_MERGED);

    // After the merge the only layer sits at position 0. With no layer below it, a merge returns
    // GFX_OK and writes no new entry.
    gfxMergeLayerDown(sketch);  // at position 0: nothing
    EXPECT_EQ(error(), GFX_OK);
    EXPECT_EQ(newestEntry().kind, GFX_RECORD_LAYER_MERGED);
    GfxSketchAttributes stats;
    stats.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(sketch, &stats);
    // Both strokes count, including the one that came from the merged upper layer.
    EXPECT_EQ(stats.stats.strokeCount, 2);  // merged strokes count
}

TEST_F(ModelTest, MergeWritesAFrameOnTheLowerLayerWhenItHasNone)
{
    // Two empty layers are merged. The lower layer had no records, so a FRAME record is written
    // before the merge record.
    gfxAddLayer(sketch, nullptr);
    gfxMergeLayerDown(sketch);
    GfxLayer* lower = current();
    EXPECT_EQ(liveTypes(lower), (std::vector<int32_t>{GFX_RECORD_FRAME, GFX_RECORD_LAYER_MERGED}));
}

TEST_F(ModelTest, ClearLayerMovesTheStartAndResetsTheTransform)
{
    drawStrokeAt(sketch, 10, 10);
    drawStrokeAt(sketch, 20, 20);
    GfxLayer* layer = current();
    layer->matrix = gfxMatrixTranslate(5, 5);
    layer->scale = 2;
    // The flags are set to 1 so the clear can be seen to reset them. eraseStateWritten goes to -1
    // rather than 0, as the checks below show.
    layer->penStateWritten = layer->colourStateWritten = layer->frameWritten = 1;
    gfxClearLayer(sketch);
    ASSERT_EQ(error(), GFX_OK);
    // Clearing deletes no records. It appends a clear record and moves baseIndex past it, so every
    // earlier record falls before the start. The clear record at baseIndex - 1 keeps the old base
    // (0), the old translation (m[12] = 5) and the old scale (2), and undo restores them.
    EXPECT_EQ(layer->baseIndex, layer->records.count);
    EXPECT_TRUE(liveTypes(layer).empty());
    EXPECT_TRUE(gfxMatrixIsIdentity(layer->matrix, 0));
    EXPECT_FLOAT_EQ(layer->scale, 1);
    EXPECT_EQ(layer->penStateWritten + layer->colourStateWritten + layer->frameWritten, 0);
    EXPECT_EQ(layer->eraseStateWritten, -1);
    EXPECT_EQ(layer->renderState, GFX_RENDER_REDRAW_ALL);
    const GfxClearRecord clear = gfxReadPayload<GfxClearRecord>(layer, *gfxRecordAt(layer, layer->baseIndex - 1));
    EXPECT_EQ(clear.previousBaseIndex, 0);
    EXPECT_FLOAT_EQ(clear.previousMatrix.m[12], 5);
    EXPECT_FLOAT_EQ(clear.previousScale, 2);

    gfxUndo(sketch);  // nothing was released: every element is back
    EXPECT_EQ(liveElements(layer).size(), 2u);
    EXPECT_EQ(layer->baseIndex, 0);
    EXPECT_FLOAT_EQ(layer->matrix.m[12], 5);
}

TEST_F(ModelTest, ClearCanvasIsOneHistoryEntryAndARecordOnEveryLayer)
{
    drawStrokeAt(sketch, 10, 10);
    gfxAddLayer(sketch, nullptr);
    drawStrokeAt(sketch, 20, 20);
    const int32_t entries = sketch->history.count;
    // One canvas clear adds exactly one history entry, yet each layer gets its own CANVAS_CLEARED
    // record just before its new baseIndex. A single undo brings back the one stroke on each
    // layer.
    gfxClearCanvas(sketch);
    ASSERT_EQ(error(), GFX_OK);
    EXPECT_EQ(sketch->history.count, entries + 1);
    EXPECT_EQ(newestEntry().kind, GFX_HISTORY_CANVAS_CLEARED);
    for (int32_t p = 0; p < 2; ++p) {
        const GfxLayer* layer = gfxLayerAtPosition(sketch, p);
        EXPECT_TRUE(liveElements(layer).empty());
        EXPECT_EQ(gfxRecordAt(layer, layer->baseIndex - 1)->type, GFX_RECORD_CANVAS_CLEARED);
    }
    gfxUndo(sketch);
    for (int32_t p = 0; p < 2; ++p) EXPECT_EQ(liveElements(gfxLayerAtPosition(sketch, p)).size(), 1u);
}

TEST_F(ModelTest, LayersBySlot)
{
    gfxAddLayer(sketch, nullptr);
    EXPECT_EQ(gfxGetLayerBySlot(sketch, 1), current());
    EXPECT_EQ(error(), GFX_OK);
    // Two layers give valid slots 0 and 1. Any slot outside that range returns null and sets
    // GFX_ERR_INVALID.
    for (int32_t bad : {-1, 2, 1000}) {
        EXPECT_EQ(gfxGetLayerBySlot(sketch, bad), nullptr);
        EXPECT_EQ(error(), GFX_ERR_INVALID);
    }
}

TEST_F(ModelTest, OperationsNeedingACurrentLayerReportSix)
{
    GfxSketchAttributes select;
    select.flags = GFX_SKETCH_CURRENT_LAYER;
    select.currentLayer = -1;
    // With no current layer, each operation that needs one fails with GFX_ERR_INVALID.
    // gfxCopyRegion also returns 0, and a stroke returns the error directly.
    setAttributes(select);
    gfxClearLayer(sketch);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    gfxDeleteLayer(sketch);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    EXPECT_EQ(drawStrokeAt(sketch, 1, 1), GFX_ERR_INVALID);
    EXPECT_EQ(gfxCopyRegion(sketch, 0, 0, 10, 10), 0);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    GfxGesture gesture;
    gfxBeginLayerGesture(sketch, &gesture);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
}

// ----------------------------------------------------------------------------------
// Records, state records and the heap
// ----------------------------------------------------------------------------------
TEST_F(ModelTest, StateRecordsAreWrittenLazilyBeforeElements)
{
    GfxLayer* layer = current();
    drawStrokeAt(sketch, 10, 10);
    // The first stroke writes four state records and then the element. The table below shows which
    // change writes which: a width or opacity change writes 52, a colour change 53 and an erase
    // mode change 54. A paper colour change writes no state record.
    EXPECT_EQ(liveTypes(layer), (std::vector<int32_t>{51, 52, 53, 54, 1}));
    drawStrokeAt(sketch, 10, 20);
    // Nothing changed, so the second stroke appends one record: 5 becomes 6.
    EXPECT_EQ(liveTypes(layer).size(), 6u);  // no view or pen change: the element alone

    struct {
        int32_t flags;
        std::vector<int32_t> written;
    } cases[] = {{GFX_SKETCH_PEN_WIDTH, {52, 1}},
                 {GFX_SKETCH_PEN_COLOUR, {53, 1}},
                 {GFX_SKETCH_ERASE_MODE, {54, 1}},
                 {GFX_SKETCH_PAPER_COLOUR, {1}},
                 {GFX_SKETCH_PEN_OPACITY | GFX_SKETCH_PEN_COLOUR, {52, 53, 1}}};
    GfxSketchAttributes in;
    in.penWidth = 5;
    in.penColour[0] = 9;
    in.eraseMode = 1;
    in.penOpacity = 0.5f;
    // The cases run in order on one layer, and in holds every value all along; each case differs
    // only in its flags. The records appended by one stroke are compared with what the case
    // expects, and the flags are printed in hex on failure.
    for (const auto& c : cases) {
        in.flags = c.flags;
        setAttributes(in);
        const int32_t before = layer->records.count;
        drawStrokeAt(sketch, 10, 30);
        std::vector<int32_t> written;
        for (int32_t i = before; i < layer->records.count; ++i) written.push_back(gfxRecordAt(layer, i)->type);
        EXPECT_EQ(written, c.written) << std::hex << c.flags;
    }
    // Setting the same erase mode again writes nothing.
    in.flags = GFX_SKETCH_ERASE_MODE;
    // The erase mode is already 1 from the third case, so flagging it again with the same value
    // writes only the element record.
    setAttributes(in);
    const int32_t before = layer->records.count;
    drawStrokeAt(sketch, 10, 40);
    EXPECT_EQ(layer->records.count, before + 1);
    // State records never enter the history.
    for (int32_t i = 0; i < sketch->history.count; ++i) EXPECT_LT(gfxHistoryAt(sketch, i)->kind, 51);
}

TEST_F(ModelTest, ANewFrameFollowsAZoomAndNothingElse)
{
    GfxLayer* bottom = current();
    drawStrokeAt(sketch, 10, 10);
    gfxAddLayer(sketch, nullptr);
    GfxLayer* top = current();
    drawStrokeAt(sketch, 10, 10);
    const int32_t bottomCount = bottom->records.count;

    GfxGesture zoom;
    zoom.kind = GFX_GESTURE_ZOOM;
    zoom.centreX = 50;
    zoom.centreY = 50;
    zoom.scaleX = 2;
    // A zoom by 2 about (50, 50) is begun and ended at once, which doubles viewScale.
    gfxBeginViewGesture(sketch, &zoom);
    gfxEndViewGesture(sketch, &zoom);
    ASSERT_EQ(error(), GFX_OK);
    EXPECT_FLOAT_EQ(sketch->viewScale, 2);

    const int32_t before = top->records.count;
    drawStrokeAt(sketch, 10, 10);
    EXPECT_EQ(gfxRecordAt(top, before)->type, GFX_RECORD_FRAME);
    EXPECT_EQ(gfxRecordAt(top, before + 1)->type, GFX_RECORD_FREEHAND);
    const GfxFrameRecord frame = gfxReadPayload<GfxFrameRecord>(top, *gfxRecordAt(top, before));
    // The frame record written before the next element on the current (top) layer carries a width
    // factor of 0.5, the reciprocal of the zoom. Its matrix cancels the view and layer transforms:
    // the product is the identity within 1e-5, so the stroke lands where it was drawn.
    EXPECT_FLOAT_EQ(frame.widthFactor, 0.5f);
    // view x layer x frame maps the element back to where it was drawn.
    const GfxMatrix full = gfxMatrixMultiply(sketch->view, gfxMatrixMultiply(top->matrix, frame.matrix));
    EXPECT_TRUE(gfxMatrixIsIdentity(full, 1e-5f));

    const int32_t after = top->records.count;
    drawStrokeAt(sketch, 10, 10);
    // A second stroke with no view change between them adds only its element.
    EXPECT_EQ(top->records.count, after + 1);  // no view change: no frame
    // The bottom layer received nothing. Its frameWritten flag was cleared by the zoom, so a frame
    // waits for its next element.
    EXPECT_EQ(bottom->records.count, bottomCount);
    EXPECT_EQ(bottom->frameWritten, 0);  // the bottom layer's next element gets one too
}

TEST_F(ModelTest, AThousandPointStrokeContinuesInTheNextHeapChunk)
{
    std::vector<GfxSample> points;
    // There are 1000 samples with x from 0 to 999 and y = i mod 7, which runs from 0 to 6. That is
    // why the header's width is 999 and its height 6.
    for (int i = 0; i < 1000; ++i) points.push_back({static_cast<float>(i), static_cast<float>(i % 7), 0.001f * i});
    ASSERT_EQ(drawElement(sketch, GFX_ELEMENT_MULTI_LINE, points), GFX_OK);
    const GfxLayer* layer = current();
    const int32_t index = liveElements(layer).back();
    const GfxRecordEntry entry = *gfxRecordAt(layer, index);
    // The record begins in chunk 0, but 12 bytes per point for 1000 points plus a 28-byte header
    // pass the 10000-byte chunk, so the heap writer ends in a later chunk.
    EXPECT_EQ(entry.chunk, 0);
    EXPECT_GE(layer->heap.write.chunk, 1);  // 28 + 12000 bytes cannot fit in one chunk
    const std::vector<GfxSample> read = pointsOf(layer, index);
    ASSERT_EQ(read.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(read[i].x, points[i].x) << i;
        EXPECT_EQ(read[i].y, points[i].y) << i;
        EXPECT_EQ(read[i].pressure, points[i].pressure) << i;
    }
    const GfxPointListRecord header = gfxReadPayload<GfxPointListRecord>(layer, entry);
    EXPECT_FLOAT_EQ(header.bounds[2], 999);
    EXPECT_FLOAT_EQ(header.bounds[3], 6);
    // The last point of the first chunk ends within it; the next starts at offset 0.
    const GfxHeapPosition split = gfxPointPosition(entry, (10000 - gfxFirstPointPosition(entry).offset) / 12);
    // Points never straddle chunks. The division by 12 finds the first point that cannot fit
    // wholly in the first chunk. For example, a first point at offset 101 gives (10000 - 101) / 12
    // = 824; point 824 would start at 101 + 824 * 12 = 9989 with only 11 bytes left, so it starts
    // at offset 0 of the next chunk.
    EXPECT_EQ(split.chunk, entry.chunk + 1);
    EXPECT_EQ(split.offset, 0);
}

TEST_F(ModelTest, APayloadLargerThanAChunkFailsAndChangesNothing)
{
    drawStrokeAt(sketch, 10, 10);
    GfxLayer* layer = current();
    // The mark records the record count and heap write position, so the checks can show that a
    // failed append leaves both untouched.
    const GfxLayerMark before = gfxLayerMarkNow(layer);
    const int32_t entries = sketch->history.count;
    std::vector<uint8_t> payload(10001, 0xAB);
    // A 10001-byte payload is one byte over the chunk size. It is refused with -1 and
    // GFX_ERR_FAILED before any record, heap byte or history entry is written, while exactly 10000
    // bytes is accepted.
    EXPECT_EQ(gfxAppendRecordWithHistory(layer, GFX_RECORD_REGION_CUT, payload.data(), 10001), -1);
    EXPECT_EQ(error(), GFX_ERR_FAILED);
    EXPECT_EQ(layer->records.count, before.recordCount);
    EXPECT_EQ(layer->heap.write.chunk, before.heap.chunk);
    EXPECT_EQ(layer->heap.write.offset, before.heap.offset);
    EXPECT_EQ(sketch->history.count, entries);
    EXPECT_NE(gfxAppendRecordWithHistory(layer, GFX_RECORD_REGION_CUT, payload.data(), 10000), -1);
}

TEST_F(ModelTest, AFullHistoryRollsTheRecordBack)
{
    GfxLayer* layer = current();
    drawStrokeAt(sketch, 10, 10);
    const GfxLayerMark before = gfxLayerMarkNow(layer);
    const int32_t limit = sketch->history.chunkLimit;
    // Setting the limit to the chunks already allocated and the count and cursor to full capacity
    // makes the history unable to take one more entry.
    sketch->history.chunkLimit = sketch->history.chunksAllocated;  // as if every chunk were used
    sketch->history.cursor = sketch->history.count = sketch->history.chunkLimit * sketch->history.elementsPerChunk;
    // The stroke fails because its entry cannot be stored. The layer's records and heap are rolled
    // back to the mark, and no element is left open.
    EXPECT_EQ(drawStrokeAt(sketch, 10, 10), GFX_ERR_FAILED);
    EXPECT_EQ(layer->records.count, before.recordCount);
    EXPECT_EQ(layer->heap.write.offset, before.heap.offset);
    EXPECT_EQ(sketch->elementOpen, 0);
    // The history limit and a small count are put back once the check is done.
    sketch->history.chunkLimit = limit;
    sketch->history.cursor = sketch->history.count = 4;
}

// ----------------------------------------------------------------------------------
// Elements
// ----------------------------------------------------------------------------------
TEST_F(ModelTest, ElementRecordsOfEveryKind)
{
    GfxLayer* layer = current();
    const float rect[4] = {50, 40, 30, 20};
    ASSERT_EQ(drawElement(sketch, GFX_ELEMENT_LINE, {{80, 10, 1}, {60, 30, 1}, {20, 50, 0.5f}}), GFX_OK);
    // The line keeps its first and last samples, (80, 10) and (20, 50); the middle sample plays no
    // part. Its box is normalised to x 20, y 10, width 80 - 20 = 60 and height 50 - 10 = 40, and
    // its end point is the last sample.
    const GfxLineRecord line = gfxReadPayload<GfxLineRecord>(layer, *gfxRecordAt(layer, liveElements(layer).back()));
    // Drawn right to left and downwards: normalised to a positive box.
    EXPECT_FLOAT_EQ(line.bounds[0], 20);
    EXPECT_FLOAT_EQ(line.bounds[1], 10);
    EXPECT_FLOAT_EQ(line.bounds[2], 60);
    EXPECT_FLOAT_EQ(line.bounds[3], 40);
    EXPECT_FLOAT_EQ(line.end.x, 20);
    EXPECT_GE(line.vertices.first, 0);

    // A three-point polygon is stored with four points: the first point is repeated at the end to
    // close it.
    ASSERT_EQ(drawElement(sketch, GFX_ELEMENT_POLYGON, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}), GFX_OK);
    const std::vector<GfxSample> polygon = pointsOf(layer, liveElements(layer).back());
    ASSERT_EQ(polygon.size(), 4u);
    EXPECT_EQ(polygon.back().x, 0);  // closed with its first point
    EXPECT_EQ(polygon.back().y, 0);

    // A multi-line keeps exactly its samples, with no closing point.
    ASSERT_EQ(drawElement(sketch, GFX_ELEMENT_MULTI_LINE, {{0, 0, 1}, {5, 5, 1}, {10, 0, 1}}), GFX_OK);
    EXPECT_EQ(pointsOf(layer, liveElements(layer).back()).size(), 3u);

    // Each shape is begun with rect {50, 40, 30, 20}, then extended with width 60 and angle 30,
    // then ended with rect[0] at 55. The record holds the last values passed, so centreX is 55,
    // the width 60 and the angle 30.
    for (int32_t kind : {GFX_ELEMENT_RECTANGLE, GFX_ELEMENT_ELLIPSE}) {
        GfxElementInput input;
        input.kind = kind;
        std::memcpy(input.rect, rect, sizeof rect);
        gfxBeginElement(sketch, &input);
        input.rect[2] = 60;  // resized while open
        input.angle = 30;
        gfxExtendElement(sketch, &input);
        input.rect[0] = 55;
        gfxEndElement(sketch, &input);
        ASSERT_EQ(error(), GFX_OK);
        const GfxShapeRecord shape =
            gfxReadPayload<GfxShapeRecord>(layer, *gfxRecordAt(layer, liveElements(layer).back()));
        EXPECT_FLOAT_EQ(shape.centreX, 55);
        EXPECT_FLOAT_EQ(shape.width, 60);
        EXPECT_FLOAT_EQ(shape.angle, 30);
        EXPECT_GT(shape.vertices.count, 0);
    }
    EXPECT_EQ(sketch->elementOpen, 0);
}

TEST_F(ModelTest, ATapIsAOnePointStroke)
{
    // A single sample still makes a complete element, with one stored point and its own cells.
    ASSERT_EQ(drawStroke(sketch, {{40, 40, 0.5f}}), GFX_OK);
    const GfxLayer* layer = current();
    const int32_t index = liveElements(layer).back();
    EXPECT_EQ(pointsOf(layer, index).size(), 1u);
    GfxVertexRange range;
    gfxElementVertexRange(layer, *gfxRecordAt(layer, index), &range);
    EXPECT_EQ(range.count, 4);  // one pencil stamp
}

TEST_F(ModelTest, FreehandPointsAreTheSmoothedCurveThroughTheKeptSamples)
{
    std::vector<GfxSample> points;
    // There are 41 samples with x from 10 to 130 in steps of 3. The stored points keep the exact
    // first x, and the last lies within 1e-3 of 130.
    for (int i = 0; i <= 40; ++i) points.push_back({10.0f + 3 * i, 50 + 20 * std::sin(i * 0.2f), 0.5f});
    ASSERT_EQ(drawStroke(sketch, points), GFX_OK);
    const GfxLayer* layer = current();
    const int32_t index = liveElements(layer).back();
    const std::vector<GfxSample> stored = pointsOf(layer, index);
    ASSERT_GT(stored.size(), 2u);
    EXPECT_FLOAT_EQ(stored.front().x, 10);
    EXPECT_NEAR(stored.back().x, 130, 1e-3);
    // The header's box and point count are taken from the smoothed points that were stored, not
    // from the raw samples, so they are compared with the min and max of what pointsOf returns.
    const GfxPointListRecord header = gfxReadPayload<GfxPointListRecord>(layer, *gfxRecordAt(layer, index));
    float minX = 1e9f, maxX = -1e9f;
    for (const GfxSample& p : stored) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
    }
    EXPECT_FLOAT_EQ(header.bounds[0], minX);
    EXPECT_FLOAT_EQ(header.bounds[2], maxX - minX);
    EXPECT_EQ(header.pointCount, static_cast<int32_t>(stored.size()));
}

TEST_F(ModelTest, BeginRefusesBadKindsAndMissingSamples)
{
    GfxElementInput input;
    // Kinds -1, 7 and 100 are all refused, as is a freehand element with no samples.
    for (int32_t kind : {-1, 7, 100}) {
        input.kind = kind;
        gfxBeginElement(sketch, &input);
        EXPECT_EQ(error(), GFX_ERR_INVALID) << kind;
    }
    input.kind = GFX_ELEMENT_FREEHAND;
    input.sampleCount = 0;
    gfxBeginElement(sketch, &input);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    // Nothing is written on refusal: the history keeps its single entry, and the layer has no
    // records at all, not even state records.
    EXPECT_EQ(sketch->history.count, 1);
    EXPECT_EQ(current()->records.count, 0);
}

TEST_F(ModelTest, AnOpenElementRefusesModelChangesWithEight)
{
    const GfxSample start{10, 10, 1};
    GfxElementInput input;
    input.sampleCount = 1;
    input.samples = &start;
    // The layer is set clean first so the end of the element can be seen to set NEW_RECORDS.
    current()->renderState = GFX_RENDER_CLEAN;
    gfxBeginElement(sketch, &input);
    ASSERT_EQ(error(), GFX_OK);
    // While the element is open, each call below that would change the model (adding a layer,
    // undo, a second begin, a view gesture) fails with GFX_ERR_ELEMENT_ACTIVE and adds no history
    // entry. Reading attributes still succeeds.
    const int32_t entries = sketch->history.count;
    gfxAddLayer(sketch, nullptr);
    EXPECT_EQ(error(), GFX_ERR_ELEMENT_ACTIVE);
    gfxUndo(sketch);
    EXPECT_EQ(error(), GFX_ERR_ELEMENT_ACTIVE);
    gfxBeginElement(sketch, &input);
    EXPECT_EQ(error(), GFX_ERR_ELEMENT_ACTIVE);
    GfxGesture gesture;
    gfxBeginViewGesture(sketch, &gesture);
    EXPECT_EQ(error(), GFX_ERR_ELEMENT_ACTIVE);
    EXPECT_EQ(sketch->history.count, entries);
    GfxSketchAttributes read;
    read.flags = GFX_SKETCH_LAYER_COUNT;
    gfxGetSketchAttributes(sketch, &read);
    EXPECT_EQ(error(), GFX_OK);
    gfxEndElement(sketch, &input);
    EXPECT_EQ(error(), GFX_OK);
    EXPECT_EQ(current()->heldBack, 1);
    EXPECT_EQ(current()->renderState, GFX_RENDER_NEW_RECORDS);
}

TEST_F(ModelTest, ExtendAndEndNeedAnOpenElementNamedByTheNewestEntry)
{
    const GfxSample sample{1, 1, 1};
    GfxElementInput input;
    input.sampleCount = 1;
    input.samples = &sample;
    // With no element open, extend and end are both refused with GFX_ERR_INVALID.
    gfxExtendElement(sketch, &input);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    gfxEndElement(sketch, &input);
    EXPECT_EQ(error(), GFX_ERR_INVALID);

    gfxBeginElement(sketch, &input);
    // The newest entry is overwritten so that it no longer names the open element. Extend then
    // reports GFX_ERR_INTERNAL and closes the element rather than leaving it open.
    gfxHistoryAt(sketch, sketch->history.cursor - 1)->kind = GFX_HISTORY_LAYER_ADDED;  // damaged
    gfxExtendElement(sketch, &input);
    EXPECT_EQ(error(), GFX_ERR_INTERNAL);
    EXPECT_EQ(sketch->elementOpen, 0);  // the element is closed
}

TEST_F(ModelTest, ImagesKeepTheirBytesAndGetATexture)
{
    // Raw RGBA at 2 by 2 pixels is 2 * 2 * 4 = 16 bytes, which matches imageLength.
    const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0};
    GfxElementInput input;
    input.kind = GFX_ELEMENT_IMAGE;
    input.rect[0] = 50;
    input.rect[1] = 50;
    input.rect[2] = 20;
    input.rect[3] = 20;
    input.imageEncoding = GFX_IMAGE_RAW_RGBA;
    input.imageLength = 16;
    input.imageWidth = 2;
    input.imageHeight = 2;
    input.imageData = pixels;
    gfxBeginElement(sketch, &input);
    ASSERT_EQ(error(), GFX_OK);
    input.angle = 15;
    gfxEndElement(sketch, &input);
    ASSERT_EQ(error(), GFX_OK);
    GfxLayer* layer = current();
    const GfxImageRecord image =
        gfxReadPayload<GfxImageRecord>(layer, *gfxRecordAt(layer, liveElements(layer).back()));
    // The record owns a copy of the bytes: its pointer differs from pixels, yet byte 5 still reads
    // 255. A texture of the image's width is created, the angle comes from the end call, and the
    // layer is set to REDRAW.
    EXPECT_EQ(image.encoding, GFX_IMAGE_RAW_RGBA);
    EXPECT_EQ(image.encodedLength, 16);
    ASSERT_NE(image.encodedBytes, nullptr);
    EXPECT_NE(image.encodedBytes, pixels);
    EXPECT_EQ(image.encodedBytes[5], 255);
    EXPECT_EQ(image.textureWidth, 2);
    EXPECT_NE(image.texture, 0u);
    EXPECT_FLOAT_EQ(image.angle, 15);
    EXPECT_EQ(layer->renderState, GFX_RENDER_REDRAW);

    // Each of these encodings is refused at begin, and no record is appended.
    for (int32_t encoding : {1, 3, 5, 9}) {
        input.imageEncoding = encoding;
        const int32_t count = layer->records.count;
        gfxBeginElement(sketch, &input);
        EXPECT_EQ(error(), GFX_ERR_INVALID) << encoding;
        EXPECT_EQ(layer->records.count, count);
    }
    const uint8_t garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    input.imageEncoding = GFX_IMAGE_PNG;
    input.imageData = garbage;
    input.imageLength = 8;
    // PNG is an accepted encoding, but bytes that do not decode fail with GFX_ERR_FAILED, and no
    // element is left open.
    gfxBeginElement(sketch, &input);
    EXPECT_EQ(error(), GFX_ERR_FAILED);
    EXPECT_EQ(sketch->elementOpen, 0);
}

// ----------------------------------------------------------------------------------
// Cells and vertex buffers
// ----------------------------------------------------------------------------------
TEST_F(ModelTest, CellsGoToTheLayerBufferOneElementAfterTheOther)
{
    GfxLayer* layer = current();
    drawStrokeAt(sketch, 10, 10);
    drawStrokeAt(sketch, 10, 30);
    const std::vector<int32_t> elements = liveElements(layer);
    GfxVertexRange first, second;
    gfxElementVertexRange(layer, *gfxRecordAt(layer, elements[0]), &first);
    gfxElementVertexRange(layer, *gfxRecordAt(layer, elements[1]), &second);
    // The cells of successive elements sit back to back in the layer's single buffer: the first
    // starts at 0 and the second at the first's count.
    EXPECT_EQ(first.first, 0);
    EXPECT_GT(first.count, 0);
    EXPECT_EQ(second.first, first.count);
    EXPECT_EQ(layer->verticesUsed, first.count + second.count);
    EXPECT_EQ(layer->verticesReserved, GFX_VERTEX_BUFFER_FIRST);
    // Each vertex is 20 bytes. The system total counts reserved bytes, and the stats report used
    // vertices times 20 as in use and reserved vertices times 20 as allocated.
    EXPECT_EQ(system->vertexBytes, GFX_VERTEX_BUFFER_FIRST * 20);
    GfxSketchAttributes stats;
    stats.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(sketch, &stats);
    EXPECT_EQ(stats.stats.gpuMemoryInUse, 20 * layer->verticesUsed);
    EXPECT_EQ(stats.stats.gpuMemoryAllocated, 20 * GFX_VERTEX_BUFFER_FIRST);
}

TEST_F(ModelTest, AGrownBufferKeepsItsContent)
{
    GfxLayer* layer = current();
    layer->vertexSizeHint = 8;  // a small first buffer, as a load may leave
    drawStrokeAt(sketch, 10, 10);
    // An 8-vertex hint is too small for one stroke, so the buffer is grown to exactly the vertices
    // used plus GFX_VERTEX_BUFFER_GROWTH.
    ASSERT_EQ(layer->verticesReserved, layer->verticesUsed + GFX_VERTEX_BUFFER_GROWTH);  // did not fit in 8
    const int32_t firstCount = layer->verticesUsed;
    std::vector<GfxVertex> before(static_cast<size_t>(firstCount));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(layer->vertexBuffer));
    // The first stroke's vertices are read back from the GPU before the buffer is forced to grow,
    // so they can be compared after the growth.
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, firstCount * 20, before.data());
    // Only one free vertex is left, and the system total is made to match, so the next stroke has
    // to grow the buffer. The total must then follow the new reservation at 20 bytes a vertex.
    layer->verticesReserved = layer->verticesUsed + 1;  // pretend it is nearly full
    system->vertexBytes = layer->verticesReserved * 20;
    drawStrokeAt(sketch, 10, 30);
    EXPECT_GT(layer->verticesReserved, layer->verticesUsed);
    EXPECT_EQ(system->vertexBytes, layer->verticesReserved * 20);
    std::vector<GfxVertex> after(static_cast<size_t>(firstCount));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(layer->vertexBuffer));
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, firstCount * 20, after.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The first firstCount vertices match byte for byte, so growing the buffer copied the old
    // cells across.
    EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(GfxVertex)), 0);
}

TEST_F(ModelTest, TheTotalVertexLimitLeavesTheElementWithoutCells)
{
    // Only 100 bytes are left under the total limit, too little for a stroke's cells.
    system->vertexBytes = static_cast<int32_t>(GFX_VERTEX_BYTES_LIMIT) - 100;  // other layers use it all
    EXPECT_EQ(drawStrokeAt(sketch, 10, 10), GFX_ERR_FAILED);
    GfxLayer* layer = current();
    const std::vector<int32_t> elements = liveElements(layer);
    // The stroke reports GFX_ERR_FAILED, but its element record is kept with an empty range (first
    // -1, count 0), and the element is closed.
    ASSERT_EQ(elements.size(), 1u);  // the element stays
    GfxVertexRange range;
    gfxElementVertexRange(layer, *gfxRecordAt(layer, elements[0]), &range);
    EXPECT_EQ(range.first, -1);
    EXPECT_EQ(range.count, 0);
    EXPECT_EQ(sketch->elementOpen, 0);
    // The system total is put back to 0 once the check is done.
    system->vertexBytes = 0;
}

TEST_F(ModelTest, AWidthScaleChangeRebuildsEveryCellAtTheNextRender)
{
    // The render needs a framebuffer to draw into.
    GlTestFramebuffer target(200, 100);
    GfxSketchAttributes marker;
    marker.flags = GFX_SKETCH_PEN_TYPE | GFX_SKETCH_PEN_WIDTH;
    marker.penType = 1;
    marker.penWidth = 4;
    setAttributes(marker);
    drawStrokeAt(sketch, 10, 10);
    gfxAddLayer(sketch, nullptr);
    drawStrokeAt(sketch, 10, 30);
    const int32_t before = gfxLayerAtPosition(sketch, 0)->verticesUsed;
    GfxSketchAttributes scale;
    scale.flags = GFX_SKETCH_WIDTH_SCALE;
    // Changing the width scale marks every cell for a rebuild, and the rebuild happens during
    // gfxRenderSketch, which clears the flag.
    scale.widthScale = 4;  // pencil stamps are spaced by the width: fewer of them
    setAttributes(scale);
    gfxRenderSketch(sketch);
    ASSERT_EQ(error(), GFX_OK);
    EXPECT_EQ(sketch->rebuildCells, 0);
    // Each layer holds one stroke, and after the rebuild that stroke's range starts at 0 and
    // covers every vertex used. So each buffer was refilled from the start rather than appended
    // to.
    for (int32_t p = 0; p < 2; ++p) {
        GfxLayer* layer = gfxLayerAtPosition(sketch, p);
        GfxVertexRange range;
        gfxElementVertexRange(layer, *gfxRecordAt(layer, liveElements(layer).back()), &range);
        EXPECT_EQ(range.first, 0);
        EXPECT_EQ(range.count, layer->verticesUsed);
    }
    EXPECT_LT(gfxLayerAtPosition(sketch, 0)->verticesUsed, before);
}

// ----------------------------------------------------------------------------------
// View and layer gestures
// ----------------------------------------------------------------------------------
TEST_F(ModelTest, ViewGestureScaleIsClamped)
{
    struct {
        int32_t kind;
        float scaleX, scaleY;
        float expectedScale;
    } cases[] = {{GFX_GESTURE_ZOOM, 1e6f, 1, 50000},
                 {GFX_GESTURE_ZOOM, 1e-12f, 1, 1e-9f},
                 {GFX_GESTURE_COMBINED, 3, 1, 3},
                 {GFX_GESTURE_PAN, 1e6f, 1, 1},
                 {GFX_GESTURE_SCALE, -1e7f, 2, 0.5f * (50000 + 2)}};
    for (const auto& c : cases) {
        gfxResetView(sketch);
        GfxGesture gesture;
        gesture.kind = c.kind;
        gesture.scaleX = c.scaleX;
        gesture.scaleY = c.scaleY;
        gfxBeginViewGesture(sketch, &gesture);
        gfxUpdateViewGesture(sketch, &gesture);
        gfxEndViewGesture(sketch, &gesture);
        ASSERT_EQ(error(), GFX_OK);
        EXPECT_NEAR(sketch->viewScale, c.expectedScale, c.expectedScale * 1e-5) << c.kind << " " << c.scaleX;
    }
    // The mirror keeps its sign.
    EXPECT_LT(sketch->view.m[0], 0);
}

TEST_F(ModelTest, ViewGestureComposesAboutItsCentre)
{
    GfxGesture rotate;
    rotate.kind = GFX_GESTURE_ROTATE;
    rotate.centreX = 100;
    rotate.centreY = 50;
    rotate.angle = 90;
    gfxBeginViewGesture(sketch, &rotate);
    // While a view gesture is open its kind is stored plus one, so 0 means none; ending the
    // gesture sets it back to 0.
    EXPECT_EQ(sketch->viewGesture.kind, GFX_GESTURE_ROTATE + 1);
    gfxEndViewGesture(sketch, &rotate);
    float x, y;
    // A rotation of 90 about (100, 50) takes the point 10 right of the centre, (110, 50), to (100,
    // 60).
    gfxMatrixTransformPoint(sketch->view, 110, 50, &x, &y);  // 10 right of the centre goes 10 up
    EXPECT_NEAR(x, 100, 1e-4);
    EXPECT_NEAR(y, 60, 1e-4);
    EXPECT_EQ(sketch->viewGesture.kind, 0);

    GfxGesture bad;
    bad.kind = 9;
    // Kind 9 is refused at begin. Ending when no gesture is open is refused, and so is ending an
    // open rotation with a kind-9 gesture.
    gfxBeginViewGesture(sketch, &bad);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    gfxEndViewGesture(sketch, &rotate);  // none open
    EXPECT_EQ(error(), GFX_ERR_INVALID);
    gfxBeginViewGesture(sketch, &rotate);
    gfxEndViewGesture(sketch, &bad);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
}

TEST_F(ModelTest, ResetViewGoesBackToIdentity)
{
    GfxGesture combined;
    combined.kind = GFX_GESTURE_COMBINED;
    combined.scaleX = 3;
    combined.translateX = 7;
    combined.angle = 20;
    gfxBeginViewGesture(sketch, &combined);
    gfxEndViewGesture(sketch, &combined);
    // The flag is set so the reset can be seen to clear it, so the next element writes a new
    // frame.
    current()->frameWritten = 1;
    gfxResetView(sketch);
    // The view, its inverse and the paper's texture matrix all return to the exact identity
    // (tolerance 0), and the scale to 1.
    EXPECT_TRUE(gfxMatrixIsIdentity(sketch->view, 0));
    EXPECT_TRUE(gfxMatrixIsIdentity(sketch->viewInverse, 0));
    EXPECT_TRUE(gfxMatrixIsIdentity(sketch->paper.textureMatrix, 0));
    EXPECT_FLOAT_EQ(sketch->viewScale, 1);
    EXPECT_EQ(current()->frameWritten, 0);
}

TEST_F(ModelTest, GestureFromMatrixRecoversTheSimilarity)
{
    GfxGesture source;
    source.kind = GFX_GESTURE_COMBINED;
    source.scaleX = 2.5f;
    source.angle = -35;
    source.translateX = 12;
    source.translateY = -4;
    // Scale 2.5, angle -35 and translation (12, -4) are turned into a matrix and read back. The
    // result is a combined gesture about the origin with the same parameters, and rebuilding its
    // matrix matches the first one elementwise within 1e-4.
    const GfxMatrix matrix = gfxGestureMatrix(source);
    GfxGesture out;
    gfxGestureFromMatrix(matrix.m, &out);
    EXPECT_EQ(out.kind, GFX_GESTURE_COMBINED);
    EXPECT_FLOAT_EQ(out.centreX, 0);
    EXPECT_NEAR(out.scaleX, 2.5f, 1e-5);
    EXPECT_NEAR(out.angle, -35, 1e-4);
    EXPECT_FLOAT_EQ(out.translateX, 12);
    EXPECT_FLOAT_EQ(out.translateY, -4);
    const GfxMatrix again = gfxGestureMatrix(out);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(again.m[i], matrix.m[i], 1e-4) << i;
}

TEST_F(ModelTest, LayerGestureIsOneRecordAndMovesTheLayer)
{
    drawStrokeAt(sketch, 10, 10);
    GfxLayer* layer = current();
    GfxGesture pan;
    pan.kind = GFX_GESTURE_PAN;
    pan.translateX = 30;
    gfxBeginLayerGesture(sketch, &pan);
    ASSERT_EQ(error(), GFX_OK);
    // While a layer gesture is open, model changes are refused with GFX_ERR_TRANSFORM_ACTIVE.
    gfxAddLayer(sketch, nullptr);
    EXPECT_EQ(error(), GFX_ERR_TRANSFORM_ACTIVE);
    gfxUpdateLayerGesture(sketch, &pan);
    gfxEndLayerGesture(sketch, &pan);
    ASSERT_EQ(error(), GFX_OK);
    // The whole gesture becomes one history entry of the LAYER_TRANSFORMED record kind. The
    // layer's x translation is 30, its frameWritten is cleared and it is set to a full redraw.
    EXPECT_EQ(newestEntry().kind, GFX_RECORD_LAYER_TRANSFORMED);
    EXPECT_FLOAT_EQ(layer->matrix.m[12], 30);
    EXPECT_EQ(layer->frameWritten, 0);
    EXPECT_EQ(layer->renderState, GFX_RENDER_REDRAW_ALL);
    GfxSketchAttributes stats;
    stats.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(sketch, &stats);
    // The stroke's left edge moves from 10 by the pan's 30, to about 40 within half a unit.
    EXPECT_NEAR(stats.stats.bounds[0], 40, 0.5f);  // the stroke started at 10

    GfxGesture shrink;
    shrink.kind = GFX_GESTURE_ZOOM;
    shrink.scaleX = -2;  // negative factors are not mirrors for layers
    gfxBeginLayerGesture(sketch, &shrink);
    gfxEndLayerGesture(sketch, &shrink);
    // After a zoom by -2 the layer's scale stays positive and its inverse stays finite.
    EXPECT_GT(layer->scale, 0);
    EXPECT_TRUE(std::isfinite(layer->inverse.m[0]));
}

TEST_F(ModelTest, NonUniformLayerScaleMirrorsTheLayerAndUndoRestoresIt)
{
    drawStrokeAt(sketch, 10, 10);  // x 10 .. 30
    GfxLayer* layer = current();
    GfxGesture flip;
    flip.kind = GFX_GESTURE_SCALE;
    flip.centreX = 100;
    flip.centreY = 50;
    flip.scaleX = -1;
    // The mirror about x = 100 maps x to 200 - x, so the stroke's 10 .. 30 becomes 170 .. 190. The
    // layer matrix gets m[0] = -1 and m[5] = 1, while the scale stays 1.
    gfxBeginLayerGesture(sketch, &flip);
    gfxUpdateLayerGesture(sketch, &flip);
    gfxEndLayerGesture(sketch, &flip);
    ASSERT_EQ(error(), GFX_OK);
    EXPECT_FLOAT_EQ(layer->matrix.m[0], -1);
    EXPECT_FLOAT_EQ(layer->matrix.m[5], 1);
    EXPECT_FLOAT_EQ(layer->scale, 1);
    GfxSketchAttributes stats;
    stats.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(sketch, &stats);
    const float right = stats.stats.bounds[0] + stats.stats.bounds[2];
    EXPECT_NEAR(right, 190, 2.5f);  // mirrored about x = 100: 170 .. 190 plus the pen
    EXPECT_GT(stats.stats.bounds[0], 160);

    // Undo restores the unmirrored matrix, and the left edge returns below 12.
    gfxUndo(sketch);
    ASSERT_EQ(error(), GFX_OK);
    EXPECT_FLOAT_EQ(layer->matrix.m[0], 1);
    gfxGetSketchAttributes(sketch, &stats);
    EXPECT_LT(stats.stats.bounds[0], 12);
}

// ----------------------------------------------------------------------------------
// Statistics
// ----------------------------------------------------------------------------------
TEST_F(ModelTest, StatsCountStrokesButNotImagesAndBoundTheDrawing)
{
    drawStrokeAt(sketch, 10, 10);
    const float rect[4] = {100, 50, 20, 10};
    // The rectangle is centred at (100, 50) with size 20 by 10, so it spans 90 .. 110 and 45 ..
    // 55.
    drawElement(sketch, GFX_ELEMENT_RECTANGLE, {}, rect);
    const uint8_t pixel[4] = {1, 2, 3, 255};
    GfxElementInput image;
    image.kind = GFX_ELEMENT_IMAGE;
    image.rect[0] = 150;
    image.rect[1] = 80;
    image.rect[2] = 10;
    image.rect[3] = 10;
    image.imageEncoding = GFX_IMAGE_RAW_RGBA;
    image.imageLength = 4;
    image.imageWidth = image.imageHeight = 1;
    image.imageData = pixel;
    // The image is centred at (150, 80) with size 10 by 10, so it spans 145 .. 155 and 75 .. 85.
    // It sets the right and bottom of the box but is not counted as a stroke.
    gfxBeginElement(sketch, &image);
    gfxEndElement(sketch, &image);
    GfxSketchAttributes stats;
    stats.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(sketch, &stats);
    // The stroke and the rectangle give a strokeCount of 2. The box runs from (10, 10) to (155,
    // 85), the far corner being the image's.
    EXPECT_EQ(stats.stats.strokeCount, 2);
    EXPECT_NEAR(stats.stats.bounds[0], 10, 0.5f);
    EXPECT_NEAR(stats.stats.bounds[1], 10, 0.5f);
    EXPECT_NEAR(stats.stats.bounds[0] + stats.stats.bounds[2], 155, 1e-3);
    EXPECT_NEAR(stats.stats.bounds[1] + stats.stats.bounds[3], 85, 1e-3);
    // The image lies outside the strokes' ink: it is an edge of the ink's box too.
    EXPECT_NEAR(stats.stats.inkBounds[0] + stats.stats.inkBounds[2], 155, 1e-3);
    // The image adds no pen reach, so the ink box's right and bottom stop exactly at its edges.
    EXPECT_NEAR(stats.stats.inkBounds[1] + stats.stats.inkBounds[3], 85, 1e-3);
}

TEST_F(ModelTest, InkBoundsHoldEachStrokeWithItsPensReach)
{
    struct Case {
        const char* name;
        int32_t penType;
        float penWidth;
        float widthScale;
        float zoom;   // of the view, about the origin, after drawing
        float reach;  // viewport pixels the ink reaches beyond the centre line
    };
    const float room = GFX_CELL_FILTER_ROOM;
    // The line from (50, 40) to (90, 60) has x 50 and width 40. A width-20 marker reaches 10 plus
    // the filter room. The pencil at 20 with scale 1.5 reaches 15 plus the room. Pen type 2 at
    // width 10 reaches four radii, 4 * 5 = 20, plus the room. A zoom of 2 after drawing doubles
    // both the line box and the reach, since bounds are reported in viewport pixels.
    const Case cases[] = {
        {"marker", 0, 20, 1, 1, 10 + room},
        {"pencil, pens scaled", 1, 20, 1.5f, 1, 15 + room},
        {"wide marker: the nib reaches four radii", 2, 10, 1, 1, 20 + room},
        {"zoomed in twice after drawing", 0, 20, 1, 2, 2 * (10 + room)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfxResetView(sketch);
        gfxClearCanvas(sketch);
        GfxSketchAttributes pen;
        pen.flags = GFX_SKETCH_PEN_TYPE | GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_WIDTH_SCALE;
        pen.penType = c.penType;
        pen.penWidth = c.penWidth;
        pen.widthScale = c.widthScale;
        setAttributes(pen);
        ASSERT_EQ(drawElement(sketch, GFX_ELEMENT_LINE, {{50, 40, 1}, {90, 60, 1}}), GFX_OK);
        if (c.zoom != 1) {
            GfxGesture zoom;
            zoom.kind = GFX_GESTURE_ZOOM;
            zoom.scaleX = c.zoom;
            gfxBeginViewGesture(sketch, &zoom);
            gfxEndViewGesture(sketch, &zoom);
        }
        GfxSketchAttributes stats;
        stats.flags = GFX_SKETCH_STATS;
        gfxGetSketchAttributes(sketch, &stats);
        const float* line = stats.stats.bounds;
        const float* ink = stats.stats.inkBounds;
        EXPECT_NEAR(line[0], 50 * c.zoom, 1e-3);
        EXPECT_NEAR(line[2], 40 * c.zoom, 1e-3);
        // The ink box is the line box grown by the reach on every side: the origin moves back by
        // reach, and the size grows by twice it.
        EXPECT_NEAR(ink[0], line[0] - c.reach, 1e-3);
        EXPECT_NEAR(ink[1], line[1] - c.reach, 1e-3);
        EXPECT_NEAR(ink[2], line[2] + 2 * c.reach, 1e-3);
        EXPECT_NEAR(ink[3], line[3] + 2 * c.reach, 1e-3);
    }
    // A pen change after a stroke leaves that stroke's ink as it was drawn.
    gfxResetView(sketch);
    gfxClearCanvas(sketch);
    GfxSketchAttributes pen;
    pen.flags = GFX_SKETCH_PEN_TYPE | GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_WIDTH_SCALE;
    pen.penType = 0;
    pen.penWidth = 40;
    pen.widthScale = 1;
    setAttributes(pen);
    // The first line uses width 40 (reach 20) and the second width 4 (reach 2). Each keeps the pen
    // it was drawn with: the left edge is 50 - 20 - room, and the right is 190 + 2 + room.
    ASSERT_EQ(drawElement(sketch, GFX_ELEMENT_LINE, {{50, 40, 1}, {90, 40, 1}}), GFX_OK);
    pen.flags = GFX_SKETCH_PEN_WIDTH;
    pen.penWidth = 4;
    setAttributes(pen);
    ASSERT_EQ(drawElement(sketch, GFX_ELEMENT_LINE, {{150, 40, 1}, {190, 40, 1}}), GFX_OK);
    GfxSketchAttributes stats;
    stats.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(sketch, &stats);
    EXPECT_NEAR(stats.stats.inkBounds[0], 50 - 20 - room, 1e-3);
    EXPECT_NEAR(stats.stats.inkBounds[0] + stats.stats.inkBounds[2], 190 + 2 + room, 1e-3);
    // Both lines lie at y = 40, so the top comes from the wider first stroke: 40 - 20 - room.
    EXPECT_NEAR(stats.stats.inkBounds[1], 40 - 20 - room, 1e-3);
}

}  // namespace
