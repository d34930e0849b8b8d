// The sketch handle: creation and destruction, the sketch and layer attribute
// records and their side effects.
#include "GfxInternal.h"
#include "GfxRenderInternal.h"
#include "GfxPaper.h"

#include <GL/glew.h>

#include <cmath>
#include <new>

// ----------------------------------------------------------------------------------
// [SECTION] Small shared helpers
// ----------------------------------------------------------------------------------
int32_t gfxCheckBusy(GfxSketch* sketch)
{
    // Reports whether an element is open or a view or layer gesture is under way. An open element
    // wins over an active transform. lastError is written only when the result is an error; a
    // GFX_OK result leaves it as it was.
    int32_t code = GFX_OK;
    if (sketch->elementOpen) code = GFX_ERR_ELEMENT_ACTIVE;
    else if (sketch->viewGesture.kind != 0 || sketch->layerGestureSlot >= 0) code = GFX_ERR_TRANSFORM_ACTIVE;
    if (code != GFX_OK) sketch->system->lastError = code;
    return code;
}

// layerOrder maps display positions to layer table slots. The search runs from the last position
// down and returns the first match, or -1 when no position holds the slot.
int32_t gfxFindLayerPosition(const GfxSketch* sketch, int32_t slot)
{
    for (int32_t position = sketch->layerCount - 1; position >= 0; --position)
        if (sketch->layerOrder[position] == slot) return position;
    return -1;
}

// Requests a redraw of both the layer being left and the layer being entered. gfxCurrentLayer may
// give null, and that side is then skipped. The position itself is stored without any range check
// here.
void gfxSetCurrentLayer(GfxSketch* sketch, int32_t position)
{
    if (GfxLayer* old = gfxCurrentLayer(sketch)) gfxMarkLayerRedraw(old);
    sketch->attributes.currentLayer = position;
    if (GfxLayer* now = gfxCurrentLayer(sketch)) gfxMarkLayerRedraw(now);
}

// Clears the per-layer records of what state has already been written, so the frame, pen, colour
// and erase state are all written again. The erase record takes -1 rather than 0.
void gfxMarkLayerStateStale(GfxLayer* layer)
{
    layer->frameWritten = 0;
    layer->penStateWritten = 0;
    layer->colourStateWritten = 0;
    layer->eraseStateWritten = -1;
}

