/*
 * Carries out the layer commands on the engine canvas. Each query reads one engine attribute,
 * selected by its flag. Each change first ends the tool's interaction, then calls the engine and
 * checks its error, and finally calls report or markChanged to dirty the document, flag the layers
 * panel and redraw. Clear, merge, flip and opacity refuse a hidden current layer with a warning.
 * runMenuItem maps the menu identifiers to these methods, and registerLayerAndPinCommands binds
 * command names to runMenuItem.
 */
#include "Canvas/LayerOperations.h"

#include "App/Fatal.h"
#include "Commands/CommandRegistry.h"
#include "Document/DocumentController.h"
#include "Menus/MenuModel.h"
#include "Support/Utf8Text.h"

#include <cstdio>
#include <limits>

// The document changed in a way the layers panel shows.
void LayerOperations::markChanged()
{
    document_.markChanged();
    document_.interfaceState().layersChanged = true;
    document_.requestRedraw();
}

void LayerOperations::report(LayerChangeKind kind, int32_t position, int32_t target)
{
    // The document is marked changed before the listeners are notified, so a listener already sees
    // the layers panel flagged.
    markChanged();
    listeners_.notify(LayerChange{kind, position, target});
}

int32_t LayerOperations::count()
{
    GfxSketchAttributes attributes;
    // The flag tells the engine which field to fill; only layerCount is read back.
    attributes.flags = GFX_SKETCH_LAYER_COUNT;
    gfxGetSketchAttributes(document_.canvas(), &attributes);
    return attributes.layerCount;
}

int32_t LayerOperations::currentPosition()
{
    GfxSketchAttributes attributes;
    attributes.flags = GFX_SKETCH_CURRENT_LAYER;
    gfxGetSketchAttributes(document_.canvas(), &attributes);
    return attributes.currentLayer;
}

bool LayerOperations::currentVisible()
{
    const int32_t position = currentPosition();
    // A negative position means there is no current layer, which counts as not visible.
    if (position < 0) return false;
    GfxLayerAttributes attributes;
    attributes.flags = GFX_LAYER_VISIBLE;
    gfxGetLayerAttributes(document_.canvas(), position, &attributes);
    return attributes.visible != 0;
}

bool LayerOperations::refuseHiddenCurrent()
{
    // With no current layer this returns false without a warning, which is why callers test
    // position < 0 themselves.
    if (currentPosition() < 0 || currentVisible()) return false;
    showWarning(&document_, HIDDEN_LAYER_MESSAGE);
    return true;
}

bool LayerOperations::newLayer()
{
    // The limit is checked before finishInteraction, so a refused add leaves the tool's
    // interaction as it was.
    if (count() >= MAX_LAYERS) {
        showWarning(&document_, LAYER_LIMIT_MESSAGE);
        return false;
    }
    document_.tools().finishInteraction();
    GfxLayerAttributes attributes;
    attributes.flags = GFX_LAYER_NAME;
    // The name uses the counter before it is incremented: a counter of 3 gives "Layer 3" and then
    // becomes 4.
    std::snprintf(attributes.name, sizeof attributes.name, "Layer %d", static_cast<int>(nameCounter_));
    gfxAddLayer(document_.canvas(), &attributes);
    document_.checkEngine();
    ++added_;
    // The counter stops at INT32_MAX instead of overflowing, so the last name repeats.
    if (nameCounter_ < INT32_MAX) ++nameCounter_;
    // The position is read after gfxAddLayer, so the report carries whatever the engine then has
    // as current.
    report(LayerChangeKind::Added, currentPosition());
    return true;
}

void LayerOperations::deleteLayer()
{
    const int32_t layers = count();
    // An empty canvas does nothing, not even finishing the interaction.
    if (layers <= 0) return;
    document_.tools().finishInteraction();
    const int32_t position = currentPosition();
    if (position < 0) return;
    if (layers == 1) {
        // The canvas never goes without a layer: the only one loses its strokes, not its name.
        gfxClearLayer(document_.canvas());
        document_.checkEngine();
        report(LayerChangeKind::Cleared, position);
        return;
    }
    gfxDeleteLayer(document_.canvas());
    document_.checkEngine();
    report(LayerChangeKind::Deleted, position);
}

void LayerOperations::clearLayer()
{
    const int32_t position = currentPosition();
    if (position < 0 || refuseHiddenCurrent()) return;
    document_.tools().finishInteraction();
    gfxClearLayer(document_.canvas());
    document_.checkEngine();
    report(LayerChangeKind::Cleared, position);
}

void LayerOperations::renameLayer(const std::string& name)
{
    const int32_t position = currentPosition();
    if (position < 0) return;
    GfxLayerAttributes attributes;
    attributes.flags = GFX_LAYER_NAME;
    // Cut on a character boundary: the engine would cut a long name mid-character.
    std::string kept = utf8Prefix(name, LAYER_NAME_MAX_BYTES, std::numeric_limits<std::size_t>::max());
    // Passing "%s" copies a '%' in the name literally rather than reading it as a format.
    std::snprintf(attributes.name, sizeof attributes.name, "%s", kept.c_str());
    gfxSetLayerAttributes(document_.canvas(), position, &attributes);
    document_.checkEngine();
    markChanged();
}

