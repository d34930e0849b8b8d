// ToolController: the current tool and what the pointer does with it.
//
// Pointer input from the mouse (InputRouting) and from the pen back-ends arrives
// here as press, drag, release and hover with GfxSamples; every event is offered to
// the interface first (`interfacePointer`), and only what it declines reaches the
// tool. The controller also keeps the pens (the pen and eraser presets handed to the
// engine, pen scaling with zoom), the temporary tools held with Space or Alt, the
// colour picker and the cursor of each tool.
#pragma once

#include "Gfx.h"
#include "Tools/ToolState.h"
#include "WindowLayer.h"

#include <cstdint>
#include <functional>

class DocumentController;

class ToolController {
public:
    explicit ToolController(DocumentController& document) : document_(document) {}

    // The tools as a new controller has them: the brush with the default pen.
    void initialise();
    // After a new canvas: the pen preset again, global pen scale 1, the outline rebuilt.
    void afterNewCanvas();

    // ---- pointer input (mouse callbacks and pen back-ends), offered to the GUI first ----
    void press(int32_t modifiers, bool doubleClick, const GfxSample& sample);
    // The last sample is the current position.
    void drag(int32_t modifiers, const GfxSample* samples, int32_t count);
    void release(int32_t modifiers, const GfxSample& sample);
    void hover(const GfxSample& sample);
    // The HUD's claim on a pointer event: true when it took it. Unset: nothing is taken.
    std::function<bool(PointerPhase phase, const GfxSample& sample)> interfacePointer;
    // Ends whatever the pointer is doing: an open element ends as drawn, a gesture
    // where it is, an open rectangle is committed.
    void finishInteraction();

    // ---- the tool ----------------------------------------------------------------------
    void setTool(int32_t tool, bool ignoreIfSame);
    int32_t tool() const { return state_.tool; }
    int32_t interaction() const { return state_.interaction; }
    ToolState& state() { return state_; }
    const ToolState& state() const { return state_; }
    // The temporary tools held with a key; ending one returns to the previous tool.
    void startTemporaryTool(int32_t tool, TemporaryKey key);
    void endTemporaryTool();
    void returnToPreviousTool();
    // "hotkeyPen", "hotkeyEraser", "hotkeyShape".
    void choosePen();
    void chooseEraser();
    void chooseShapeTool();
    // The tablet reports which end of the stylus is near: the eraser end takes up the
    // eraser (not as the user's choice), the tip brings the pen back.
    void stylusEndChanged(bool eraserEnd);
    // Shows the hidden-layer warning and answers true when the current tool would
    // change the current layer and that layer is hidden.
    bool refusedOnHiddenLayer();

    // ---- multi-line and polygon vertices, open rectangles -------------------------------
    // The open element again from the shown vertices (and the rubber band to `rubberBand`).
    void rebuildPlacedElement(const GfxSample* rubberBand);
    // Ends the shape or image element with its rectangle, or places the floating selection.
    void commitTransform();

    // ---- pens --------------------------------------------------------------------------
    // Makes the library's preset current (pen or eraser by its id), hands it to the
    // engine and selects the brush tool. An id the library does not have selects nothing.
    void selectPreset(int32_t presetId);
    // The same without changing the tool (the library's values changed under it).
    void applyPreset(int32_t presetId);
    // The id and the library's (raw) values of the preset in use.
    int32_t currentPresetId() const { return state_.eraserInUse ? state_.eraserPresetId : state_.penPresetId; }
    PenPreset currentPreset() const;
    void stepPenWidth(int32_t step);      // +1 or -1, within 0..128
    void stepPenOpacity(float step);      // within 0.1..1
    void setPenOpacityDigit(int32_t digit);  // 0 full, n tenths
    void setPenScaleWithZoom(bool on);
    // Stores `scale` as the pen-scale factor and gives the engine the scaled width.
    void applyPenScale(float scale);
    // Shows the pen at `scale` without storing it (during a zoom gesture).
    void previewPenScale(float scale);
    bool penScalesWithZoom() const { return penScaleWithZoom_; }
    float penScaleFactor() const { return penScaleFactor_; }
    // As an opened document stores them.
    void setPenScaling(bool withZoom, float factor);
    // A factor of 1 unless pen scaling is on (an opened document without it).
    void resetPenScaleUnlessScaling();
    // The engine's multiplier on every pen width ("Global Pen Scale"). Setting it marks
    // the document changed, refreshes the brush panel and rebuilds the brush outline.
    float globalPenScale() const;
    void setGlobalPenScale(float scale);

    // ---- cursors -------------------------------------------------------------------------
    // The cursor of the current tool, shown again after every message box.
    CursorKind cursor() const { return cursor_; }
    void restoreCursor();
    // Sets the cursor of the current tool (and builds the brush outline it may need).
    void setToolCursor();
    void toggleCursor();

private:
    void pressShape(const GfxSample& sample);
    void dragShapeTo(const GfxSample& corner, bool shift);
    void pressVertex(bool doubleClick, const GfxSample& sample);
    void pressSelectionTransform(const GfxSample& sample);
    void endPlacedElement();
    void pickColour(const GfxSample& sample);
    void refreshBrushOutline();
    void applyPresetToEngine(const PenPreset& preset, float scale);
    bool usePreset(int32_t presetId);
    // The tools' pen scaling as the brush library reads it.
    void sharePenScaling();
    float currentPenWidth();
    GfxSketch* canvas() const;

    DocumentController& document_;
    ToolState state_;
    bool penScaleWithZoom_ = false;
    float penScaleFactor_ = 1.0f;
    CursorKind cursor_ = CursorKind::Crosshair;
};
