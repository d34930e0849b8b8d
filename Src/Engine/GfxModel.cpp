// The append-only model: records, history entries, lazy state records and the
// discarding of the redoable future.
#include "GfxInternal.h"
#include "GfxPenCells.h"

#include <GL/glew.h>

#include <cmath>
#include <cstddef>

// Returns the fixed payload size for a record type, or 0 for a type not listed here. The three
// point-list types share the size of GfxPointListRecord, so their points are not counted in it;
// gfxPointPosition and gfxReadElementGeometry find them after the header.
int32_t gfxRecordPayloadBytes(int32_t type)
{
    switch (type) {
    case GFX_RECORD_FREEHAND:
    case GFX_RECORD_MULTI_LINE:
    case GFX_RECORD_POLYGON: return sizeof(GfxPointListRecord);
    case GFX_RECORD_LINE: return sizeof(GfxLineRecord);
    case GFX_RECORD_RECTANGLE:
    case GFX_RECORD_ELLIPSE: return sizeof(GfxShapeRecord);
    case GFX_RECORD_IMAGE: return sizeof(GfxImageRecord);
    case GFX_RECORD_LAYER_CLEARED:
    case GFX_RECORD_CANVAS_CLEARED: return sizeof(GfxClearRecord);
    case GFX_RECORD_LAYER_MERGED: return sizeof(GfxMergeRecord);
    case GFX_RECORD_LAYER_TRANSFORMED: return sizeof(GfxTransformRecord);
    case GFX_RECORD_REGION_CUT: return sizeof(GfxCutRecord);
    case GFX_RECORD_CLIPBOARD_PASTED: return sizeof(GfxPasteRecord);
    case GFX_RECORD_FRAME: return sizeof(GfxFrameRecord);
    case GFX_RECORD_PEN: return sizeof(GfxPenRecord);
    case GFX_RECORD_COLOUR: return sizeof(GfxColourRecord);
    case GFX_RECORD_ERASE: return sizeof(GfxEraseRecord);
    default: return 0;
    }
}

// ----------------------------------------------------------------------------------
// [SECTION] Marks and roll-back
// ----------------------------------------------------------------------------------
GfxLayerMark gfxLayerMarkNow(const GfxLayer* layer)
{
    // Captures the record count, the heap write position and the four lazy-state values, so that
    // gfxLayerRollBack can undo every record appended after this point, including frame, pen,
    // colour and erase records written lazily in between.
    return GfxLayerMark{layer->records.count, layer->heap.write, layer->penStateWritten, layer->colourStateWritten,
                        layer->eraseStateWritten, layer->frameWritten};
}

// The state values must be restored along with the truncation. Otherwise the layer would still
// think a truncated pen or frame record exists, and the next element would be appended without it.
void gfxLayerRollBack(GfxLayer* layer, const GfxLayerMark& mark)
{
    gfxChunkArrayTruncate(&layer->records, mark.recordCount);
    gfxRecordHeapTruncate(&layer->heap, mark.heap);
    layer->penStateWritten = mark.penStateWritten;
    layer->colourStateWritten = mark.colourStateWritten;
    layer->eraseStateWritten = mark.eraseStateWritten;
    layer->frameWritten = mark.frameWritten;
}

// ----------------------------------------------------------------------------------
// [SECTION] Appending
// ----------------------------------------------------------------------------------
int32_t gfxAppendRecord(GfxLayer* layer, int32_t type, const void* payload, int32_t bytes)
{
    // Both the heap position and the system are read before appending. If the entry append fails,
    // the heap can then be cut back to exactly where it was.
    GfxSystem* system = layer->sketch->system;
    const GfxHeapPosition before = layer->heap.write;
    GfxHeapPosition at;
    // The payload goes into the heap first because the entry must hold the chunk and offset the
    // payload landed at.
    if (!gfxRecordHeapAppend(&layer->heap, payload, bytes, &at)) {
        system->lastError = GFX_ERR_FAILED;
        return -1;
    }
    const GfxRecordEntry entry{type, at.chunk, at.offset};
    const int32_t index = gfxChunkArrayAppend(&layer->records, &entry);
    if (index < 0) {
        // This leaves no payload bytes in the heap without a record entry pointing at them. On
        // either failure the function sets lastError and returns -1; on success it returns the new
        // record's index.
        gfxRecordHeapTruncate(&layer->heap, before);
        system->lastError = GFX_ERR_FAILED;
        return -1;
    }
    return index;
}