void LayerOperations::moveCurrentBy(int32_t step)
{
    document_.tools().finishInteraction();
    const int32_t layers = count();
    const int32_t position = currentPosition();
    // For example, position 2 with step +1 gives target 3; that move is made with four layers and
    // refused with three, since 3 >= 3.
    const int32_t target = position + step;
    // At the top (or bottom) nothing moves and the document stays as it was.
    if (position < 0 || target < 0 || target >= layers) return;
    gfxMoveLayer(document_.canvas(), target);
    document_.checkEngine();
    report(LayerChangeKind::Moved, position, target);
}

void LayerOperations::moveLayerUp() { moveCurrentBy(+1); }

// The absolute target becomes a step: current 1 and target 4 give step 3, which moveCurrentBy adds
// back to the position.
void LayerOperations::moveLayerTo(int32_t target) { moveCurrentBy(target - currentPosition()); }

void LayerOperations::moveLayerDown() { moveCurrentBy(-1); }

void LayerOperations::mergeLayerDown()
{
    const int32_t position = currentPosition();
    if (position < 0 || refuseHiddenCurrent()) return;
    // The interaction is finished before the bottom check, so it ends even when nothing is merged.
    document_.tools().finishInteraction();
    // The bottom layer has nothing below it: the engine merges nothing, so the
    // document is not marked changed either.
    if (position == 0) return;
    gfxMergeLayerDown(document_.canvas());
    document_.checkEngine();
    report(LayerChangeKind::Merged, position);
}

void LayerOperations::flipLayer(FlipAxis axis)
{
    document_.tools().finishInteraction();
    if (currentPosition() < 0 || refuseHiddenCurrent()) return;
    GfxGesture flip;
    // A flip is a scale of -1 on one axis about the window centre, begun and ended at once, with
    // each call checked.
    flip.kind = GFX_GESTURE_SCALE;
    // The window centre as the engine's viewport knows it (the shell keeps the viewport
    // at the client area; unlike the client size it is never 0 while minimised).
    float viewport[4] = {0, 0, 0, 0};
    gfxGetViewport(document_.canvas(), viewport);
    flip.centreX = viewport[0] + viewport[2] / 2;
    flip.centreY = viewport[1] + viewport[3] / 2;
    flip.scaleX = axis == FlipAxis::Horizontal ? -1.0f : 1.0f;
    flip.scaleY = axis == FlipAxis::Horizontal ? 1.0f : -1.0f;
    gfxBeginLayerGesture(document_.canvas(), &flip);
    document_.checkEngine();
    gfxEndLayerGesture(document_.canvas(), &flip);
    document_.checkEngine();
    markChanged();
}

int32_t LayerOperations::setOpacity(float value)
{
    const int32_t position = currentPosition();
    // No current layer and a hidden one both give LAYER_OPACITY_REFUSED.
    if (position < 0 || refuseHiddenCurrent()) return LAYER_OPACITY_REFUSED;
    if (!(value >= 0.0f)) value = 0.0f;  // NaN too
    if (value > 1.0f) value = 1.0f;
    GfxLayerAttributes attributes;
    attributes.flags = GFX_LAYER_OPACITY;
    attributes.opacity = value;
    gfxSetLayerAttributes(document_.canvas(), position, &attributes);
    document_.checkEngine();
    markChanged();
    return LAYER_OPACITY_DONE;
}

bool LayerOperations::runMenuItem(int32_t identifier)
{
    // Each of the seven layer items returns true whether or not its operation changed anything;
    // any other identifier returns false.
    switch (identifier) {
    case MENU_NEW_LAYER: newLayer(); return true;
    case MENU_DELETE_LAYER: deleteLayer(); return true;
    case MENU_FLIP_LAYER_HORIZONTALLY: flipLayer(FlipAxis::Horizontal); return true;
    case MENU_FLIP_LAYER_VERTICALLY: flipLayer(FlipAxis::Vertical); return true;
    case MENU_MOVE_LAYER_UP: moveLayerUp(); return true;
    case MENU_MOVE_LAYER_DOWN: moveLayerDown(); return true;
    case MENU_MERGE_LAYER_DOWN: mergeLayerDown(); return true;
    default: return false;
    }
}

void registerLayerAndPinCommands(CommandRegistry& registry)
{
    static constexpr struct {
        const char* name;
        int32_t identifier;
    } LAYER_COMMANDS[] = {
        {"menuNewLayer", MENU_NEW_LAYER},
        {"menuDeleteLayer", MENU_DELETE_LAYER},
        {"menuFlipLayerHorizontally", MENU_FLIP_LAYER_HORIZONTALLY},
        {"menuFlipLayerVertically", MENU_FLIP_LAYER_VERTICALLY},
        {"menuMoveLayerUp", MENU_MOVE_LAYER_UP},
        {"menuMoveLayerDown", MENU_MOVE_LAYER_DOWN},
        {"menuMergeLayerDown", MENU_MERGE_LAYER_DOWN},
    };
    for (const auto& command : LAYER_COMMANDS) {
        // The identifier is copied so each lambda keeps its own value after the loop moves on.
        const int32_t identifier = command.identifier;
        registry.registerCommand(command.name,
                                 onDocument([identifier](DocumentController& c) { c.layers().runMenuItem(identifier); }));
    }
    // The pin commands are registered after the layer commands, into the same registry.
    registerPinCommands(registry);
}
