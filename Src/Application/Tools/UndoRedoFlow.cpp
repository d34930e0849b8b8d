/*
 * Wraps the engine's undo history with the application's rules. Undo and Redo first try to hide or
 * show one placed vertex. Only when that declines do they finish the open interaction, read the
 * next undo and redo kinds from the canvas, and step the engine. undoOnce and redoOnce are the
 * single engine steps: each hands a layer entry's kind to the interface before stepping, then
 * checks the engine and marks the document changed. Undo follows a paste or image entry with the
 * layer addition beneath it, and Redo replays that pairing in the other direction.
 */
#include "Tools/UndoRedoFlow.h"

#include "Document/DocumentController.h"

namespace {

// Kinds copied into the interface's layerHistoryKind just before the engine steps past such an
// entry.
bool isLayerEntry(int32_t kind)
{
    return kind == GFX_HISTORY_LAYER_ADDED || kind == GFX_HISTORY_LAYER_DELETED || kind == GFX_HISTORY_LAYER_MOVED;
}

// Entries tied to a layer addition: an undo takes the LAYER_ADDED beneath them as well, and a redo
// of a LAYER_ADDED takes them along.
bool goesWithItsLayer(int32_t kind) { return kind == GFX_HISTORY_PASTED || kind == GFX_HISTORY_IMAGE; }

// The first layer's creation stays: a canvas always has a layer.
bool undoAllowed(const GfxSketchAttributes& state)
{
    // Refused on an empty history, and on a layer addition while exactly one layer exists; for
    // example, layerCount 1 with undoKind LAYER_ADDED gives false, while layerCount 2 gives true.
    return state.undoKind != GFX_HISTORY_NOTHING && !(state.undoKind == GFX_HISTORY_LAYER_ADDED && state.layerCount == 1);
}

}  // namespace

GfxSketchAttributes UndoRedoFlow::historyState()
{
    GfxSketchAttributes state;
    // The flags select which fields the engine fills: the next undo kind, the next redo kind and
    // the layer count.
    state.flags = GFX_SKETCH_UNDO_KIND | GFX_SKETCH_REDO_KIND | GFX_SKETCH_LAYER_COUNT;
    gfxGetSketchAttributes(document_.canvas(), &state);
    return state;
}

// Hides the last shown vertex; false when the whole element is to be undone instead
// (one vertex left: all of them are shown again, so the element ends as placed).
bool UndoRedoFlow::undoVertex()
{
    ToolState& tools = document_.tools().state();
    if (tools.interaction != INTERACTION_PLACING_VERTICES) return false;
    VertexPlacement& p = tools.placement;
    if (p.shown > 1) {
        --p.shown;
        document_.tools().rebuildPlacedElement(nullptr);
        document_.requestRedraw();
        return true;
    }
    // shown is reset even when it was already 1; for example, three vertices with one shown become
    // three shown.
    p.shown = static_cast<int32_t>(p.vertices.size());
    return false;
}

// Shows one more of the placed vertices; true whenever vertices are being placed.
bool UndoRedoFlow::redoVertex()
{
    ToolState& tools = document_.tools().state();
    if (tools.interaction != INTERACTION_PLACING_VERTICES) return false;
    VertexPlacement& p = tools.placement;
    // Returns true even when every vertex is already shown, so a Redo during placement never
    // reaches the history.
    if (p.shown < static_cast<int32_t>(p.vertices.size())) {
        ++p.shown;
        document_.tools().rebuildPlacedElement(nullptr);
    }
    document_.requestRedraw();
    return true;
}

void UndoRedoFlow::undoOnce()
{
    // The kind is read before gfxUndo, because once the step is taken the next undo kind describes
    // a different entry.
    const int32_t kind = historyState().undoKind;
    if (isLayerEntry(kind)) document_.interfaceState().layerHistoryKind = kind;
    gfxUndo(document_.canvas());
    document_.checkEngine();
    document_.markChanged();
}

void UndoRedoFlow::redoOnce()
{
    const int32_t kind = historyState().redoKind;
    if (isLayerEntry(kind)) document_.interfaceState().layerHistoryKind = kind;
    gfxRedo(document_.canvas());
    document_.checkEngine();
    document_.markChanged();
}

void UndoRedoFlow::undo()
{
    if (undoVertex()) return;
    // Any open interaction is ended before the history is read, so `before` reflects the state
    // that interaction left behind.
    document_.tools().finishInteraction();
    const GfxSketchAttributes before = historyState();
    if (!undoAllowed(before)) return;
    undoOnce();
    GfxSketchAttributes after = historyState();
    // The first-layer rule holds here too: a paste onto the first layer keeps it.
    if (goesWithItsLayer(before.undoKind) && after.undoKind == GFX_HISTORY_LAYER_ADDED && undoAllowed(after)) {
        undoOnce();
        after = historyState();
    }
    // A merge on either side of the step changes the set of layers, so the layers panel is rebuilt
    // rather than only refreshed.
    if (after.undoKind == GFX_HISTORY_LAYERS_MERGED || before.undoKind == GFX_HISTORY_LAYERS_MERGED)
        document_.interfaceState().layersPanelRebuild = true;
    document_.interfaceState().layersChanged = true;
    document_.requestRedraw();
}

void UndoRedoFlow::redo()
{
    if (redoVertex()) return;
    document_.tools().finishInteraction();
    const GfxSketchAttributes before = historyState();
    // An empty redo history returns before any flag is set or redraw requested.
    if (before.redoKind == GFX_HISTORY_NOTHING) return;
    redoOnce();
    if (before.redoKind == GFX_HISTORY_LAYERS_MERGED) document_.interfaceState().layersPanelRebuild = true;
    // If the step just redone added a layer and the next entry is the paste or image made for it,
    // that entry is redone too, so the pair comes back as one step.
    if (before.redoKind == GFX_HISTORY_LAYER_ADDED && goesWithItsLayer(historyState().redoKind)) redoOnce();
    document_.interfaceState().layersChanged = true;
    document_.requestRedraw();
}

void UndoRedoFlow::undoAll()
{
    // Undo All walks back one entry at a time, so each step goes through undoOnce's layer
    // bookkeeping and stops where undoAllowed refuses.
    document_.tools().finishInteraction();
    while (undoAllowed(historyState())) undoOnce();
    document_.interfaceState().layersChanged = document_.interfaceState().layersPanelRebuild = true;
    document_.requestRedraw();
}

void UndoRedoFlow::redoAll()
{
    document_.tools().finishInteraction();
    if (historyState().redoKind == GFX_HISTORY_NOTHING) return;
    // A single engine call replays everything, so layerHistoryKind is not set here; the full panel
    // rebuild covers the layer changes instead.
    gfxRedoAll(document_.canvas());
    document_.checkEngine();
    document_.markChanged();
    document_.interfaceState().layersChanged = document_.interfaceState().layersPanelRebuild = true;
    document_.requestRedraw();
}

void UndoRedoFlow::redoSeveral(int32_t count)
{
    document_.tools().finishInteraction();
    // The loop stops early once the redo history runs out; a count of zero or less redoes nothing
    // but still flags the panel and redraws.
    for (int32_t i = 0; i < count && historyState().redoKind != GFX_HISTORY_NOTHING; ++i) redoOnce();
    document_.interfaceState().layersChanged = document_.interfaceState().layersPanelRebuild = true;
    document_.requestRedraw();
}