bool gfxAppendHistory(GfxSketch* sketch, int32_t kind, int32_t slot, int32_t value)
{
    // The meaning of slot and value depends on kind. Records appended with history store the
    // layer's slot and the record index here.
    const GfxHistoryEntry entry{kind, slot, value};
    if (gfxChunkArrayAppend(&sketch->history, &entry) < 0) {
        sketch->system->lastError = GFX_ERR_FAILED;
        return false;
    }
    return true;
}

int32_t gfxAppendRecordWithHistory(GfxLayer* layer, int32_t type, const void* payload, int32_t bytes)
{
    // The mark is taken before the record is appended. If the history append then fails, roll-back
    // removes the record and its heap bytes together. A failure inside gfxAppendRecord has already
    // cleaned up after itself, so it returns directly.
    const GfxLayerMark mark = gfxLayerMarkNow(layer);
    const int32_t index = gfxAppendRecord(layer, type, payload, bytes);
    if (index < 0) return -1;
    if (!gfxAppendHistory(layer->sketch, type, layer->slot, index)) {
        gfxLayerRollBack(layer, mark);
        return -1;
    }
    return index;
}

// ----------------------------------------------------------------------------------
// [SECTION] Lazy state records
// ----------------------------------------------------------------------------------
GfxFrameRecord gfxCurrentFrame(const GfxLayer* layer)
{
    const GfxSketch* sketch = layer->sketch;
    GfxFrameRecord frame;
    // The frame combines the layer's inverse with the sketch's inverse view.
    frame.matrix = gfxMatrixMultiply(layer->inverse, sketch->viewInverse);
    // The width factor is the reciprocal of the combined scale. For example, a viewScale of 2 with
    // a layer scale of 0.5 gives 1, and a viewScale of 2 with a layer scale of 2 gives 0.25.
    frame.widthFactor = 1.0f / (sketch->viewScale * layer->scale);
    return frame;
}

bool gfxWriteFrameIfNeeded(GfxLayer* layer)
{
    // A frame record is written at most once while frameWritten stays set. Only a roll-back to an
    // earlier mark, or code elsewhere, clears it.
    if (layer->frameWritten) return true;
    const GfxFrameRecord frame = gfxCurrentFrame(layer);
    if (gfxAppendRecord(layer, GFX_RECORD_FRAME, &frame, sizeof frame) < 0) return false;
    layer->frameWritten = 1;
    return true;
}

// Brings the layer's state records up to date in this order: frame, pen, colour, erase. On the
// first failed append it returns false. Records already appended in this call stay in place with
// their flags set.
bool gfxWriteStateRecords(GfxLayer* layer)
{
    const GfxSketchAttributes& a = layer->sketch->attributes;
    if (!gfxWriteFrameIfNeeded(layer)) return false;
    if (!layer->penStateWritten) {
        const GfxPenRecord pen{a.penType, a.penNoise, a.penWidth, a.penWidthSensitivity, a.penOpacity,
                               a.penOpacitySensitivity};
        if (gfxAppendRecord(layer, GFX_RECORD_PEN, &pen, sizeof pen) < 0) return false;
        layer->penStateWritten = 1;
    }
    if (!layer->colourStateWritten) {
        GfxColourRecord colour;
        // Only the three RGB bytes of the sketch's pen colour go into the record.
        std::memcpy(colour.rgb, a.penColour, 3);
        if (gfxAppendRecord(layer, GFX_RECORD_COLOUR, &colour, sizeof colour) < 0) return false;
        layer->colourStateWritten = 1;
    }
    // Unlike the pen and colour flags, eraseStateWritten holds the mode value that was last
    // written. A record is appended whenever the sketch's mode differs from it. For example,
    // stored 0 and current 1 appends a record and stores 1.
    if (layer->eraseStateWritten != a.eraseMode) {
        const GfxEraseRecord erase{a.eraseMode};
        if (gfxAppendRecord(layer, GFX_RECORD_ERASE, &erase, sizeof erase) < 0) return false;
        layer->eraseStateWritten = a.eraseMode;
    }
    return true;
}