namespace {

// Walks the layer table in slot order, not display order, and skips any slot for which
// gfxLayerAtSlot gives null.
template <typename Visit>
void forEachLayerInTable(GfxSketch* sketch, Visit visit)
{
    for (int32_t slot = 0; slot < sketch->layerTable.count; ++slot)
        if (GfxLayer* layer = gfxLayerAtSlot(sketch, slot)) visit(layer);
}

// Resets only the pen record on every layer. Colour changes reset their own record separately in
// gfxSetSketchAttributes.
void markPenStale(GfxSketch* sketch)
{
    forEachLayerInTable(sketch, [](GfxLayer* layer) { layer->penStateWritten = 0; });
}

// Maps the smoothing level to a pass count: 1 gives 8, 2 gives 16, 3 gives 24, 4 gives 16 with
// uniform sampling, and any other value (0, negative or above 4) gives 4.
void setSmoothing(GfxSketch* sketch, int32_t level)
{
    sketch->attributes.smoothingLevel = level;
    // Cleared first, so moving from level 4 to any other level turns uniform sampling off.
    sketch->uniformSampling = 0;
    switch (level) {
    case 1: sketch->smoothingPasses = 8; break;
    case 2: sketch->smoothingPasses = 16; break;
    case 3: sketch->smoothingPasses = 24; break;
    case 4:
        sketch->smoothingPasses = 16;
        sketch->uniformSampling = 1;
        break;
    default: sketch->smoothingPasses = 4; break;
    }
}

// Values outside [0, 1] are replaced with 1 rather than clamped: 1.5 and -0.2 both become 1.0,
// while 0.3 stays 0.3.
float sanitisedSensitivity(float value)
{
    // NaN fails both comparisons, so test for the valid range.
    return (value >= 0.0f && value <= 1.0f) ? value : 1.0f;
}

// Copies the paper image bytes. False stops the remaining bits (lastError set).
bool storePaperImage(GfxSketch* sketch, const GfxPaperImage& image)
{
    GfxSketchAttributes& a = sketch->attributes;
    a.paperImage.source = image.source;
    a.paperImage.paperId = image.paperId;
    // With a non-zero source, the previous bytes, length and encoding stay as they were, and no
    // paper rebuild happens here.
    if (image.source != 0) return true;  // only the source and id are stored
    if (!image.data || image.length < 0) {
        // A null data pointer gives GFX_ERR_FAILED. A non-null pointer with a negative length
        // gives GFX_ERR_INVALID.
        sketch->system->lastError = image.data ? GFX_ERR_INVALID : GFX_ERR_FAILED;
        return false;
    }
    // The new copy is made before the old one goes, so a failure keeps the old image.
    uint8_t* copy = nullptr;
    // A zero length stores a null copy, yet the old bytes are still released below.
    if (image.length > 0) {
        copy = static_cast<uint8_t*>(sketch->system->allocator.allocate(static_cast<size_t>(image.length)));
        if (!copy) {
            sketch->system->lastError = GFX_ERR_FAILED;
            return false;
        }
        std::memcpy(copy, image.data, static_cast<size_t>(image.length));
    }
    // The sketch owns paperImageBytes, and the attribute record's data pointer aliases it.
    sketch->system->allocator.release(sketch->paperImageBytes);
    sketch->paperImageBytes = copy;
    a.paperImage.length = image.length;
    a.paperImage.encoding = image.encoding;
    a.paperImage.data = copy;
    // A rebuild failure sets lastError but still returns true, so gfxSetSketchAttributes goes on
    // applying the fields that follow.
    if (!gfxPaperRebuild(sketch)) sketch->system->lastError = GFX_ERR_FAILED;
    return true;
}

void initialiseSketchDefaults(GfxSketch* sketch)
{
    // Value-initialises every attribute before the derived fields are set.
    sketch->attributes = GfxSketchAttributes{};
    sketch->attributes.paperImage.data = nullptr;
    // Derives smoothingPasses and uniformSampling from the default level so they agree with the
    // stored attributes.
    setSmoothing(sketch, sketch->attributes.smoothingLevel);
    sketch->view = gfxMatrixIdentity();
    sketch->frameMatrix = gfxMatrixIdentity();
    sketch->viewInverse = gfxMatrixIdentity();
    sketch->viewScale = 1.0f;
    sketch->paper.textureMatrix = gfxMatrixIdentity();
    sketch->needsRedraw = 1;
}

// Serves both gfxDestroySketch and a failed gfxCreateSketch, so it must cope with a sketch whose
// containers were only partly built.
void releaseSketchMemory(GfxSketch* sketch)
{
    // The allocator is copied by value before any teardown begins.
    const GfxAllocator allocator = sketch->system->allocator;
    // The chunks test skips the layer walk when the layer table was never created. Each live layer
    // is released through gfxReleaseLayer.
    for (int32_t slot = 0; sketch->layerTable.chunks && slot < sketch->layerTable.count; ++slot)
        if (GfxLayer* layer = gfxLayerAtSlot(sketch, slot)) gfxReleaseLayer(sketch, layer);
    // A texture name of 0 means no live texture was ever made.
    if (sketch->liveTexture) {
        glDeleteTextures(1, &sketch->liveTexture);
        sketch->liveTexture = 0;
    }
    gfxChunkArrayDestroy(&sketch->layerTable);
    allocator.release(sketch->layerOrder);
    sketch->layerOrder = nullptr;
    gfxChunkArrayDestroy(&sketch->history);
    gfxPaperRelease(sketch);
    allocator.release(sketch->paperImageBytes);
    sketch->paperImageBytes = nullptr;
    sketch->matrixStack.destroy();
    sketch->rawSamples.destroy();
    sketch->rebuildCopy.destroy();
    sketch->rebuiltPoints.destroy();
    sketch->strokeRebuilder.destroy();
    sketch->vertices.destroy();
}

// Each container is created in turn, and the first failure returns false. Whatever was built is
// left for releaseSketchMemory to undo.
bool buildSketchContainers(GfxSketch* sketch)
{
    const GfxAllocator& allocator = sketch->system->allocator;
    if (!gfxChunkArrayCreate(&sketch->layerTable, allocator, sizeof(GfxLayer*),
                             GFX_LAYER_TABLE_PER_CHUNK * static_cast<int32_t>(sizeof(GfxLayer*)),
                             GFX_LAYER_TABLE_CHUNKS))
        return false;
    sketch->layerOrder =
        static_cast<int32_t*>(allocator.allocate(sizeof(int32_t) * static_cast<size_t>(GFX_LAYER_ORDER_GROWTH)));
    if (!sketch->layerOrder) return false;
    // The layer order array starts with room for GFX_LAYER_ORDER_GROWTH positions.
    sketch->layerOrderCapacity = GFX_LAYER_ORDER_GROWTH;
    if (!gfxChunkArrayCreate(&sketch->history, allocator, sizeof(GfxHistoryEntry),
                             GFX_HISTORY_PER_CHUNK * static_cast<int32_t>(sizeof(GfxHistoryEntry)),
                             GFX_HISTORY_CHUNKS))
        return false;
    if (!sketch->rawSamples.create(allocator, GFX_POINT_POOL_ROOM, GFX_POINT_POOL_GROWTH) ||
        !sketch->rebuildCopy.create(allocator, GFX_POINT_POOL_ROOM, GFX_POINT_POOL_GROWTH) ||
        !sketch->rebuiltPoints.create(allocator, GFX_POINT_POOL_ROOM, GFX_POINT_POOL_GROWTH) ||
        !sketch->strokeRebuilder.create(allocator) ||
        !sketch->vertices.create(allocator, GFX_VERTEX_POOL_ROOM, GFX_VERTEX_POOL_GROWTH) ||
        !sketch->matrixStack.create(allocator, GFX_MATRIX_STACK_ROOM, GFX_MATRIX_STACK_GROWTH))
        return false;
    // The matrix stack starts with one identity entry, and a failed push fails the whole build.
    return sketch->matrixStack.push(gfxMatrixIdentity());
}

}  // namespace

