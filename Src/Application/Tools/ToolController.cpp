// The tools: pointer input routed by ToolId and InteractionState, finishInteraction,
// the tool switch and the temporary tools, pens and pen scaling, colour picking and
// the cursor of each tool.
//
// [SECTION] Cursors
// [SECTION] Set-up
// [SECTION] press
// [SECTION] drag, release, hover
// [SECTION] Multi-line and polygon vertices
// [SECTION] Transforms in progress
// [SECTION] finishInteraction
// [SECTION] Tool switch and temporary tools
// [SECTION] Presets, width, opacity and pen scaling
// [SECTION] Colour picking
#include "Document/DocumentController.h"
#include "App/Fatal.h"
#include "Commands/KeyCombos.h"
#include "Canvas/Selection.h"
#include "GUI/BrushPresetLibrary.h"
#include "Tools/ToolController.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

// HIDDEN_LAYER_MESSAGE: LayerOperations.h, shared with the layer operations.

namespace {

GfxSketchAttributes readAttributes(GfxSketch* canvas, int32_t flags)
{
    GfxSketchAttributes attributes;
    attributes.flags = flags;
    gfxGetSketchAttributes(canvas, &attributes);
    return attributes;
}

int32_t elementKindOfTool(int32_t tool)
{
    switch (tool) {
    case TOOL_LINE: return GFX_ELEMENT_LINE;
    case TOOL_MULTI_LINE: return GFX_ELEMENT_MULTI_LINE;
    case TOOL_POLYGON: return GFX_ELEMENT_POLYGON;
    case TOOL_SQUARE: return GFX_ELEMENT_RECTANGLE;
    case TOOL_CIRCLE: return GFX_ELEMENT_ELLIPSE;
    case TOOL_IMAGE_PLACEMENT: return GFX_ELEMENT_IMAGE;
    default: return GFX_ELEMENT_FREEHAND;
    }
}

GfxElementInput samplesInput(int32_t kind, const GfxSample* samples, int32_t count)
{
    GfxElementInput input;
    input.kind = kind;
    input.sampleCount = samples ? count : 0;
    input.samples = samples;
    return input;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] Cursors
// ---------------------------------------------------------------------------------------
void ToolController::setToolCursor()
{
    cursor_ = cursorForTool(state_.tool, document_.windowState().showCursor, static_cast<CursorKind>(document_.windowState().cursorMode));
    if (cursor_ == CursorKind::BrushOutline) refreshBrushOutline();
    document_.windowState().cursor = cursor_;
    document_.window().setCursor(cursor_);
}

void ToolController::toggleCursor()
{
    document_.windowState().showCursor = !document_.windowState().showCursor;
    setToolCursor();
}

// Rebuilds the outline when it is the tool's cursor and the pen's width or scale
// changed since the window layer got the last one.
void ToolController::refreshBrushOutline()
{
    if (cursor_ != CursorKind::BrushOutline) return;
    const GfxSketchAttributes a =
        readAttributes(canvas(), GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_WIDTH_SCALE | GFX_SKETCH_PEN_TYPE);
    // The wide marker's cells reach three radii each way; its outline says so. (Going by
    // the pen type rather than by the preset's index also covers the docked wide marker.)
    const bool wide = a.penType == PEN_TYPE_WIDE_MARKER && !state_.eraserInUse;
    const float diameter = brushOutlineDiameter(a.penWidth, a.widthScale, wide);
    if (diameter == state_.outlineDiameter) return;
    state_.outlineDiameter = diameter;
    document_.window().setBrushOutlineCursor(brushOutlineImage(diameter));
}

GfxSketch* ToolController::canvas() const { return document_.canvas(); }

void ToolController::restoreCursor() { document_.window().setCursor(cursor_); }

// ---------------------------------------------------------------------------------------
// [SECTION] Set-up
// ---------------------------------------------------------------------------------------
void ToolController::initialise()
{
    state_ = ToolState{};
    document_.view().forget();
    // A jump to a pin rescales the view; with pen scaling on, the pen follows it.
    document_.pins().list().hooks.viewScaled = [this](float ratio) {
        if (ratio > 0) document_.view().penScaleAfterZoom(document_.view().currentViewScale() / ratio);
    };
    sharePenScaling();
    usePreset(state_.penPresetId);
    setToolCursor();
}

void ToolController::afterNewCanvas()
{
    GfxSketchAttributes scale;
    scale.flags = GFX_SKETCH_WIDTH_SCALE;
    scale.widthScale = 1.0f;
    gfxSetSketchAttributes(canvas(), &scale);
    // Nothing of the old canvas's selection or vertices belongs to the new one.
    document_.view().forget();
    state_.marquee = Marquee{};
    state_.transform = TransformInProgress{};
    state_.placement = VertexPlacement{};
    state_.interaction = INTERACTION_IDLE;
    usePreset(state_.penPresetId);
}

// ---------------------------------------------------------------------------------------
// [SECTION] press
// ---------------------------------------------------------------------------------------
bool ToolController::refusedOnHiddenLayer()
{
    if (!actsOnCurrentLayer(state_.tool) || document_.layers().currentVisible()) return false;
    showWarning(&document_, HIDDEN_LAYER_MESSAGE);
    return true;
}

void ToolController::press(int32_t modifiers, bool doubleClick, const GfxSample& sample)
{
    (void)modifiers;  // no tool reads the modifiers on a press
    if (interfacePointer && interfacePointer(PointerPhase::Press, sample)) return;
    if (refusedOnHiddenLayer()) return;
    switch (state_.tool) {
    case TOOL_MARQUEE:
        state_.marquee = Marquee{true, true, sample.x, sample.y, 0, 0};
        state_.interaction = INTERACTION_MARQUEE;
        break;
    case TOOL_BRUSH:
    case TOOL_LINE: {
        finishInteraction();
        const GfxElementInput input = samplesInput(elementKindOfTool(state_.tool), &sample, 1);
        gfxBeginElement(canvas(), &input);
        document_.checkEngine();
        state_.interaction = state_.tool == TOOL_BRUSH ? INTERACTION_FREEHAND : INTERACTION_LINE;
        break;
    }
    case TOOL_MULTI_LINE:
    case TOOL_POLYGON: pressVertex(doubleClick, sample); break;
    case TOOL_SQUARE:
    case TOOL_CIRCLE:
    case TOOL_IMAGE_PLACEMENT: pressShape(sample); break;
    case TOOL_COLOUR_PICKER:
        pickColour(sample);
        state_.interaction = INTERACTION_PICKING;
        break;
    case TOOL_ZOOM_CANVAS:
    case TOOL_PAN_CANVAS:
    case TOOL_ROTATE_CANVAS:
    case TOOL_ZOOM_LAYER:
    case TOOL_PAN_LAYER:
    case TOOL_ROTATE_LAYER: document_.view().beginToolGesture(sample); break;
    case TOOL_TRANSFORM_SELECTION: pressSelectionTransform(sample); break;
    default: break;
    }
    document_.interfaceState().documentChanged = true;
    document_.window().drawFrameNow();
}

// ---------------------------------------------------------------------------------------
// [SECTION] drag, release, hover
// ---------------------------------------------------------------------------------------
void ToolController::drag(int32_t modifiers, const GfxSample* samples, int32_t count)
{
    if (!samples || count <= 0) return;
    const GfxSample& last = samples[count - 1];
    if (interfacePointer && interfacePointer(PointerPhase::Drag, last)) return;
    const bool shift = (modifiers & POINTER_MODIFIER_SHIFT) != 0;
    switch (state_.interaction) {
    case INTERACTION_MARQUEE: {
        Marquee& m = state_.marquee;
        marqueeDragSize(m.x, m.y, last.x, last.y, shift, &m.width, &m.height);
        break;
    }
    case INTERACTION_FREEHAND: {
        const GfxElementInput input = samplesInput(GFX_ELEMENT_FREEHAND, samples, count);
        gfxExtendElement(canvas(), &input);
        document_.checkEngine();
        break;
    }
    case INTERACTION_LINE: {
        const GfxElementInput input = samplesInput(GFX_ELEMENT_LINE, &last, 1);
        gfxExtendElement(canvas(), &input);
        document_.checkEngine();
        break;
    }
    case INTERACTION_SHAPE_DRAG: dragShapeTo(last, shift); break;
    case INTERACTION_PLACING_VERTICES: rebuildPlacedElement(&last); break;
    case INTERACTION_GESTURE: document_.view().updateToolGesture(last); break;
    case INTERACTION_PICKING: pickColour(last); break;
    // ---- selection: handle drags (Selection.h); a touch transform has no handle drag ----
    case INTERACTION_SHAPE_TRANSFORM:
    case INTERACTION_SELECTION_TRANSFORM: document_.selection().dragTransformHandle(modifiers, last); break;
    default: break;
    }
    document_.requestRedraw();
}

void ToolController::release(int32_t modifiers, const GfxSample& sample)
{
    if (interfacePointer && interfacePointer(PointerPhase::Release, sample)) return;
    const bool shift = (modifiers & POINTER_MODIFIER_SHIFT) != 0;
    switch (state_.interaction) {
    case INTERACTION_MARQUEE: {
        Marquee& m = state_.marquee;
        marqueeDragSize(m.x, m.y, sample.x, sample.y, shift, &m.width, &m.height);
        // The origin moves to the other corner so the size is never negative.
        if (m.width < 0) {
            m.x += m.width;
            m.width = -m.width;
        }
        if (m.height < 0) {
            m.y += m.height;
            m.height = -m.height;
        }
        m.dragging = false;
        state_.interaction = INTERACTION_IDLE;
        break;
    }
    case INTERACTION_FREEHAND:
    case INTERACTION_LINE: {
        const int32_t kind = state_.interaction == INTERACTION_FREEHAND ? GFX_ELEMENT_FREEHAND : GFX_ELEMENT_LINE;
        state_.interaction = INTERACTION_IDLE;
        const GfxElementInput input = samplesInput(kind, &sample, 1);
        gfxEndElement(canvas(), &input);
        document_.checkEngine();
        document_.markChanged();
        document_.interfaceState().layersChanged = true;  // the layer's preview
        break;
    }
    case INTERACTION_SHAPE_DRAG: {
        // The element stays open: the rectangle is the transform in progress until a
        // press outside it, a tool switch or finishInteraction ends it.
        state_.interaction = INTERACTION_IDLE;
        dragShapeTo(sample, shift);
        document_.markChanged();
        break;
    }
    case INTERACTION_SHAPE_TRANSFORM:
    case INTERACTION_SELECTION_TRANSFORM:
        document_.selection().endTransformHandleDrag(modifiers, sample);  // selection (Selection.h)
        state_.interaction = INTERACTION_IDLE;
        document_.markChanged();
        break;
    case INTERACTION_GESTURE:
        document_.view().endToolGesture(&sample);
        state_.interaction = INTERACTION_IDLE;
        break;
    case INTERACTION_PICKING: pickColour(sample); break;  // picking lasts until another tool
    default: break;
    }
    document_.requestRedraw();
}

void ToolController::hover(const GfxSample& sample)
{
    if (interfacePointer && interfacePointer(PointerPhase::Hover, sample)) return;
    // With a transform in progress the cursor shows the handle under the pointer.
    if (state_.transform.active) document_.selection().hoverTransform(sample);  // selection (Selection.h)
    if (state_.interaction == INTERACTION_PLACING_VERTICES) {
        rebuildPlacedElement(&sample);
        document_.requestRedraw();
    }
}

// ---------------------------------------------------------------------------------------
// [SECTION] Multi-line and polygon vertices
// ---------------------------------------------------------------------------------------
void ToolController::pressVertex(bool doubleClick, const GfxSample& sample)
{
    VertexPlacement& p = state_.placement;
    if (state_.interaction == INTERACTION_PLACING_VERTICES) {
        const float dx = sample.x - p.vertices[0].x;
        const float dy = sample.y - p.vertices[0].y;
        const bool closes =
            state_.tool == TOOL_POLYGON && dx * dx + dy * dy < polygonClosingDistanceSquared(currentPenWidth());
        if (doubleClick || closes) {
            state_.interaction = INTERACTION_IDLE;
            endPlacedElement();
            document_.markChanged();
            return;
        }
        // A vertex placed after an undo replaces the hidden ones.
        p.vertices.resize(static_cast<size_t>(p.shown));
        p.vertices.push_back(sample);
        p.shown = static_cast<int32_t>(p.vertices.size());
        rebuildPlacedElement(nullptr);
        return;
    }
    finishInteraction();
    p.kind = elementKindOfTool(state_.tool);
    p.vertices.assign(1, sample);
    p.shown = 1;
    const GfxElementInput input = samplesInput(p.kind, &sample, 1);
    gfxBeginElement(canvas(), &input);
    document_.checkEngine();
    state_.interaction = INTERACTION_PLACING_VERTICES;
}

// The dragged square or circle to the rectangle from its anchor to `corner`.
void ToolController::dragShapeTo(const GfxSample& corner, bool shift)
{
    TransformInProgress& t = state_.transform;
    float rect[4];
    shapeDragRectangle(state_.tool, t.anchorX, t.anchorY, corner.x, corner.y, shift, rect);
    t.centreX = rect[0];
    t.centreY = rect[1];
    t.width = rect[2];
    t.height = rect[3];
    const GfxElementInput input = rectangleInput(t.elementKind, t);
    gfxExtendElement(canvas(), &input);
    document_.checkEngine();
}

// The open element again from the shown vertices (and the rubber band to the pointer):
// closed, taken back out of the history, begun anew. Begin discards the undone copy.
void ToolController::rebuildPlacedElement(const GfxSample* rubberBand)
{
    VertexPlacement& p = state_.placement;
    if (p.vertices.empty() || p.shown <= 0) return;
    const GfxElementInput none = samplesInput(p.kind, nullptr, 0);
    gfxEndElement(canvas(), &none);
    document_.checkEngine();
    gfxUndo(canvas());
    document_.checkEngine();
    const GfxElementInput first = samplesInput(p.kind, &p.vertices[0], 1);
    gfxBeginElement(canvas(), &first);
    document_.checkEngine();
    std::vector<GfxSample> rest(p.vertices.begin() + 1, p.vertices.begin() + p.shown);
    if (rubberBand) rest.push_back(*rubberBand);
    if (rest.empty()) return;
    const GfxElementInput more = samplesInput(p.kind, rest.data(), static_cast<int32_t>(rest.size()));
    gfxExtendElement(canvas(), &more);
    document_.checkEngine();
}

// Ends the element with exactly the shown vertices (a polygon closes on its first).
void ToolController::endPlacedElement()
{
    rebuildPlacedElement(nullptr);
    const GfxElementInput none = samplesInput(state_.placement.kind, nullptr, 0);
    gfxEndElement(canvas(), &none);
    document_.checkEngine();
    state_.placement = VertexPlacement{};
}

// ---------------------------------------------------------------------------------------
// [SECTION] Transforms in progress
// ---------------------------------------------------------------------------------------
void ToolController::pressShape(const GfxSample& sample)
{
    TransformInProgress& t = state_.transform;
    if (!t.active) {
        // An image placement without its image has nothing to place.
        if (state_.tool == TOOL_IMAGE_PLACEMENT) {
            returnToPreviousTool();
            return;
        }
        t = TransformInProgress{};
        t.active = true;
        t.elementKind = elementKindOfTool(state_.tool);
        t.centreX = t.anchorX = sample.x;
        t.centreY = t.anchorY = sample.y;
        const GfxElementInput input = rectangleInput(t.elementKind, t);
        gfxBeginElement(canvas(), &input);
        document_.checkEngine();
        state_.interaction = INTERACTION_SHAPE_DRAG;
        return;
    }
    // A press on one of the rectangle's handles drags it (selection, Selection.h);
    // every other press ends the shape.
    if (document_.selection().pressTransformHandle(sample, INTERACTION_SHAPE_TRANSFORM)) return;
    commitTransform();
    state_.interaction = INTERACTION_IDLE;
    setToolCursor();
}

void ToolController::pressSelectionTransform(const GfxSample& sample)
{
    // A press on a handle drags it (selection, Selection.h); elsewhere it commits.
    if (document_.selection().pressTransformHandle(sample, INTERACTION_SELECTION_TRANSFORM)) return;
    commitTransform();
    state_.interaction = INTERACTION_IDLE;
    if (state_.tool == TOOL_TRANSFORM_SELECTION) returnToPreviousTool();  // nothing was open
}

// Ends the shape or image element with its rectangle, or places the floating
// selection; an image placement returns to the tool used before the import.
void ToolController::commitTransform()
{
    const TransformInProgress t = state_.transform;
    state_.transform.active = false;
    state_.handleDrag = HandleDrag{};  // selection: no handle drag outlives its rectangle
    if (!t.active) return;
    if (t.selection) {
        const GfxPastePlacement placement{t.centreX, t.centreY, t.width, t.height, t.angle};
        gfxCommitPaste(canvas(), &placement);
        document_.checkEngine();
        document_.markChanged();
        // selection: the floating selection's tool gives way to the one it came from
        if (state_.tool == TOOL_TRANSFORM_SELECTION) returnToPreviousTool();
        return;
    }
    const GfxElementInput input = rectangleInput(t.elementKind, t);
    gfxEndElement(canvas(), &input);
    document_.checkEngine();
    document_.markChanged();
    if (t.elementKind == GFX_ELEMENT_IMAGE && state_.tool == TOOL_IMAGE_PLACEMENT) returnToPreviousTool();
}

void ToolController::returnToPreviousTool()
{
    state_.tool = state_.previousTool;
    document_.interfaceState().toolChanged = true;
    setToolCursor();
    document_.requestRedraw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] finishInteraction
// ---------------------------------------------------------------------------------------
void ToolController::finishInteraction()
{
    // A fatal error inside may offer to save, and saving finishes the interaction.
    if (state_.finishing) return;
    state_.finishing = true;
    const int32_t interaction = state_.interaction;
    state_.interaction = INTERACTION_IDLE;
    switch (interaction) {
    case INTERACTION_MARQUEE:
        // A marquee being dragged goes; a finished one stays shown across tool switches
        // (the arrow keys still move it in the pan tool).
        state_.marquee = Marquee{};
        break;
    case INTERACTION_FREEHAND:
    case INTERACTION_LINE: {
        // Ended as drawn: an open element would make the next model change fail.
        const int32_t kind = interaction == INTERACTION_FREEHAND ? GFX_ELEMENT_FREEHAND : GFX_ELEMENT_LINE;
        const GfxElementInput none = samplesInput(kind, nullptr, 0);
        gfxEndElement(canvas(), &none);
        document_.checkEngine();
        document_.markChanged();
        break;
    }
    case INTERACTION_PLACING_VERTICES:
        endPlacedElement();
        document_.markChanged();
        break;
    case INTERACTION_GESTURE: document_.view().endToolGesture(nullptr); break;
    case INTERACTION_TOUCH_GESTURE: document_.view().endTouchGesture(); break;
    case INTERACTION_SHAPE_TRANSFORM: restoreCursor(); break;  // a touch hid it
    default: break;
    }
    if (state_.transform.active) commitTransform();
    state_.finishing = false;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Tool switch and temporary tools
// ---------------------------------------------------------------------------------------
void ToolController::setTool(int32_t tool, bool ignoreIfSame)
{
    if (tool < 0 || tool >= TOOL_COUNT) return;
    if (ignoreIfSame && tool == state_.tool) return;
    finishInteraction();
    state_.previousTool = state_.tool;
    state_.tool = tool;
    if (!document_.interfaceState().keepCursor) setToolCursor();
    if (tool >= TOOL_BRUSH && tool <= TOOL_CIRCLE && !state_.suppressShapeReset) {
        document_.interfaceState().shapeDismiss = false;
        document_.interfaceState().shapeRefresh = true;
    }
    if (isShapeTool(tool)) state_.lastShapeTool = tool;
    document_.interfaceState().toolChanged = true;
    document_.requestRedraw();
}

void ToolController::startTemporaryTool(int32_t tool, TemporaryKey key)
{
    if (state_.temporaryKey != TemporaryKey::None) {
        if (state_.tool == tool) return;  // the key repeats
        endTemporaryTool();
    }
    finishInteraction();
    setTool(tool, false);
    state_.temporaryKey = key;
    if (key == TemporaryKey::Space) document_.window().setKeyRepeatIgnored(true);
}

void ToolController::endTemporaryTool()
{
    if (state_.temporaryKey == TemporaryKey::None) return;
    state_.temporaryKey = TemporaryKey::None;
    setTool(state_.previousTool, false);  // ends the gesture first
}

void ToolController::choosePen()
{
    if (state_.tool == TOOL_BRUSH && !state_.eraserChosen) return;
    selectPreset(state_.penPresetId);
}

void ToolController::chooseEraser()
{
    if (state_.tool == TOOL_BRUSH && state_.eraserChosen) return;
    selectPreset(state_.eraserPresetId);
}

void ToolController::stylusEndChanged(bool eraserEnd)
{
    if (eraserEnd && !state_.stylusEraser && !state_.eraserChosen) {
        state_.suppressShapeReset = true;
        selectPreset(state_.eraserPresetId);
        state_.suppressShapeReset = false;
        state_.eraserChosen = false;  // the stylus chose it, not the user
    } else if (!eraserEnd && state_.stylusEraser && !state_.eraserChosen) {
        selectPreset(state_.penPresetId);
    }
    document_.interfaceState().penChanged = true;  // the brush panel shows the end in use
    state_.stylusEraser = eraserEnd;
}

void ToolController::chooseShapeTool()
{
    setTool(isShapeTool(state_.tool) ? nextShapeTool(state_.tool) : state_.lastShapeTool, false);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Presets, width, opacity and pen scaling
// ---------------------------------------------------------------------------------------
PenPreset ToolController::currentPreset() const
{
    PenPreset preset;
    BrushPresetLibrary::instance().getPreset(currentPresetId(), true, &preset);
    return preset;
}

float ToolController::currentPenWidth() { return readAttributes(canvas(), GFX_SKETCH_PEN_WIDTH).penWidth; }

void ToolController::applyPresetToEngine(const PenPreset& preset, float scale)
{
    const PenPreset pen = penScaleWithZoom_ ? scaledPenPreset(preset, scale) : preset;
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_PEN_TYPE | GFX_SKETCH_PEN_NOISE | GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_PEN_WIDTH_SENSITIVITY |
              GFX_SKETCH_PEN_OPACITY | GFX_SKETCH_PEN_OPACITY_SENSITIVITY | GFX_SKETCH_ERASE_MODE;
    a.penType = pen.penType;
    a.penNoise = pen.noise;
    a.penWidth = pen.width;
    a.penWidthSensitivity = pen.widthSensitivity;
    a.penOpacity = pen.opacity;
    a.penOpacitySensitivity = pen.opacitySensitivity;
    a.eraseMode = state_.eraserInUse ? 1 : 0;
    gfxSetSketchAttributes(canvas(), &a);
    document_.interfaceState().penChanged = true;
    refreshBrushOutline();
}

// Records the preset as the current pen or eraser and gives it to the engine (the
// colour stays the colour panel's). False for an id the library does not have.
bool ToolController::usePreset(int32_t presetId)
{
    PenPreset preset;
    if (!BrushPresetLibrary::instance().getPreset(presetId, true, &preset)) return false;
    const bool eraser = isEraserPreset(presetId);
    if (eraser) state_.eraserPresetId = presetId;
    else state_.penPresetId = presetId;
    state_.eraserInUse = state_.eraserChosen = eraser;
    applyPresetToEngine(preset, penScaleFactor_);
    return true;
}

void ToolController::selectPreset(int32_t presetId)
{
    if (usePreset(presetId)) setTool(TOOL_BRUSH, true);
}

void ToolController::applyPreset(int32_t presetId) { usePreset(presetId); }

void ToolController::stepPenWidth(int32_t step)
{
    // The preset's own width moves by one pixel: stepping the engine's width, which pen
    // scaling has already multiplied, would scale it a second time.
    const bool eraser = readAttributes(canvas(), GFX_SKETCH_ERASE_MODE).eraseMode != 0;
    const int32_t id = eraser ? state_.eraserPresetId : state_.penPresetId;
    BrushPresetLibrary& library = BrushPresetLibrary::instance();
    const BrushPreset* preset = library.find(id);
    if (!preset) return;
    library.setWidth(id, std::clamp(std::floor(preset->width) + static_cast<float>(step), 0.0f, PEN_WIDTH_MAX));
    usePreset(id);
}

void ToolController::stepPenOpacity(float step)
{
    BrushPresetLibrary& library = BrushPresetLibrary::instance();
    const int32_t id = currentPresetId();
    const BrushPreset* preset = library.find(id);
    if (!preset) return;
    const float opacity = std::clamp(preset->opacity + step, PEN_OPACITY_LOWEST, 1.0f);
    library.setOpacity(id, opacity);
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_PEN_OPACITY;
    a.penOpacity = opacity;
    gfxSetSketchAttributes(canvas(), &a);
    document_.interfaceState().penChanged = true;
    document_.markChanged();
}

void ToolController::setPenOpacityDigit(int32_t digit)
{
    if (digit < 0 || digit > 9) return;
    const int32_t id = currentPresetId();
    BrushPresetLibrary::instance().setOpacity(id, digit == 0 ? 1.0f : 0.1f * static_cast<float>(digit));
    usePreset(id);
}

void ToolController::sharePenScaling()
{
    BrushPresetLibrary& library = BrushPresetLibrary::instance();
    library.penScalesWithZoom = penScaleWithZoom_;
    library.penScaleFactor = penScaleFactor_;
}

void ToolController::setPenScaling(bool withZoom, float factor)
{
    penScaleWithZoom_ = withZoom;
    penScaleFactor_ = factor;
    sharePenScaling();
}

void ToolController::resetPenScaleUnlessScaling()
{
    if (!penScaleWithZoom_) penScaleFactor_ = 1.0f;
    sharePenScaling();
}

void ToolController::setPenScaleWithZoom(bool on)
{
    if (on) {
        penScaleWithZoom_ = true;
        applyPenScale(1.0f);
        return;
    }
    if (penScaleFactor_ != 1.0f) document_.markChanged();
    penScaleWithZoom_ = false;
    applyPenScale(1.0f);
}

float ToolController::globalPenScale() const
{
    return readAttributes(canvas(), GFX_SKETCH_WIDTH_SCALE).widthScale;
}

void ToolController::setGlobalPenScale(float scale)
{
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_WIDTH_SCALE;
    a.widthScale = scale;
    gfxSetSketchAttributes(canvas(), &a);
    document_.interfaceState().penChanged = true;
    document_.markChanged();
    refreshBrushOutline();
    document_.requestRedraw();
}

void ToolController::applyPenScale(float scale)
{
    penScaleFactor_ = scale;
    sharePenScaling();
    previewPenScale(scale);
}

void ToolController::previewPenScale(float scale)
{
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_PEN_WIDTH;
    const float factor = penScaleWithZoom_ ? scale : 1.0f;
    a.penWidth = std::clamp(currentPreset().width * factor, PEN_WIDTH_MIN, PEN_WIDTH_MAX);
    gfxSetSketchAttributes(canvas(), &a);
    document_.interfaceState().penChanged = true;
    refreshBrushOutline();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Colour picking
// ---------------------------------------------------------------------------------------
// The pixel under the sample, as the canvas renders it, becomes the pen colour, or
// the paper colour while the paper is the colour target. The canvas is drawn afresh
// into the current target and read there before anything else is drawn over it: the
// window's front buffer cannot be read back (compositors and X servers leave it
// undefined), and the back buffer between frames holds the interface as well. The
// frame that follows every pick redraws the whole back buffer.
void ToolController::pickColour(const GfxSample& sample)
{
    float viewport[4] = {0, 0, 0, 0};
    gfxGetViewport(canvas(), viewport);
    const int32_t x = static_cast<int32_t>(std::floor(sample.x));
    const int32_t y = static_cast<int32_t>(std::floor(sample.y));
    // Off the canvas there is nothing to pick (a drag may leave the window).
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(viewport[2]) || y >= static_cast<int32_t>(viewport[3])) return;
    // The render reads from what it drew into: the back buffer of the window, or the
    // bound framebuffer object's attachment (off-screen work).
    gfxRenderSketch(canvas());
    document_.checkEngine();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    uint8_t pixel[4] = {0, 0, 0, 0};
    glReadPixels(static_cast<GLint>(viewport[0]) + x, static_cast<GLint>(viewport[1]) + y, 1, 1, GL_RGB,
                 GL_UNSIGNED_BYTE, pixel);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    std::copy(pixel, pixel + 3, state_.pickedColour);
    document_.interfaceState().colourPicked = true;

    GfxSketchAttributes a;
    if (document_.interfaceState().paperColourTarget) {
        a.flags = GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TINT;
        std::copy(state_.pickedColour, state_.pickedColour + 3, a.paperColour);
        a.paperTint = 1;
    } else {
        a.flags = GFX_SKETCH_PEN_COLOUR;
        std::copy(state_.pickedColour, state_.pickedColour + 3, a.penColour);
    }
    gfxSetSketchAttributes(canvas(), &a);
    document_.markChanged();
    document_.requestRedraw();
}
