// The view: viewport, view and layer gestures, reset, and the gesture maths.
#include "GfxInternal.h"

#include <GL/glew.h>

#include <cmath>

// ----------------------------------------------------------------------------------
// [SECTION] Gesture maths
// ----------------------------------------------------------------------------------
GfxMatrix gfxGestureMatrix(const GfxGesture& g)
{
    // Each kind except pan and combined is built as T(c)·A·T(−c), so the centre stays fixed. For
    // example, a zoom of 2 about (100, 50) moves (110, 50) to (120, 50): 10 from the centre
    // becomes 20.
    const GfxMatrix toCentre = gfxMatrixTranslate(g.centreX, g.centreY);
    const GfxMatrix fromCentre = gfxMatrixTranslate(-g.centreX, -g.centreY);
    GfxMatrix about = gfxMatrixIdentity();  // the part applied about the centre
    switch (g.kind) {
    case GFX_GESTURE_ZOOM: about = gfxMatrixScale(g.scaleX, g.scaleX); break;
    // A pan ignores the centre and is a plain translation.
    case GFX_GESTURE_PAN: return gfxMatrixTranslate(g.translateX, g.translateY);
    case GFX_GESTURE_ROTATE: about = gfxMatrixRotate(g.angle); break;
    case GFX_GESTURE_SCALE: about = gfxMatrixScale(g.scaleX, g.scaleY); break;
    case GFX_GESTURE_COMBINED: {
        about = gfxMatrixMultiply(gfxMatrixRotate(g.angle), gfxMatrixScale(g.scaleX, g.scaleX));
        const GfxMatrix centred = gfxMatrixMultiply(toCentre, gfxMatrixMultiply(about, fromCentre));
        // The translation is applied last, after the rotation and uniform zoom about the centre,
        // so it moves the result in screen space.
        return gfxMatrixMultiply(gfxMatrixTranslate(g.translateX, g.translateY), centred);
    }
    // An unknown kind leaves everything unchanged.
    default: return gfxMatrixIdentity();
    }
    return gfxMatrixMultiply(toCentre, gfxMatrixMultiply(about, fromCentre));
}

float gfxGestureScaleFactor(const GfxGesture& g)
{
    switch (g.kind) {
    case GFX_GESTURE_ZOOM:
    case GFX_GESTURE_COMBINED: return g.scaleX;
    // A non-uniform scale is tracked as the mean of its magnitudes, so that mirroring does not
    // make the accumulated scale negative. For example, 2 and −0.5 give 1.25.
    case GFX_GESTURE_SCALE: return 0.5f * (std::fabs(g.scaleX) + std::fabs(g.scaleY));
    default: return 1.0f;
    }
}

void gfxGestureFromMatrix(const float* matrix, GfxGesture* gesture)
{
    // The matrix is read as a 4×4 array whose elements 12 and 13 hold the translation. The scale
    // comes from the length of the first column and the angle, in degrees, from its direction. For
    // example, a = 0 and b = 2 give a scale of 2 at 90 degrees. Any shear or non-uniform scale is
    // not carried over.
    if (!matrix || !gesture) return;
    const double a = matrix[0];
    const double b = matrix[1];
    *gesture = GfxGesture{};
    gesture->kind = GFX_GESTURE_COMBINED;
    gesture->centreX = gesture->centreY = 0;
    gesture->scaleX = gesture->scaleY = static_cast<float>(std::sqrt(a * a + b * b));
    gesture->translateX = matrix[12];
    gesture->translateY = matrix[13];
    gesture->angle = static_cast<float>(std::atan2(b, a) * 180.0 / 3.14159265358979323846);
}