// ----------------------------------------------------------------------------------
// [SECTION] Creation and destruction
// ----------------------------------------------------------------------------------
GfxSketch* gfxCreateSketch(GfxSystem* system, const GfxSketchAttributes* attributes)
{
    // A null system returns null without touching any lastError.
    if (!system) return nullptr;
    void* memory = system->allocator.allocate(sizeof(GfxSketch));
    if (!memory) {
        system->lastError = GFX_ERR_FAILED;
        return nullptr;
    }
    // Placement new value-initialises the sketch, so its pointers start null before any container
    // exists.
    GfxSketch* sketch = new (memory) GfxSketch{};
    sketch->system = system;
    initialiseSketchDefaults(sketch);

    // The sketch is registered before its containers are built. A negative id means the append
    // failed, and the build is then skipped.
    const int32_t id = gfxChunkArrayAppend(&system->sketches, &sketch);
    sketch->id = id;
    bool built = id >= 0 && buildSketchContainers(sketch);
    if (built) {
        // Copies the default paper settings into the paper object before any caller attributes are
        // applied.
        gfxPaperCopySettings(sketch);
        if (attributes) {
            // lastError is cleared first, so any error set while the attributes are applied marks
            // the creation as failed.
            system->lastError = GFX_OK;
            gfxSetSketchAttributes(sketch, attributes);
            built = system->lastError == GFX_OK;
        }
        // The paper object always reflects the attributes, image or not.
        if (built && !(attributes && (attributes->flags & GFX_SKETCH_PAPER_IMAGE))) built = gfxPaperRebuild(sketch);
    }
    if (!built) {
        releaseSketchMemory(sketch);
        // Nobody has seen the id: the registry slot can go again.
        if (id >= 0) gfxChunkArrayTruncate(&system->sketches, id);
        sketch->~GfxSketch();
        system->allocator.release(memory);
        system->lastError = GFX_ERR_FAILED;
        return nullptr;
    }
    sketch->view = sketch->frameMatrix = sketch->viewInverse = gfxMatrixIdentity();
    sketch->viewScale = 1.0f;
    sketch->needsRedraw = 1;
    // Success always ends with GFX_OK, even if a step above had set an error.
    system->lastError = GFX_OK;
    return sketch;
}