// ----------------------------------------------------------------------------------
// [SECTION] Points and vertex ranges
// ----------------------------------------------------------------------------------
GfxHeapPosition gfxPointPosition(const GfxRecordEntry& header, int32_t index)
{
    // Points follow the header back to back; one that would cross the end of a
    // chunk starts the next one instead. The layout is regular, so the position can
    // be computed: skip to the first point, then whole chunks of points.
    constexpr int32_t pointBytes = sizeof(GfxSample);
    // Suppose 10 samples fit in a chunk and 3 fit after the header. Index 2 stays in the header's
    // chunk. Index 3 becomes 0 after the subtraction and lands at offset 0 of the next chunk.
    // Index 14 becomes 11, which is chunk + 2 at offset 1 × pointBytes.
    constexpr int32_t perChunk = GFX_HEAP_CHUNK_BYTES / pointBytes;
    GfxHeapPosition position = gfxFirstPointPosition(header);
    const int32_t roomInFirst = (GFX_HEAP_CHUNK_BYTES - position.offset) / pointBytes;
    if (index < roomInFirst) return {position.chunk, position.offset + index * pointBytes};
    index -= roomInFirst;
    return {position.chunk + 1 + index / perChunk, (index % perChunk) * pointBytes};
}

namespace {

// Offset of the vertex range inside an element payload, -1 for types without one.
int32_t vertexRangeOffset(int32_t type)
{
    switch (type) {
    case GFX_RECORD_FREEHAND:
    case GFX_RECORD_MULTI_LINE:
    case GFX_RECORD_POLYGON: return offsetof(GfxPointListRecord, vertices);
    case GFX_RECORD_LINE: return offsetof(GfxLineRecord, vertices);
    case GFX_RECORD_RECTANGLE:
    case GFX_RECORD_ELLIPSE: return offsetof(GfxShapeRecord, vertices);
    default: return -1;
    }
}

}  // namespace

bool gfxElementVertexRange(const GfxLayer* layer, const GfxRecordEntry& entry, GfxVertexRange* range)
{
    // Only lines, shapes and the point-list types carry a vertex range. Every other type returns
    // false and leaves range untouched.
    const int32_t offset = vertexRangeOffset(entry.type);
    if (offset < 0) return false;
    std::memcpy(range, gfxPayloadAt(layer, entry) + offset, sizeof *range);
    return true;
}

void gfxSetElementVertexRange(GfxLayer* layer, const GfxRecordEntry& entry, GfxVertexRange range)
{
    const int32_t offset = vertexRangeOffset(entry.type);
    // This is a silent no-op for types without a vertex range, so callers may pass any record
    // entry.
    if (offset >= 0) std::memcpy(gfxPayloadAt(layer, entry) + offset, &range, sizeof range);
}

// ----------------------------------------------------------------------------------
// [SECTION] Discarding the future
// ----------------------------------------------------------------------------------
namespace {

// Drops what undone records own that nothing else can reach any more: pasted
// layers without a holder, image bytes and textures.
void releaseDiscardedRecords(GfxSketch* sketch, GfxLayer* layer)
{
    // The entries from the cursor to the count are the undone ones. A pasted layer is released
    // only when its refCount is 0 or below. An image has its encoded bytes released, and its
    // texture deleted when the handle is non-zero.
    for (int32_t i = layer->records.cursor; i < layer->records.count; ++i) {
        const GfxRecordEntry entry = *gfxRecordAt(layer, i);
        if (entry.type == GFX_RECORD_CLIPBOARD_PASTED) {
            const int32_t slot = gfxReadPayload<GfxPasteRecord>(layer, entry).pastedSlot;
            GfxLayer* pasted = gfxLayerAtSlot(sketch, slot);
            if (pasted && pasted->refCount <= 0) gfxReleaseLayer(sketch, pasted);
        } else if (entry.type == GFX_RECORD_IMAGE) {
            GfxImageRecord image = gfxReadPayload<GfxImageRecord>(layer, entry);
            sketch->system->allocator.release(image.encodedBytes);
            if (image.texture) glDeleteTextures(1, &image.texture);
        }
    }
}

int32_t lastVertexBefore(const GfxLayer* layer, int32_t cursor)
{
    // Walks backwards from the last kept record to the nearest element whose range has a first
    // vertex of 0 or more. The result is the end of that range: first 120 with count 30 gives 150.
    // With no such element the result is 0.
    for (int32_t i = cursor - 1; i >= 0; --i) {
        GfxVertexRange range;
        if (gfxElementVertexRange(layer, *gfxRecordAt(layer, i), &range) && range.first >= 0)
            return range.first + range.count;
    }
    return 0;
}

void discardLayerFuture(GfxSketch* sketch, GfxLayer* layer)
{
    const int32_t cursor = layer->records.cursor;
    // When the cursor is already at the count there is no future to discard.
    if (cursor >= layer->records.count) return;
    // Releasing comes first because it reads the payloads of the discarded records, which
    // truncation would cut away.
    releaseDiscardedRecords(sketch, layer);
    // The first discarded entry is copied before truncation. Its heap position is where the
    // discarded payloads begin, so cutting the heap there drops them all, given that payloads are
    // appended in record order.
    const GfxRecordEntry first = *gfxRecordAt(layer, cursor);
    layer->verticesUsed = lastVertexBefore(layer, cursor);
    gfxChunkArrayTruncate(&layer->records, cursor);
    gfxRecordHeapTruncate(&layer->heap, {first.chunk, first.offset});
}

}  // namespace

