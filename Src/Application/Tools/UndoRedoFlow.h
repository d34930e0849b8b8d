// UndoRedoFlow: Undo and Redo as the user reaches them ("menuUndo", "menuRedo", the
// undo/redo panel) and the developer commands Undo All, Redo All and Redo 10 Operations.
//
// The history itself is the engine's; here are the rules around it: while
// multi-line or polygon vertices are being placed, Undo and Redo hide and show the
// last vertex instead; the first layer's creation is never undone; a paste or an
// imported image goes together with the layer made for it; the layers panel hears
// of layer additions, deletions, moves and merges.
#pragma once

#include "Gfx.h"

#include <cstdint>

class DocumentController;

// How many steps the developer shortcut Shift+F3 redoes.
inline constexpr int32_t REDO_DEVELOPER_STEPS = 10;

class UndoRedoFlow {
public:
    explicit UndoRedoFlow(DocumentController& document) : document_(document) {}

    void undo();
    void redo();
    void undoAll();  // back to the first layer's creation
    void redoAll();
    void redoSeveral(int32_t count);

private:
    bool undoVertex();
    bool redoVertex();
    void undoOnce();
    void redoOnce();
    GfxSketchAttributes historyState();

    DocumentController& document_;
};