namespace {

// This range test requires the gesture kinds to be numbered contiguously from zoom to combined.
bool validGestureKind(int32_t kind) { return kind >= GFX_GESTURE_ZOOM && kind <= GFX_GESTURE_COMBINED; }

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Input from touch drivers can carry NaN or infinity; such a value would poison
// the view for good, so it falls back to "no change".
GfxGesture sanitisedGesture(const GfxGesture& in)
{
    GfxGesture g = in;
    g.centreX = finiteOr(g.centreX, 0);
    g.centreY = finiteOr(g.centreY, 0);
    g.scaleX = finiteOr(g.scaleX, 1);
    g.scaleY = finiteOr(g.scaleY, 1);
    g.translateX = finiteOr(g.translateX, 0);
    g.translateY = finiteOr(g.translateY, 0);
    g.angle = finiteOr(g.angle, 0);
    return g;
}

// Keeps |accumulated x factor| within the view scale limits, keeping the sign.
float clampViewFactor(float factor, float accumulated)
{
    // Limits are enforced on the product with the accumulated scale. For example, with an
    // accumulated scale of 2, the factor is held between GFX_VIEW_SCALE_MIN/2 and
    // GFX_VIEW_SCALE_MAX/2. A zero accumulated scale cannot be divided by, so the factor passes
    // through unchanged.
    const double base = std::fabs(static_cast<double>(accumulated));
    if (base == 0) return factor;
    const double magnitude = std::fabs(static_cast<double>(factor));
    double clamped = magnitude;
    if (base * magnitude < GFX_VIEW_SCALE_MIN) clamped = GFX_VIEW_SCALE_MIN / base;
    if (base * magnitude > GFX_VIEW_SCALE_MAX) clamped = GFX_VIEW_SCALE_MAX / base;
    return static_cast<float>(factor < 0 ? -clamped : clamped);
}

GfxGesture clampedViewGesture(const GfxGesture& in, float viewScale)
{
    GfxGesture g = sanitisedGesture(in);
    // Both axes are clamped against the same view scale. The kind from the input is kept here; the
    // callers overwrite it.
    g.scaleX = clampViewFactor(g.scaleX, viewScale);
    g.scaleY = clampViewFactor(g.scaleY, viewScale);
    return g;
}

// Negative factors become 0, except for the non-uniform scale, where a negative
// factor is a mirror (flipping a layer) and keeps its sign. The magnitude is kept
// above the smallest scale so the layer matrix stays invertible (a zero scale would
// lose the layer for good).
float clampLayerFactor(float factor, float accumulated, bool mayMirror)
{
    const bool mirror = mayMirror && factor < 0;
    float magnitude = mirror ? -factor : factor;
    // The negated comparison also turns a NaN magnitude into 0.
    if (!(magnitude >= 0)) magnitude = 0;
    const double base = std::fabs(static_cast<double>(accumulated));
    if (base > 0 && base * magnitude < GFX_VIEW_SCALE_MIN) magnitude = static_cast<float>(GFX_VIEW_SCALE_MIN / base);
    if (base > 0 && base * magnitude > GFX_VIEW_SCALE_MAX) magnitude = static_cast<float>(GFX_VIEW_SCALE_MAX / base);
    return mirror ? -magnitude : magnitude;
}

// `kind` is the kind the gesture was begun with (update and end keep it).
GfxGesture clampedLayerGesture(const GfxGesture& in, int32_t kind, float layerScale)
{
    GfxGesture g = sanitisedGesture(in);
    // The begun kind replaces whatever the caller passes, so a gesture cannot switch kind between
    // begin, update and end. Only a scale gesture may mirror.
    g.kind = kind;
    const bool mayMirror = kind == GFX_GESTURE_SCALE;
    g.scaleX = clampLayerFactor(g.scaleX, layerScale, mayMirror);
    g.scaleY = clampLayerFactor(g.scaleY, layerScale, mayMirror);
    return g;
}

void markAllFramesStale(GfxSketch* sketch)
{
    // Clearing frameWritten on every layer forces each cached frame to be drawn again under the
    // new view.
    for (int32_t slot = 0; slot < sketch->layerTable.count; ++slot)
        if (GfxLayer* layer = gfxLayerAtSlot(sketch, slot)) layer->frameWritten = 0;
}

}  // namespace

void gfxViewChanged(GfxSketch* sketch)
{
    // viewInverse is recomputed here so that it always matches view after any change.
    gfxMatrixInvert(sketch->view, &sketch->viewInverse);
    markAllFramesStale(sketch);
    sketch->viewRedraw = 1;
}

void gfxApplyViewTransform(GfxSketch* sketch, const GfxMatrix& transform, float scaleFactor)
{
    // Left-multiplying applies the transform in screen space, after the existing view. viewScale
    // accumulates the factor multiplicatively.
    sketch->view = gfxMatrixMultiply(transform, sketch->view);
    sketch->viewScale *= scaleFactor;
    // The paper moves, turns and zooms with the canvas.
    sketch->paper.textureMatrix = gfxMatrixMultiply(transform, sketch->paper.textureMatrix);
    gfxViewChanged(sketch);
}

// ----------------------------------------------------------------------------------
// [SECTION] View
// ----------------------------------------------------------------------------------
void gfxResetView(GfxSketch* sketch)
{
    if (!sketch) return;
    if (gfxCheckBusy(sketch) != GFX_OK) return;
    // frameMatrix is reset along with the view, so no stale frame placement survives the reset.
    sketch->view = sketch->frameMatrix = sketch->viewInverse = gfxMatrixIdentity();
    sketch->viewScale = 1.0f;
    sketch->paper.textureMatrix = gfxMatrixIdentity();
    markAllFramesStale(sketch);
    sketch->viewRedraw = 1;
    sketch->system->lastError = GFX_OK;
}