void gfxDestroySketch(GfxSketch* sketch)
{
    if (!sketch) return;
    GfxSystem* system = sketch->system;
    // If this sketch was the clip source, both the clip sketch and the clip layer references are
    // cleared.
    if (system->clipSketch == sketch->id) {
        system->clipSketch = -1;
        system->clipLayer = -1;
    }
    releaseSketchMemory(sketch);
    *gfxChunkArrayGet<GfxSketch*>(&system->sketches, sketch->id) = nullptr;
    sketch->~GfxSketch();
    system->allocator.release(sketch);
    system->lastError = GFX_OK;
}

GfxSystem* gfxGetSketchSystem(GfxSketch* sketch)
{
    return sketch ? sketch->system : nullptr;
}

// ----------------------------------------------------------------------------------
// [SECTION] Sketch attributes
// ----------------------------------------------------------------------------------
GfxSystem* gfxSetSketchAttributes(GfxSketch* sketch, const GfxSketchAttributes* in)
{
    // With no sketch there is no system to report through, so null comes back without an error.
    if (!sketch) return nullptr;
    GfxSystem* system = sketch->system;
    if (!in) {
        system->lastError = GFX_ERR_INVALID;
        return system;
    }
    // The function returns the system. Success or failure is read from lastError.
    system->lastError = GFX_OK;
    GfxSketchAttributes& a = sketch->attributes;
    const int32_t flags = in->flags;

    // Fields are applied in a fixed order: current layer, paper settings, paper image, pen, erase,
    // smoothing and then width scale.
    if (flags & GFX_SKETCH_CURRENT_LAYER) gfxSetCurrentLayer(sketch, in->currentLayer);
    if (flags & GFX_SKETCH_PAPER_COLOUR) std::memcpy(a.paperColour, in->paperColour, 3);
    if (flags & GFX_SKETCH_PAPER_TEXTURE_STRENGTH) a.paperTextureStrength = in->paperTextureStrength;
    if (flags & GFX_SKETCH_PAPER_TINT) a.paperTint = in->paperTint;
    if (flags & GFX_SKETCH_PAPER_MULTI_SCALE) a.paperMultiScale = in->paperMultiScale;
    if (flags & GFX_SKETCH_PAPER_TEXTURE_MODE) a.paperTextureMode = in->paperTextureMode;
    // The paper settings are copied once, after every paper field in this call has been stored.
    if (flags & (GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TEXTURE_STRENGTH | GFX_SKETCH_PAPER_TINT |
                 GFX_SKETCH_PAPER_MULTI_SCALE | GFX_SKETCH_PAPER_TEXTURE_MODE))
        gfxPaperCopySettings(sketch);
    if (flags & GFX_SKETCH_PAPER_IMAGE) {
        // An image failure returns at once. Fields applied before this point stay applied, and the
        // pen, erase, smoothing and width scale fields are skipped.
        if (!storePaperImage(sketch, in->paperImage)) return system;
    }
    if (flags & GFX_SKETCH_PEN_TYPE) a.penType = in->penType;
    if (flags & GFX_SKETCH_PEN_COLOUR) {
        std::memcpy(a.penColour, in->penColour, 3);
        // A colour change resets only the colour record on each layer, not the pen record.
        forEachLayerInTable(sketch, [](GfxLayer* layer) { layer->colourStateWritten = 0; });
    }
    if (flags & GFX_SKETCH_PEN_NOISE) a.penNoise = in->penNoise;
    if (flags & GFX_SKETCH_PEN_WIDTH) a.penWidth = in->penWidth;
    if (flags & GFX_SKETCH_PEN_WIDTH_SENSITIVITY) a.penWidthSensitivity = sanitisedSensitivity(in->penWidthSensitivity);
    if (flags & GFX_SKETCH_PEN_OPACITY) a.penOpacity = in->penOpacity;
    if (flags & GFX_SKETCH_PEN_OPACITY_SENSITIVITY) a.penOpacitySensitivity = in->penOpacitySensitivity;
    if (flags & (GFX_SKETCH_PEN_TYPE | GFX_SKETCH_PEN_NOISE | GFX_SKETCH_PEN_WIDTH |
                 GFX_SKETCH_PEN_WIDTH_SENSITIVITY | GFX_SKETCH_PEN_OPACITY | GFX_SKETCH_PEN_OPACITY_SENSITIVITY))
        markPenStale(sketch);
    // The erase state is compared with each layer's last erase record when the next
    // element is written.
    if (flags & GFX_SKETCH_ERASE_MODE) a.eraseMode = in->eraseMode;
    // Goes through setSmoothing so the pass count follows the new level.
    if (flags & GFX_SKETCH_SMOOTHING_LEVEL) setSmoothing(sketch, in->smoothingLevel);
    if (flags & GFX_SKETCH_WIDTH_SCALE) {
        a.widthScale = in->widthScale;
        // Widths are baked into the cells.
        sketch->needsRedraw = 1;
        // Asks for the cells to be rebuilt as well as redrawn, since the baked widths are now out
        // of date.
        sketch->rebuildCells = 1;
    }
    return system;
}

