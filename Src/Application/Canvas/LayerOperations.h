// LayerOperations: the user-level layer operations of the document.
//
// Layers live in the engine's sketch; these operations check what the user may do,
// finish the interaction in progress, call the engine, stop the program on an engine
// error (DocumentController::checkEngine), mark the document changed and raise the
// interface's layers-changed flag. Refusals are "Warning" boxes that change nothing.
//
// Selecting the current layer and toggling visibility are the layers panel's own
// business, done directly through the engine's layer attributes.
//
// Commands (registerLayerAndPinCommands, called once by the shell at start-up):
//   "menuNewLayer" 10040, "menuDeleteLayer" 10041, "menuFlipLayerHorizontally" 10042,
//   "menuFlipLayerVertically" 10043, "menuMoveLayerUp" 10044, "menuMoveLayerDown" 10045,
//   "menuMergeLayerDown" 10046, and the pin commands of Pins.h.
#pragma once

#include "Support/ListenerList.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

class CommandRegistry;
class DocumentController;

inline constexpr int32_t MAX_LAYERS = 20;
// Bytes of a layer name the engine keeps (its field holds 255 and the terminator).
inline constexpr std::size_t LAYER_NAME_MAX_BYTES = 255;

inline constexpr const char* LAYER_LIMIT_MESSAGE = "The number of available layers has been exceeded";
inline constexpr const char* HIDDEN_LAYER_MESSAGE =
    "The requested operation cannot be performed in the selected layer because it is not visible";

// What the layers panel is told after an operation, by layer position (0 = bottom).
enum class LayerChangeKind : int32_t {
    Added,    // position: the new layer
    Deleted,  // position: the layer that went away
    Cleared,  // position: the layer whose strokes went (also deleting the only layer)
    Moved,    // position → target
    Merged,   // position: the layer merged into the one below it
};
struct LayerChange {
    LayerChangeKind kind = LayerChangeKind::Added;
    int32_t position = -1;
    int32_t target = -1;
};

// Observers of layer changes (the layers panel).
using LayerChangeListeners = ListenerList<const LayerChange&>;

enum class FlipAxis : int32_t { Horizontal, Vertical };

enum : int32_t { LAYER_OPACITY_DONE = 0, LAYER_OPACITY_REFUSED = 1 };

class LayerOperations {
public:
    explicit LayerOperations(DocumentController& document) : document_(document) {}

    // The engine's layer count and current position.
    int32_t count();
    int32_t currentPosition();
    // Whether the current layer is shown (false when there is none).
    bool currentVisible();
    // Shows the hidden-layer warning and answers true when the current layer is hidden.
    bool refuseHiddenCurrent();

    // A layer named "Layer %d" with the name counter, above the current one, made current.
    // False (with the warning) when the canvas already holds MAX_LAYERS.
    bool newLayer();
    // Deletes the current layer; the only layer is cleared instead and keeps its name.
    void deleteLayer();
    void clearLayer();
    void renameLayer(const std::string& name);
    void moveLayerUp();
    void moveLayerDown();
    // Moves the current layer to `target` (the layers panel's drag); out of range: nothing.
    void moveLayerTo(int32_t target);
    void mergeLayerDown();
    // Mirrors the current layer about the window centre, as one undoable layer gesture.
    void flipLayer(FlipAxis axis);
    // `value` 0..1 (clamped). LAYER_OPACITY_REFUSED for a hidden current layer.
    int32_t setOpacity(float value);

    // Runs the layer operation of a menu identifier (10040..10046); false for any other.
    bool runMenuItem(int32_t identifier);

    // ---- naming ---------------------------------------------------------------------------
    // The number the next default layer name carries ("Layer %d"): 1 at creation and
    // after new; the .art reader restores it with the document (at least 1).
    int32_t nameCounter() const { return nameCounter_; }
    void setNameCounter(int32_t counter) { nameCounter_ = counter < 1 ? 1 : counter; }
    // Layers added since the canvas was created.
    int32_t added() const { return added_; }
    // A fresh canvas: the counters start again.
    void restartCounters()
    {
        nameCounter_ = 1;
        added_ = 0;
    }
    // An opened document keeps its name counter; nothing was added to it yet.
    void forgetAdded() { added_ = 0; }
    LayerChangeListeners& listeners() { return listeners_; }

private:
    void markChanged();
    void report(LayerChangeKind kind, int32_t position, int32_t target = -1);
    void moveCurrentBy(int32_t step);

    DocumentController& document_;
    int32_t nameCounter_ = 1;
    int32_t added_ = 0;
    LayerChangeListeners listeners_;
};

// Registers the layer and pin commands (handlers act on the process-wide controller).
void registerLayerAndPinCommands(CommandRegistry& registry);