void gfxGetView(GfxSketch* sketch, float* matrix, float* viewScale)
{
    if (!sketch) return;
    // Both outputs are optional. The matrix is copied as its raw 16 floats.
    if (matrix) std::memcpy(matrix, sketch->view.m, sizeof sketch->view.m);
    if (viewScale) *viewScale = sketch->viewScale;
    sketch->system->lastError = GFX_OK;
}

void gfxBeginViewGesture(GfxSketch* sketch, const GfxGesture* gesture)
{
    if (!sketch) return;
    if (gfxCheckBusy(sketch) != GFX_OK) return;
    if (!gesture || !validGestureKind(gesture->kind)) {
        gfxFail(sketch, GFX_ERR_INVALID);
        return;
    }
    // The kind is stored plus one, so 0 means no gesture is in progress. Until the gesture ends,
    // it is only kept for drawing and is not folded into the view.
    sketch->viewGesture.kind = gesture->kind + 1;
    sketch->viewGesture.gesture = clampedViewGesture(*gesture, sketch->viewScale);
    sketch->viewRedraw = 1;
    sketch->system->lastError = GFX_OK;
}

void gfxUpdateViewGesture(GfxSketch* sketch, const GfxGesture* gesture)
{
    if (!sketch) return;
    // Update does no busy check and no kind check, because the kind is always replaced by the one
    // begun.
    if (!gesture || sketch->viewGesture.kind == 0) {
        gfxFail(sketch, GFX_ERR_INVALID);
        return;
    }
    GfxGesture g = clampedViewGesture(*gesture, sketch->viewScale);
    g.kind = sketch->viewGesture.kind - 1;  // the kind is the one begun
    sketch->viewGesture.gesture = g;
    sketch->viewRedraw = 1;
    sketch->system->lastError = GFX_OK;
}

void gfxEndViewGesture(GfxSketch* sketch, const GfxGesture* gesture)
{
    if (!sketch) return;
    if (!gesture || sketch->viewGesture.kind == 0 || !validGestureKind(gesture->kind)) {
        gfxFail(sketch, GFX_ERR_INVALID);
        return;
    }
    GfxGesture g = clampedViewGesture(*gesture, sketch->viewScale);
    g.kind = sketch->viewGesture.kind - 1;
    // The state is cleared before the view changes. The whole gesture is then composed into the
    // view once, with its scale factor multiplied into viewScale.
    sketch->viewGesture = GfxGestureState{};
    gfxApplyViewTransform(sketch, gfxGestureMatrix(g), gfxGestureScaleFactor(g));
    sketch->system->lastError = GFX_OK;
}

// ----------------------------------------------------------------------------------
// [SECTION] Layer gestures
// ----------------------------------------------------------------------------------
namespace {

GfxLayer* gestureLayer(GfxSketch* sketch)
{
    // A negative layerGestureSlot means no layer gesture is in progress.
    return sketch->layerGestureSlot >= 0 ? gfxLayerAtSlot(sketch, sketch->layerGestureSlot) : nullptr;
}

}  // namespace

void gfxBeginLayerGesture(GfxSketch* sketch, const GfxGesture* gesture)
{
    if (!sketch) return;
    if (gfxCheckBusy(sketch) != GFX_OK) return;
    GfxLayer* layer = gfxCurrentLayer(sketch);
    if (!layer || !gesture || !validGestureKind(gesture->kind)) {
        gfxFail(sketch, GFX_ERR_INVALID);
        return;
    }
    layer->gesture.kind = gesture->kind + 1;
    layer->gesture.gesture = clampedLayerGesture(*gesture, gesture->kind, layer->scale);
    // The slot is remembered so that update and end reach the layer the gesture began on, even if
    // the current layer changes meanwhile.
    sketch->layerGestureSlot = layer->slot;
    gfxMarkLayerRedrawAll(layer);
    sketch->system->lastError = GFX_OK;
}

void gfxUpdateLayerGesture(GfxSketch* sketch, const GfxGesture* gesture)
{
    if (!sketch) return;
    GfxLayer* layer = gestureLayer(sketch);
    if (!layer || !gesture) {
        gfxFail(sketch, GFX_ERR_INVALID);
        return;
    }
    layer->gesture.gesture = clampedLayerGesture(*gesture, layer->gesture.kind - 1, layer->scale);
    gfxMarkLayerRedrawAll(layer);
    sketch->system->lastError = GFX_OK;
}