void gfxDiscardFutureIfPending(GfxSketch* sketch)
{
    // Without a pending redo there is nothing to discard. The flag is cleared at the end, so a
    // second call returns here.
    if (!sketch->redoPending) return;
    // Pasted layers can be released while walking, so the table is read slot by slot.
    for (int32_t slot = 0; slot < sketch->layerTable.count; ++slot)
        if (GfxLayer* layer = gfxLayerAtSlot(sketch, slot)) discardLayerFuture(sketch, layer);
    GfxChunkArray& history = sketch->history;
    // Layers added in the undone part of the history are released once nothing holds them
    // (refCount 0 or below). The history is then cut back to its cursor.
    for (int32_t i = history.cursor; i < history.count; ++i) {
        const GfxHistoryEntry entry = *gfxHistoryAt(sketch, i);
        if (entry.kind != GFX_HISTORY_LAYER_ADDED) continue;
        GfxLayer* layer = gfxLayerAtSlot(sketch, entry.slot);
        if (layer && layer->refCount <= 0) gfxReleaseLayer(sketch, layer);
    }
    gfxChunkArrayTruncate(&history, history.cursor);
    sketch->redoPending = 0;
}

// ----------------------------------------------------------------------------------
// [SECTION] Element geometry
// ----------------------------------------------------------------------------------
bool gfxNestedLayerOf(const GfxSketch* sketch, const GfxLayer* holder, const GfxRecordEntry& entry,
                      GfxNestedLayer* nested)
{
    // Both record types name a nested layer by slot. The placement and scale are filled in even
    // when that slot no longer holds a layer and false is returned.
    if (entry.type == GFX_RECORD_LAYER_MERGED) {
        const GfxMergeRecord merge = gfxReadPayload<GfxMergeRecord>(holder, entry);
        nested->layer = gfxLayerAtSlot(sketch, merge.mergedSlot);
        nested->placement = merge.view;
        nested->scale = merge.viewScale;
    } else if (entry.type == GFX_RECORD_CLIPBOARD_PASTED) {
        // The source rectangle is in the clipboard view's pixels: the placement moves
        // those pixels, the clipboard view takes the pasted layer's canvas there.
        const GfxPasteRecord paste = gfxReadPayload<GfxPasteRecord>(holder, entry);
        nested->layer = gfxLayerAtSlot(sketch, paste.pastedSlot);
        nested->placement = gfxMatrixMultiply(paste.placement, paste.clipView);
        // For example, a placementScale of 2 with a clipViewScale of 0.5 gives 1. A pasted layer
        // with scale 3 then ends up at 3.
        nested->scale = paste.placementScale * paste.clipViewScale;
    } else {
        return false;
    }
    if (!nested->layer) return false;
    // The nested layer's own scale is folded in last, for both record types.
    nested->scale *= nested->layer->scale;
    return true;
}