void gfxGetSketchAttributes(GfxSketch* sketch, GfxSketchAttributes* out)
{
    if (!sketch) return;
    GfxSystem* system = sketch->system;
    if (!out) {
        system->lastError = GFX_ERR_INVALID;
        return;
    }
    const GfxSketchAttributes& a = sketch->attributes;
    // Only the fields selected in out->flags are written. Every other field of out is left
    // untouched.
    const int32_t flags = out->flags;
    if (flags & GFX_SKETCH_LAYER_COUNT) out->layerCount = sketch->layerCount;
    if (flags & GFX_SKETCH_CURRENT_LAYER) out->currentLayer = a.currentLayer;
    if (flags & GFX_SKETCH_PAPER_TEXTURE_MODE) out->paperTextureMode = a.paperTextureMode;
    if (flags & GFX_SKETCH_PAPER_COLOUR) std::memcpy(out->paperColour, a.paperColour, 3);
    if (flags & GFX_SKETCH_PAPER_TEXTURE_STRENGTH) out->paperTextureStrength = a.paperTextureStrength;
    if (flags & GFX_SKETCH_PAPER_TINT) out->paperTint = a.paperTint;
    if (flags & GFX_SKETCH_PAPER_MULTI_SCALE) out->paperMultiScale = a.paperMultiScale;
    // The copied data pointer refers to the sketch-owned bytes. The next image store or the
    // sketch's destruction releases them.
    if (flags & GFX_SKETCH_PAPER_IMAGE) out->paperImage = a.paperImage;
    if (flags & GFX_SKETCH_PEN_TYPE) out->penType = a.penType;
    if (flags & GFX_SKETCH_PEN_COLOUR) std::memcpy(out->penColour, a.penColour, 3);
    if (flags & GFX_SKETCH_PEN_NOISE) out->penNoise = a.penNoise;
    if (flags & GFX_SKETCH_PEN_WIDTH) out->penWidth = a.penWidth;
    if (flags & GFX_SKETCH_PEN_WIDTH_SENSITIVITY) out->penWidthSensitivity = a.penWidthSensitivity;
    if (flags & GFX_SKETCH_PEN_OPACITY) out->penOpacity = a.penOpacity;
    if (flags & GFX_SKETCH_PEN_OPACITY_SENSITIVITY) out->penOpacitySensitivity = a.penOpacitySensitivity;
    if (flags & GFX_SKETCH_ERASE_MODE) out->eraseMode = a.eraseMode;
    if (flags & GFX_SKETCH_SMOOTHING_LEVEL) out->smoothingLevel = a.smoothingLevel;
    if (flags & GFX_SKETCH_WIDTH_SCALE) out->widthScale = a.widthScale;
    // Statistics are computed only when requested.
    if (flags & GFX_SKETCH_STATS) out->stats = gfxComputeSketchStats(sketch);
    const GfxChunkArray& history = sketch->history;
    // Entries before the cursor can be undone, and the entry at the cursor can be redone. With
    // count 5 and cursor 3, undoKind comes from entry 2 and redoKind from entry 3. Cursor 0 gives
    // an undoKind of 0, and cursor equal to count gives a redoKind of 0.
    if (flags & GFX_SKETCH_UNDO_KIND)
        out->undoKind = history.cursor > 0 ? gfxHistoryAt(sketch, history.cursor - 1)->kind : 0;
    if (flags & GFX_SKETCH_REDO_KIND)
        out->redoKind = history.cursor < history.count ? gfxHistoryAt(sketch, history.cursor)->kind : 0;
    if (flags & GFX_SKETCH_REFINING) out->refining = gfxRenderIsRefining(sketch) ? 1 : 0;
    system->lastError = GFX_OK;
}

