// View navigation: the gestures of the zoom, pan and rotate tools (canvas and layer),
// discrete steps, the wheel, arrow nudges, mirror, reset, fitting all strokes and the
// two-finger touch gestures.
//
// [SECTION] Gesture arithmetic
// [SECTION] Tool gestures
// [SECTION] Steps, wheel and arrows
// [SECTION] Mirror, reset and fit
// [SECTION] Touch gestures
#include "Document/DocumentController.h"
#include "App/Fatal.h"
#include "Canvas/Selection.h"
#include "Tools/ViewNavigation.h"
#include "WindowKeys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Shown by fitAllStrokes when the stroke box lacks a width or height, when the window has no size,
// or when the fitted scale falls outside the fit limits.
constexpr const char* MAXIMUM_POINT_MESSAGE =
    "Maximum point reached. Pan around to find strokes or choose a pin from the list.";
// HIDDEN_LAYER_MESSAGE: LayerOperations.h.

GfxGesture gestureOfKind(int32_t kind, float centreX, float centreY)
{
    // Sets only the kind and the centre; each caller then fills in the one transform field its
    // kind uses.
    GfxGesture g;
    g.kind = kind;
    g.centreX = centreX;
    g.centreY = centreY;
    return g;
}

// The canvas and layer variants of a tool map to the same gesture kind; every other tool, the pan
// tools included, drags as a pan.
int32_t toolGestureKind(int32_t tool)
{
    switch (tool) {
    case TOOL_ZOOM_CANVAS:
    case TOOL_ZOOM_LAYER: return GFX_GESTURE_ZOOM;
    case TOOL_ROTATE_CANVAS:
    case TOOL_ROTATE_LAYER: return GFX_GESTURE_ROTATE;
    default: return GFX_GESTURE_PAN;
    }
}

GfxSketchStats strokeStats(GfxSketch* canvas)
{
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(canvas, &a);
    return a.stats;
}

float strokesDiagonal(GfxSketch* canvas)
{
    const GfxSketchStats stats = strokeStats(canvas);
    // The length of the diagonal of the stroke bounds, taken from their width and height entries
    // (2 and 3); for example, a 300 by 400 box gives 500.
    return std::sqrt(stats.bounds[2] * stats.bounds[2] + stats.bounds[3] * stats.bounds[3]);
}

// The gesture kinds whose scale the pen follows when pen scaling with zoom is on.
bool scalesPen(int32_t gestureKind) { return gestureKind == GFX_GESTURE_ZOOM || gestureKind == GFX_GESTURE_COMBINED; }

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] Gesture arithmetic
// ---------------------------------------------------------------------------------------
GfxGesture toolDragGesture(int32_t gestureKind, float anchorX, float anchorY, float x, float y)
{
    // The gesture is built from the fixed anchor and the current point rather than the previous
    // point, so each update replaces the last one. Zoom is exp2 of the horizontal offset times
    // DRAG_ZOOM_RATE, which is 1 at the anchor and larger to the right. Rotation is positive for
    // leftward drags and is converted to degrees. A pan is the plain offset.
    GfxGesture g = gestureOfKind(gestureKind, anchorX, anchorY);
    switch (gestureKind) {
    case GFX_GESTURE_ZOOM: g.scaleX = std::exp2((x - anchorX) * DRAG_ZOOM_RATE); break;
    case GFX_GESTURE_ROTATE: g.angle = (anchorX - x) * DRAG_ROTATE_RATE * DEGREES_PER_RADIAN; break;
    default:
        g.translateX = x - anchorX;
        g.translateY = y - anchorY;
        break;
    }
    return g;
}

GfxGesture viewStepGesture(int32_t step, float centreX, float centreY)
{
    // The gesture starts as a pan about the centre, so the pan steps need only a translation; up
    // is positive y, as in the touch pan.
    GfxGesture g = gestureOfKind(GFX_GESTURE_PAN, centreX, centreY);
    switch (step) {
    case VIEW_STEP_SCALE_UP:
        g.kind = GFX_GESTURE_ZOOM;
        g.scaleX = STEP_ZOOM_IN;
        break;
    case VIEW_STEP_SCALE_DOWN:
        g.kind = GFX_GESTURE_ZOOM;
        g.scaleX = STEP_ZOOM_OUT;
        break;
    case VIEW_STEP_ROTATE_LEFT:
        g.kind = GFX_GESTURE_ROTATE;
        g.angle = -STEP_ROTATE_DEGREES;
        break;
    case VIEW_STEP_ROTATE_RIGHT:
        g.kind = GFX_GESTURE_ROTATE;
        g.angle = STEP_ROTATE_DEGREES;
        break;
    case VIEW_STEP_PAN_LEFT: g.translateX = -STEP_PAN_PIXELS; break;
    case VIEW_STEP_PAN_RIGHT: g.translateX = STEP_PAN_PIXELS; break;
    case VIEW_STEP_PAN_UP: g.translateY = STEP_PAN_PIXELS; break;
    case VIEW_STEP_PAN_DOWN: g.translateY = -STEP_PAN_PIXELS; break;
    default: break;  // an unknown step pans by nothing
    }
    return g;
}