bool gfxReadElementGeometry(const GfxLayer* layer, const GfxRecordEntry& entry, GfxPool<GfxSample>& points,
                            float rect[4])
{
    // points is reset on every call. Shapes and unknown types therefore leave it empty, and a
    // shape reports its centre and size through rect instead.
    points.reset();
    if (gfxIsPointListType(entry.type)) {
        const int32_t count = gfxReadPayload<GfxPointListRecord>(layer, entry).pointCount;
        // A negative point count, or a failure to reserve room, fails before any sample is read.
        if (count < 0 || !points.reserveMore(count)) return false;
        GfxHeapPosition at = gfxFirstPointPosition(entry);
        for (int32_t i = 0; i < count; ++i) {
            GfxSample point;
            std::memcpy(&point, gfxRecordHeapAt(&layer->heap, at), sizeof point);
            points.push(point);
            // Steps through the samples with the same layout that gfxPointPosition computes, so a
            // sample that would cross a chunk boundary is read from the next chunk.
            at = gfxRecordHeapNext(at, sizeof(GfxSample), sizeof(GfxSample));
        }
        return true;
    }
    if (entry.type == GFX_RECORD_LINE) {
        const GfxLineRecord line = gfxReadPayload<GfxLineRecord>(layer, entry);
        return points.push(line.start) && points.push(line.end);
    }
    if (entry.type == GFX_RECORD_RECTANGLE || entry.type == GFX_RECORD_ELLIPSE) {
        const GfxShapeRecord shape = gfxReadPayload<GfxShapeRecord>(layer, entry);
        rect[0] = shape.centreX;
        rect[1] = shape.centreY;
        rect[2] = shape.width;
        rect[3] = shape.height;
        return true;
    }
    return false;
}

bool gfxElementCorners(const GfxLayer* layer, const GfxRecordEntry& entry, float margin, float corners[8])
{
    float x0, y0, x1, y1;
    float centreX = 0, centreY = 0, angle = 0;
    switch (entry.type) {
    case GFX_RECORD_FREEHAND:
    case GFX_RECORD_MULTI_LINE:
    case GFX_RECORD_POLYGON:
    case GFX_RECORD_LINE: {
        float bounds[4];
        std::memcpy(bounds, gfxPayloadAt(layer, entry), sizeof bounds);  // both start with the box
        // The stored width and height may be negative, so the box is normalised. For example, x 10
        // with width -4 gives x0 6 and x1 10.
        x0 = bounds[2] < 0 ? bounds[0] + bounds[2] : bounds[0];
        y0 = bounds[3] < 0 ? bounds[1] + bounds[3] : bounds[1];
        x1 = x0 + std::fabs(bounds[2]);
        y1 = y0 + std::fabs(bounds[3]);
        break;
    }
    case GFX_RECORD_RECTANGLE:
    case GFX_RECORD_ELLIPSE:
    case GFX_RECORD_IMAGE: {
        float shape[5];  // centre x, y, width, height, angle: the same start for all three
        std::memcpy(shape, gfxPayloadAt(layer, entry), sizeof shape);
        centreX = shape[0];
        centreY = shape[1];
        angle = shape[4];
        // The extents are half the absolute size around the centre. A centre of 5, width 4 and
        // margin 1 gives x0 2 and x1 8 after the margin is applied.
        x0 = shape[0] - std::fabs(shape[2]) * 0.5f;
        x1 = shape[0] + std::fabs(shape[2]) * 0.5f;
        y0 = shape[1] - std::fabs(shape[3]) * 0.5f;
        y1 = shape[1] + std::fabs(shape[3]) * 0.5f;
        break;
    }
    default: return false;
    }
    x0 -= margin;
    y0 -= margin;
    x1 += margin;
    y1 += margin;
    // The corners go counter-clockwise from (x0, y0). They are copied out first, so an unrotated
    // element returns them as they are.
    const float local[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    std::memcpy(corners, local, sizeof local);
    // Rotation is about the element's own centre. It reads from the unrotated local copy so that
    // each corner is transformed exactly once. Point-list and line types always keep angle 0.
    if (angle != 0) {
        const GfxMatrix rotation = gfxMatrixMultiply(
            gfxMatrixTranslate(centreX, centreY),
            gfxMatrixMultiply(gfxMatrixRotate(angle), gfxMatrixTranslate(-centreX, -centreY)));
        for (int i = 0; i < 4; ++i)
            gfxMatrixTransformPoint(rotation, local[2 * i], local[2 * i + 1], &corners[2 * i], &corners[2 * i + 1]);
    }
    return true;
}

float gfxPenReach(const GfxPenRecord& pen, float widthScale)
{
    // A wide marker's flat nib lies 3 r along its diagonal, its caps beyond that.
    constexpr float WIDE_MARKER_REACH = 4.0f;
    // The radius is half the absolute scaled width. A width of 8 at a scale of 0.5 gives a radius
    // of 2, and a wide marker's reach is then 8.
    const float radius = 0.5f * std::fabs(pen.penWidth * widthScale);
    return pen.penType == GFX_CELL_PEN_WIDE_MARKER ? WIDE_MARKER_REACH * radius : radius;
}