// ----------------------------------------------------------------------------------
// [SECTION] Layer attributes
// ----------------------------------------------------------------------------------
void gfxGetLayerAttributes(GfxSketch* sketch, int32_t position, GfxLayerAttributes* out)
{
    if (!sketch) return;
    // position is a display position, resolved through gfxLayerAtPosition. An unknown position or
    // a null out both give GFX_ERR_INVALID.
    GfxLayer* layer = gfxLayerAtPosition(sketch, position);
    if (!layer || !out) {
        sketch->system->lastError = GFX_ERR_INVALID;
        return;
    }
    const int32_t flags = out->flags;
    // All GFX_LAYER_NAME_BYTES bytes are copied, terminator included.
    if (flags & GFX_LAYER_NAME) std::memcpy(out->name, layer->name, GFX_LAYER_NAME_BYTES);
    if (flags & GFX_LAYER_OPACITY) out->opacity = layer->opacity;
    if (flags & GFX_LAYER_VISIBLE) out->visible = layer->visible;
    if (flags & GFX_LAYER_TEXTURE) {
        // The current layer, while visible, reports the shared live texture in place of its own.
        const bool live = position == sketch->attributes.currentLayer && layer->visible;
        out->texture = live ? sketch->liveTexture : layer->texture;
    }
    sketch->system->lastError = GFX_OK;
}

// Touches only the layer: no lastError is set and no sketch is needed.
void gfxApplyLayerAttributes(GfxLayer* layer, const GfxLayerAttributes& in)
{
    if (in.flags & GFX_LAYER_NAME) {
        size_t length = 0;
        while (length < GFX_LAYER_NAME_BYTES - 1 && in.name[length] != '\0') ++length;
        std::memcpy(layer->name, in.name, length);
        layer->name[length] = '\0';
    }
    if (in.flags & GFX_LAYER_OPACITY) layer->opacity = in.opacity;
    // A redraw of the whole layer is requested only when visibility actually changes.
    if ((in.flags & GFX_LAYER_VISIBLE) && in.visible != layer->visible) {
        layer->visible = in.visible;
        gfxMarkLayerRedrawAll(layer);
    }
}

// Shares its checks with gfxGetLayerAttributes: a null sketch returns silently, while a bad
// position or a null input gives GFX_ERR_INVALID.
void gfxSetLayerAttributes(GfxSketch* sketch, int32_t position, const GfxLayerAttributes* in)
{
    if (!sketch) return;
    GfxLayer* layer = gfxLayerAtPosition(sketch, position);
    if (!layer || !in) {
        sketch->system->lastError = GFX_ERR_INVALID;
        return;
    }
    gfxApplyLayerAttributes(layer, *in);
    sketch->system->lastError = GFX_OK;
}