int32_t wheelScaleSteps(int32_t delta)
{
    // Only whole notches count, truncated toward zero and then clamped. With a notch of 120, a
    // delta of 250 gives 2, -250 gives -2, and anything inside one notch gives 0. The negative
    // branch negates in 64 bits, so the most negative int32 value cannot overflow.
    int64_t steps = 0;
    if (delta >= WHEEL_NOTCH) steps = delta / WHEEL_NOTCH;
    else if (delta <= -WHEEL_NOTCH) steps = -(-static_cast<int64_t>(delta) / WHEEL_NOTCH);
    return static_cast<int32_t>(std::clamp<int64_t>(steps, -WHEEL_STEPS_LIMIT, WHEEL_STEPS_LIMIT));
}

float fitZoom(float boxWidth, float boxHeight, float windowWidth, float windowHeight)
{
    // Fits the axis that overflows the window more, which makes the other axis fit as well. For
    // example, a 400 by 100 box in an 800 by 800 window compares 0.5 with 0.125 and returns 800 /
    // 400 = 2. Both window sizes must be non-zero.
    return boxWidth / windowWidth > boxHeight / windowHeight ? windowWidth / boxWidth : windowHeight / boxHeight;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Tool gestures
// ---------------------------------------------------------------------------------------
float viewScaleOf(GfxSketch* canvas)
{
    float scale = 1.0f;
    // Only the scale is asked for; the other output is passed as null.
    gfxGetView(canvas, nullptr, &scale);
    return scale;
}

std::array<GfxGesture, 3> fitGestures(float centreX, float centreY, float scale, float windowWidth,
                                      float windowHeight)
{
    // The three gestures are applied in order: a zoom about the box centre, a pan by minus that
    // centre, then a pan by half the window. Together they bring the box centre to the window's
    // middle at the new scale.
    GfxGesture zoom = gestureOfKind(GFX_GESTURE_ZOOM, centreX, centreY);
    zoom.scaleX = scale;
    GfxGesture toOrigin = gestureOfKind(GFX_GESTURE_PAN, 0, 0);
    toOrigin.translateX = -centreX;
    toOrigin.translateY = -centreY;
    GfxGesture toCentre = gestureOfKind(GFX_GESTURE_PAN, 0, 0);
    toCentre.translateX = windowWidth / 2;
    toCentre.translateY = windowHeight / 2;
    return {zoom, toOrigin, toCentre};
}

float ViewNavigation::currentViewScale() { return viewScaleOf(document_.canvas()); }

// The canvas view moved: no pin is current any more, and the pin list shows it.
void ViewNavigation::noteCanvasViewChanged()
{
    document_.interfaceState().navigationChanged = true;
    document_.pins().clearCurrentPin();
}

void ViewNavigation::penScaleAfterZoom(float viewScaleBefore)
{
    // Does nothing when pen scaling is off or the earlier scale is zero, since it divides by it.
    // Otherwise the pen factor is multiplied by the scale ratio; for example, factor 1 with the
    // scale going from 2 to 3 gives 1.5.
    if (!document_.tools().penScalesWithZoom() || viewScaleBefore == 0) return;
    document_.tools().applyPenScale(document_.tools().penScaleFactor() * currentViewScale() / viewScaleBefore);
}

void ViewNavigation::beginInstantGesture(const GfxGesture& gesture, bool onLayer)
{
    // Begins and ends with the same gesture and no update between them, so the engine applies it
    // as one finished step; the engine is checked after each call.
    if (onLayer) {
        gfxBeginLayerGesture(document_.canvas(), &gesture);
        document_.checkEngine();
        gfxEndLayerGesture(document_.canvas(), &gesture);
    } else {
        gfxBeginViewGesture(document_.canvas(), &gesture);
        document_.checkEngine();
        gfxEndViewGesture(document_.canvas(), &gesture);
    }
    document_.checkEngine();
}

void ViewNavigation::beginToolGesture(const GfxSample& sample)
{
    ToolState& tools = document_.tools().state();
    // Clears all manipulation state. The anchor and the current point start equal, which gives an
    // identity zoom, a zero angle or a zero pan. The scale is recorded here for the pen adjustment
    // at the end.
    view_ = ViewManipulation{};
    view_.onLayer = isLayerTool(tools.tool);
    view_.gesture = toolDragGesture(toolGestureKind(tools.tool), sample.x, sample.y, sample.x, sample.y);
    view_.viewScaleBefore = currentViewScale();
    if (view_.onLayer) gfxBeginLayerGesture(document_.canvas(), &view_.gesture);
    else gfxBeginViewGesture(document_.canvas(), &view_.gesture);
    document_.checkEngine();
    view_.active = true;
    tools.interaction = INTERACTION_GESTURE;
}

void ViewNavigation::updateToolGesture(const GfxSample& sample)
{
    if (!view_.active) return;
    GfxGesture& g = view_.gesture;
    // The gesture is rebuilt from its stored anchor and kind, so only the latest sample matters.
    g = toolDragGesture(g.kind, g.centreX, g.centreY, sample.x, sample.y);
    // A layer gesture leaves the canvas view, the pins and the pen untouched.
    if (view_.onLayer) {
        gfxUpdateLayerGesture(document_.canvas(), &g);
        document_.checkEngine();
        return;
    }
    gfxUpdateViewGesture(document_.canvas(), &g);
    document_.checkEngine();
    // The pen only previews the drag's scale here; the final applyPenScale waits for the end and
    // uses the view's actual scale.
    if (g.kind == GFX_GESTURE_ZOOM && document_.tools().penScalesWithZoom()) document_.tools().previewPenScale(document_.tools().penScaleFactor() * g.scaleX);
    noteCanvasViewChanged();
}

// Ends the tool's gesture at `sample` (the release, shown at once), or where it last
// was when the interaction is finished from elsewhere.
void ViewNavigation::endToolGesture(const GfxSample* sample)
{
    if (!view_.active) return;
    if (sample) {
        updateToolGesture(*sample);
        document_.window().drawFrameNow();
    }
    // view_ is copied and marked inactive before the engine ends the gesture, so a repeated call
    // returns at the guard.
    const ViewManipulation v = view_;
    view_.active = false;
    if (v.onLayer) gfxEndLayerGesture(document_.canvas(), &v.gesture);
    else gfxEndViewGesture(document_.canvas(), &v.gesture);
    document_.checkEngine();
    document_.markChanged();
    if (v.onLayer) return;
    noteCanvasViewChanged();
    // Only a zoom changes the pen scale; rotations and pans leave it alone.
    if (v.gesture.kind == GFX_GESTURE_ZOOM) penScaleAfterZoom(v.viewScaleBefore);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Steps, wheel and arrows
// ---------------------------------------------------------------------------------------
void ViewNavigation::viewStep(int32_t step)
{
    // A step works about the middle of the client area and first ends any open interaction.
    document_.tools().finishInteraction();
    const float centreX = static_cast<float>(document_.windowState().clientWidth) / 2;
    const float centreY = static_cast<float>(document_.windowState().clientHeight) / 2;
    noteCanvasViewChanged();
    // The scale is read before the gesture so penScaleAfterZoom can compare it with the scale
    // afterwards.
    const float before = currentViewScale();
    const GfxGesture gesture = viewStepGesture(step, centreX, centreY);
    beginInstantGesture(gesture, false);
    document_.markChanged();
    document_.requestRedraw();
    if (gesture.kind == GFX_GESTURE_ZOOM) penScaleAfterZoom(before);
}

void ViewNavigation::mouseWheel(int32_t delta)
{
    const int32_t steps = wheelScaleSteps(delta);
    // Each notch is one full discrete step, applied one after another, up to WHEEL_STEPS_LIMIT in
    // either direction.
    for (int32_t i = 0; i < std::abs(steps); ++i) viewStep(steps > 0 ? VIEW_STEP_SCALE_UP : VIEW_STEP_SCALE_DOWN);
}

void ViewNavigation::arrowKey(int32_t key)
{
    ToolState& tools = document_.tools().state();
    float dx = 0;
    float dy = 0;
    // Arrow keys nudge by one unit, with up as +y. A shown marquee moves first; otherwise an open
    // transform moves and is sent to the engine; otherwise, only with a pan tool, the canvas or
    // current layer pans. Any other key returns without a redraw.
    switch (key) {
    case WINDOW_KEY_LEFT: dx = -1; break;
    case WINDOW_KEY_UP: dy = 1; break;
    case WINDOW_KEY_RIGHT: dx = 1; break;
    case WINDOW_KEY_DOWN: dy = -1; break;
    default: return;
    }
    Marquee& marquee = tools.marquee;
    TransformInProgress& t = tools.transform;
    if (marquee.shown) {
        marquee.x += dx;
        marquee.y += dy;
    } else if (t.active) {
        t.centreX += dx;
        t.centreY += dy;
        document_.selection().sendTransform();
    } else if (tools.tool == TOOL_PAN_CANVAS || tools.tool == TOOL_PAN_LAYER) {
        const bool onLayer = tools.tool == TOOL_PAN_LAYER;
        // A hidden current layer refuses the nudge before the interaction is finished.
        if (onLayer && document_.tools().refusedOnHiddenLayer()) return;
        document_.tools().finishInteraction();
        GfxGesture g = gestureOfKind(GFX_GESTURE_PAN, 0, 0);
        g.translateX = dx;
        g.translateY = dy;
        if (onLayer) {
            // Unlike beginInstantGesture, the pan is also sent as an update between begin and end.
            gfxBeginLayerGesture(document_.canvas(), &g);
            document_.checkEngine();
            gfxUpdateLayerGesture(document_.canvas(), &g);
            document_.checkEngine();
            gfxEndLayerGesture(document_.canvas(), &g);
        } else {
            gfxBeginViewGesture(document_.canvas(), &g);
            document_.checkEngine();
            gfxUpdateViewGesture(document_.canvas(), &g);
            document_.checkEngine();
            gfxEndViewGesture(document_.canvas(), &g);
            noteCanvasViewChanged();
        }
        document_.checkEngine();
        document_.markChanged();
    }
    document_.requestRedraw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Mirror, reset and fit
// ---------------------------------------------------------------------------------------
void ViewNavigation::flipCanvas(bool horizontally)
{
    document_.tools().finishInteraction();
    // Mirrors about the client area's middle by scaling one axis by -1; the pen scale is left as
    // it is.
    GfxGesture g = gestureOfKind(GFX_GESTURE_SCALE, static_cast<float>(document_.windowState().clientWidth) / 2,
                                 static_cast<float>(document_.windowState().clientHeight) / 2);
    g.scaleX = horizontally ? -1.0f : 1.0f;
    g.scaleY = horizontally ? 1.0f : -1.0f;
    beginInstantGesture(g, false);
    document_.markChanged();
    noteCanvasViewChanged();
    document_.requestRedraw();
}

void ViewNavigation::resetView()
{
    document_.tools().finishInteraction();
    // The diagonal is measured only when pen scaling is on; a zero diagonal before the reset sets
    // the pen factor to 1 afterwards.
    const float before = document_.tools().penScalesWithZoom() ? strokesDiagonal(document_.canvas()) : 0.0f;
    gfxResetView(document_.canvas());
    document_.checkEngine();
    document_.markChanged();
    noteCanvasViewChanged();
    if (document_.tools().penScalesWithZoom()) {
        // The strokes' size on screen changed by after / before; the pen follows it.
        const float after = strokesDiagonal(document_.canvas());
        document_.tools().applyPenScale(before == 0 ? 1.0f : document_.tools().penScaleFactor() * after / before);
    }
    document_.requestRedraw();
}

void ViewNavigation::fitAllStrokes()
{
    // The usage event "Center And Scale Artwork" is sent here once usage analytics exist.
    const GfxSketchStats stats = strokeStats(document_.canvas());
    // Whether there is anything to fit goes by the centre lines; the fit itself by all
    // the ink shows, so that every stroke lies whole inside the canvas area (the
    // window below the menu strip), clear of its edges.
    if (stats.bounds[2] <= 0 && stats.bounds[3] <= 0) return;  // nothing drawn
    const float windowWidth = static_cast<float>(document_.windowState().clientWidth);
    const float windowHeight = static_cast<float>(document_.windowState().clientHeight);
    // A box without width or height, or a window without size, has no fitting zoom.
    if (stats.bounds[2] <= 0 || stats.bounds[3] <= 0 || windowWidth <= 0 || windowHeight <= 0) {
        showWarning(&document_, MAXIMUM_POINT_MESSAGE);
        return;
    }
    const float x = stats.inkBounds[0];
    const float y = stats.inkBounds[1];
    const float w = stats.inkBounds[2];
    const float h = stats.inkBounds[3];
    const float zoom = fitZoom(w, h, FIT_FILL_FRACTION * windowWidth, FIT_FILL_FRACTION * windowHeight);
    // The interaction is finished only after the early returns, so a warning alone leaves it open.
    document_.tools().finishInteraction();
    const float before = currentViewScale();
    // Whether the result is reachable is judged in double from the scale the fit would produce.
    // The fit is applied even when that scale is out of range, and the warning follows the redraw
    // request.
    const double resulting = static_cast<double>(before) * zoom;
    const bool reachable = resulting > FIT_SCALE_LOWEST && resulting < FIT_SCALE_HIGHEST;

    for (const GfxGesture& gesture : fitGestures(x + w / 2, y + h / 2, zoom, windowWidth, windowHeight))
        beginInstantGesture(gesture, false);
    document_.markChanged();
    noteCanvasViewChanged();
    // The pan gestures do not change the scale, so the ratio reflects the fit's zoom alone.
    penScaleAfterZoom(before);
    document_.requestRedraw();
    if (!reachable) showWarning(&document_, MAXIMUM_POINT_MESSAGE);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Touch gestures
// ---------------------------------------------------------------------------------------
void ViewNavigation::touchGestureBegin(const TouchGestureInput& input)
{
    ToolState& tools = document_.tools().state();
    // With the image placement or selection transform tool, the open interaction is kept so that
    // two fingers can work on it; any other tool finishes it first.
    const bool transforming = tools.tool == TOOL_IMAGE_PLACEMENT || tools.tool == TOOL_TRANSFORM_SELECTION;
    if (!transforming) document_.tools().finishInteraction();
    TransformInProgress& t = tools.transform;
    if (transforming && t.active && input.kind == TOUCH_GESTURE_COMBINED) {
        // Two fingers move, size and turn the open rectangle itself.
        t.startCentreX = t.centreX;
        t.startCentreY = t.centreY;
        t.startWidth = t.width;
        t.startHeight = t.height;
        t.startAngle = t.angle;
        // The start values are a snapshot; every update sets the rectangle relative to them.
        tools.interaction = INTERACTION_SHAPE_TRANSFORM;
        document_.window().setCursor(CursorKind::Invisible);
        return;
    }
    // An image being placed keeps its element open, which no view gesture may cross.
    if (t.active && !t.selection) return;
    const bool onLayer = isLayerTool(tools.tool);
    // A layer tool on a hidden current layer shows a warning and starts no gesture.
    if (onLayer && !document_.layers().currentVisible()) {
        showWarning(&document_, HIDDEN_LAYER_MESSAGE);
        return;
    }
    GfxGesture g = gestureOfKind(GFX_GESTURE_PAN, input.centreX, input.centreY);
    switch (input.kind) {
    case TOUCH_GESTURE_PAN:
        // The same sense as every update (y upwards), so the first report does not jump.
        g.translateX = TOUCH_PAN_RATE * input.dx;
        g.translateY = -TOUCH_PAN_RATE * input.dy;
        break;
    case TOUCH_GESTURE_ZOOM:
        g.kind = GFX_GESTURE_ZOOM;
        // The amount acts as an exponent: 0 gives scale 1, and each further 1 /
        // TOUCH_ZOOM_EXPONENT doubles it.
        g.scaleX = std::exp2(input.amount * TOUCH_ZOOM_EXPONENT);
        break;
    case TOUCH_GESTURE_ROTATE:
        g.kind = GFX_GESTURE_ROTATE;
        g.angle = input.angle;
        break;
    case TOUCH_GESTURE_COMBINED:
        g.kind = GFX_GESTURE_COMBINED;
        // Combined values are taken as they come, as totals since the gesture began.
        g.scaleX = g.scaleY = input.amount;
        g.translateX = input.dx;
        g.translateY = input.dy;
        g.angle = input.angle;
        break;
    // An unknown kind starts nothing and leaves the interaction as it was.
    default: return;
    }
    view_ = ViewManipulation{};
    view_.onLayer = onLayer;
    view_.gesture = g;
    view_.touchKind = input.kind;
    view_.viewScaleBefore = currentViewScale();
    if (onLayer) gfxBeginLayerGesture(document_.canvas(), &g);
    else gfxBeginViewGesture(document_.canvas(), &g);
    document_.checkEngine();
    view_.active = true;
    tools.interaction = INTERACTION_TOUCH_GESTURE;
    document_.window().setCursor(CursorKind::Invisible);
}

void ViewNavigation::touchGestureUpdate(const TouchGestureInput& input)
{
    ToolState& tools = document_.tools().state();
    TransformInProgress& t = tools.transform;
    if (tools.interaction == INTERACTION_SHAPE_TRANSFORM && t.active) {
        // The size follows half of the pinch: an amount of 1.5 gives 1.25, and an amount of 1
        // leaves the size unchanged.
        const float sizeFactor = (input.amount - 1) * 0.5f + 1;
        t.centreX = t.startCentreX + input.dx;
        t.centreY = t.startCentreY + input.dy;
        t.width = t.startWidth * sizeFactor;
        t.height = t.startHeight * sizeFactor;
        t.angle = t.startAngle + input.angle;
        document_.selection().sendTransform();
        document_.requestRedraw();
        return;
    }
    // Reports for a gesture that never started, or one already ended, are ignored.
    if (tools.interaction != INTERACTION_TOUCH_GESTURE || !view_.active) return;
    GfxGesture& g = view_.gesture;
    switch (view_.touchKind) {
    // Pan, zoom and rotate add each report into the gesture, so their reports are increments;
    // combined reports replace the values outright.
    case TOUCH_GESTURE_PAN:
        g.translateX += TOUCH_PAN_RATE * input.dx;
        g.translateY -= TOUCH_PAN_RATE * input.dy;
        break;
    case TOUCH_GESTURE_ZOOM:
        // Zoom and rotate follow the fingers' current centre.
        g.centreX = input.centreX;
        g.centreY = input.centreY;
        g.scaleX *= std::exp2(input.amount * TOUCH_ZOOM_EXPONENT);
        break;
    case TOUCH_GESTURE_ROTATE:
        g.centreX = input.centreX;
        g.centreY = input.centreY;
        g.angle += input.angle;
        break;
    case TOUCH_GESTURE_COMBINED:
        g.centreX = input.centreX;
        g.centreY = input.centreY;
        g.scaleX = g.scaleY = input.amount;
        g.translateX = input.dx;
        g.translateY = input.dy;
        g.angle = input.angle;
        break;
    default: break;
    }
    if (view_.onLayer) {
        gfxUpdateLayerGesture(document_.canvas(), &g);
        document_.checkEngine();
    } else {
        gfxUpdateViewGesture(document_.canvas(), &g);
        document_.checkEngine();
        // The pen previews zoom and combined scales only; the applied scale waits for the
        // gesture's end.
        if (scalesPen(g.kind) && document_.tools().penScalesWithZoom()) document_.tools().previewPenScale(document_.tools().penScaleFactor() * g.scaleX);
        noteCanvasViewChanged();
    }
    document_.requestRedraw();
}

void ViewNavigation::touchGestureEnd(const TouchGestureInput& input)
{
    ToolState& tools = document_.tools().state();
    (void)input;  // the last update already carried the gesture's values
    // A shape transform ends without an engine call, since each update already sent its changes.
    if (tools.interaction == INTERACTION_SHAPE_TRANSFORM) {
        tools.interaction = INTERACTION_IDLE;
        document_.tools().restoreCursor();
        return;
    }
    // Any other interaction is left alone, so a stray end report does nothing.
    if (tools.interaction != INTERACTION_TOUCH_GESTURE) return;
    tools.interaction = INTERACTION_IDLE;
    endTouchGesture();
}

void ViewNavigation::endTouchGesture()
{
    if (!view_.active) return;
    // As with the tool gesture, view_ is copied and marked inactive before the engine ends the
    // gesture.
    const ViewManipulation v = view_;
    view_.active = false;
    if (v.onLayer) gfxEndLayerGesture(document_.canvas(), &v.gesture);
    else gfxEndViewGesture(document_.canvas(), &v.gesture);
    document_.checkEngine();
    if (!v.onLayer) {
        // The pen follows zoom and combined gestures, measured against the scale recorded when the
        // gesture began.
        if (scalesPen(v.gesture.kind)) penScaleAfterZoom(v.viewScaleBefore);
        noteCanvasViewChanged();
    }
    document_.markChanged();
    document_.tools().restoreCursor();
    document_.requestRedraw();
}