void gfxEndLayerGesture(GfxSketch* sketch, const GfxGesture* gesture)
{
    if (!sketch) return;
    GfxLayer* layer = gestureLayer(sketch);
    if (!layer || !gesture || !validGestureKind(gesture->kind)) {
        gfxFail(sketch, GFX_ERR_INVALID);
        return;
    }
    const GfxGesture g = clampedLayerGesture(*gesture, layer->gesture.kind - 1, layer->scale);
    // The gesture ends whatever happens next, so the busy rule releases the sketch.
    layer->gesture = GfxGestureState{};
    sketch->layerGestureSlot = -1;
    gfxMarkLayerRedrawAll(layer);
    gfxDiscardFutureIfPending(sketch);
    const GfxTransformRecord previous{layer->matrix, layer->scale};
    // The previous matrix and scale go into the history record. If the append fails, the function
    // returns with the gesture already ended and the layer's transform untouched.
    if (gfxAppendRecordWithHistory(layer, GFX_RECORD_LAYER_TRANSFORMED, &previous, sizeof previous) < 0) return;
    const GfxMatrix screen = gfxMatrixMultiply(gfxGestureMatrix(g), sketch->view);
    // The gesture is a screen-space change, so it is carried into canvas space as
    // viewInverse·G·view·M. The layer then appears on screen exactly as it did during the gesture.
    layer->matrix = gfxMatrixMultiply(sketch->viewInverse, gfxMatrixMultiply(screen, layer->matrix));
    gfxMatrixInvert(layer->matrix, &layer->inverse);
    layer->scale *= gfxGestureScaleFactor(g);
    layer->frameWritten = 0;
    sketch->system->lastError = GFX_OK;
}

// ----------------------------------------------------------------------------------
// [SECTION] Viewport
// ----------------------------------------------------------------------------------
void gfxSetViewport(GfxSketch* sketch, float x, float y, float width, float height)
{
    if (!sketch) return;
    // The first viewport only places the canvas; later moves of the origin pan the
    // view back so the drawing stays where it was on screen.
    if (sketch->viewportSet && (x != sketch->viewport[0] || y != sketch->viewport[1]))
        gfxApplyViewTransform(sketch, gfxMatrixTranslate(sketch->viewport[0] - x, sketch->viewport[1] - y), 1.0f);
    sketch->viewport[0] = x;
    sketch->viewport[1] = y;
    sketch->viewport[2] = width;
    sketch->viewport[3] = height;
    sketch->viewportSet = 1;
    // Sizes are truncated to whole pixels, and non-positive sizes count as 0.
    const int32_t w = width > 0 ? static_cast<int32_t>(width) : 0;
    const int32_t h = height > 0 ? static_cast<int32_t>(height) : 0;
    // Textures only grow, one axis at a time. For example, 800×600 with a new viewport of 1024×500
    // becomes 1024×600, and a smaller viewport keeps the larger textures.
    if (w > sketch->layerTextureSize[0] || h > sketch->layerTextureSize[1]) {
        // Cached textures are re-created at the new size when next drawn.
        for (int32_t slot = 0; slot < sketch->layerTable.count; ++slot) {
            GfxLayer* layer = gfxLayerAtSlot(sketch, slot);
            if (!layer) continue;
            if (layer->texture) glDeleteTextures(1, &layer->texture);
            layer->texture = 0;
            // A cachedIndex of −1 invalidates whatever the deleted texture held.
            layer->cachedIndex = -1;
            gfxMarkLayerRedrawAll(layer);
        }
        if (sketch->liveTexture) glDeleteTextures(1, &sketch->liveTexture);
        sketch->liveTexture = 0;
        if (sketch->render.refineTexture) glDeleteTextures(1, &sketch->render.refineTexture);
        sketch->render.refineTexture = 0;
        // Resetting refineSlot to −1 means no layer is tied to the deleted refine texture.
        sketch->render.refineSlot = -1;
        if (w > sketch->layerTextureSize[0]) sketch->layerTextureSize[0] = w;
        if (h > sketch->layerTextureSize[1]) sketch->layerTextureSize[1] = h;
    }
    sketch->needsRedraw = 1;
    sketch->system->lastError = GFX_OK;
}

void gfxGetViewport(GfxSketch* sketch, float* rect)
{
    if (!sketch) return;
    // rect must have room for four floats: x, y, width and height.
    if (rect) std::memcpy(rect, sketch->viewport, sizeof sketch->viewport);
    sketch->system->lastError = GFX_OK;
}
