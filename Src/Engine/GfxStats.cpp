// GfxSketchStats: stroke count, memory estimates by fixed rules, and the bounds of
// everything drawn.
#include "GfxInternal.h"
#include "GfxPenCells.h"
#include "GfxRenderInternal.h"

#include <algorithm>
#include <cfloat>

namespace {

// IMPORTANT: these constants are part of the estimate callers compare against.
constexpr int64_t STATS_SKETCH_BYTES = 512;
// Added to both the in-use and the allocated totals once for each layer slot whose layer has a
// refCount above zero.
constexpr int64_t STATS_LAYER_BYTES = 608;
// walkLayer stops at a depth above this, and the top-level layers start at depth 0, so at most 65
// levels are walked. This also ends the recursion if nested layers refer back to one another.
constexpr int32_t STATS_MAX_NESTING = 64;  // merged and pasted layers inside each other

// The box starts inverted, so the first point sets all four edges and minX > maxX marks a box that
// nothing was added to.
struct Box {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;

    // Each of the four (x, y) corner pairs is transformed, and the box grows to hold it. A rotated
    // rectangle therefore adds its axis-aligned hull, not the rectangle itself.
    void add(const GfxMatrix& transform, const float corners[8])
    {
        for (int i = 0; i < 4; ++i) {
            float x, y;
            gfxMatrixTransformPoint(transform, corners[2 * i], corners[2 * i + 1], &x, &y);
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    // x, y, width, height; all 0 when nothing was added.
    void write(float out[4]) const
    {
        // An empty box leaves out exactly as the caller set it.
        if (minX > maxX) return;
        out[0] = minX;
        out[1] = minY;
        out[2] = maxX - minX;
        out[3] = maxY - minY;
    }
};

// One accumulator is shared by the whole recursive walk over every layer, so the counts and boxes
// cover all nesting levels.
struct BoundsWalk {
    int32_t strokeCount = 0;
    float widthScale = 1.0f;
    Box centreLines;  // strokes by their centre lines
    Box ink;          // strokes with the ink of their pens
};

// `outer` maps the layer's own space to viewport pixels of the current view.
void walkLayer(const GfxSketch* sketch, const GfxLayer* layer, const GfxMatrix& outer, int32_t depth,
               BoundsWalk* walk)
{
    if (!layer || depth > STATS_MAX_NESTING) return;
    // FRAME records replace this matrix rather than compose with it; each one holds for the
    // elements that follow it in the same layer.
    GfxMatrix frame = gfxMatrixIdentity();
    // The ink beyond a stroke's centre line, by the pen in force; every layer's walk
    // starts with the renderer's first pen.
    auto reachOf = [walk](const GfxPenRecord& pen) {
        return gfxPenReach(pen, walk->widthScale) + GFX_CELL_FILTER_ROOM;
    };
    // The reach is reset on every call, so a nested layer never inherits the pen that was in force
    // in its parent.
    float inkReach = reachOf(gfxInitialWalkPen().pen);
    // Only the records from baseIndex up to the cursor are walked.
    for (int32_t i = layer->baseIndex; i < layer->records.cursor; ++i) {
        const GfxRecordEntry entry = *gfxRecordAt(layer, i);
        float corners[8];
        switch (entry.type) {
        case GFX_RECORD_FRAME: frame = gfxReadPayload<GfxFrameRecord>(layer, entry).matrix; break;
        case GFX_RECORD_PEN:
            inkReach = reachOf(gfxReadPayload<GfxPenRecord>(layer, entry));
            break;
        case GFX_RECORD_LAYER_MERGED:
        case GFX_RECORD_CLIPBOARD_PASTED: {
            GfxNestedLayer nested;
            if (!gfxNestedLayerOf(sketch, layer, entry, &nested)) break;
            // The nested layer's own space goes through its matrix, then its placement, then the
            // parent's current frame, then the parent's outer mapping. The parent's frame and pen
            // are unchanged after the nested walk returns.
            const GfxMatrix inner = gfxMatrixMultiply(gfxMatrixMultiply(outer, frame),
                                                      gfxMatrixMultiply(nested.placement, nested.layer->matrix));
            walkLayer(sketch, nested.layer, inner, depth + 1, walk);
            break;
        }
        default: {
            // Elements that yield no corners add nothing to either box and are not counted.
            if (!gfxElementCorners(layer, entry, 0.0f, corners)) break;
            const bool stroke = gfxIsStrokeType(entry.type);
            if (stroke) ++walk->strokeCount;
            const GfxMatrix transform = gfxMatrixMultiply(outer, frame);
            walk->centreLines.add(transform, corners);
            // Only strokes are widened by the ink reach. Other elements add the same unpadded
            // corners to both boxes.
            if (stroke) gfxElementCorners(layer, entry, inkReach, corners);
            walk->ink.add(transform, corners);
            break;
        }
        }
    }
}

}  // namespace

// Each position in the layer order is charged 4 bytes: by layerCount for the in-use total and by
// layerOrderCapacity for the allocated total. Vertex memory is counted for every non-null slot,
// while record memory is counted only for layers whose refCount is above zero.
GfxSketchStats gfxComputeSketchStats(GfxSketch* sketch)
{
    GfxSketchStats stats;
    int64_t inUse = 4 * static_cast<int64_t>(sketch->layerCount) + gfxChunkArrayBytesUsed(&sketch->history) +
                    gfxChunkArrayBytesUsed(&sketch->layerTable) + STATS_SKETCH_BYTES;
    int64_t allocated = 4 * static_cast<int64_t>(sketch->layerOrderCapacity) +
                        gfxChunkArrayBytesAllocated(&sketch->history) +
                        gfxChunkArrayBytesAllocated(&sketch->layerTable) + STATS_SKETCH_BYTES;
    for (int32_t slot = 0; slot < sketch->layerTable.count; ++slot) {
        const GfxLayer* layer = gfxLayerAtSlot(sketch, slot);
        if (!layer) continue;
        stats.gpuMemoryInUse += static_cast<int64_t>(GFX_VERTEX_BYTES) * layer->verticesUsed;
        stats.gpuMemoryAllocated += static_cast<int64_t>(GFX_VERTEX_BYTES) * layer->verticesReserved;
        if (layer->refCount <= 0) continue;
        inUse += STATS_LAYER_BYTES + gfxChunkArrayBytesUsed(&layer->records) + gfxRecordHeapBytesUsed(&layer->heap);
        allocated += STATS_LAYER_BYTES + gfxChunkArrayBytesAllocated(&layer->records) +
                     gfxRecordHeapBytesAllocated(&layer->heap);
    }
    stats.memoryInUse = inUse;
    stats.memoryAllocated = allocated;

    // Layers are walked in position order. Each one starts at depth 0 with the view times its own
    // matrix.
    BoundsWalk walk;
    walk.widthScale = sketch->attributes.widthScale;
    for (int32_t position = 0; position < sketch->layerCount; ++position) {
        const GfxLayer* layer = gfxLayerAtPosition(sketch, position);
        if (layer) walkLayer(sketch, layer, gfxMatrixMultiply(sketch->view, layer->matrix), 0, &walk);
    }
    stats.strokeCount = walk.strokeCount;
    walk.centreLines.write(stats.bounds);
    walk.ink.write(stats.inkBounds);
    return stats;
}
