/*
 * Registers the tool, view, pen and undo/redo commands by name with a CommandRegistry. A fixed
 * table pairs each name with a captureless lambda stored as a plain function pointer.
 * registerToolCommands wraps each entry with onDocument, then builds the ten pen-opacity digit
 * commands at run time. The pan, zoom and rotate handlers pick their variant from the current
 * tool. The hotkeyStart ones hand that variant to startWithSpace.
 */
#include "Tools/ToolCommands.h"

#include "Commands/CommandRegistry.h"
#include "Document/DocumentController.h"
#include "Tools/ToolController.h"

#include <string>

namespace {

using Action = void (*)(DocumentController&);

// The action is a plain function pointer, so every lambda in the table must capture nothing.
struct ToolCommand {
    const char* name;
    Action action;
};

// The temporary tools belong to Space: the key's release ends them.
void startWithSpace(DocumentController& c, int32_t tool)
{
    // spaceHeld is set even when startTemporaryTool returns early because the same temporary tool
    // is already active, as on key repeat.
    c.tools().state().spaceHeld = true;
    // startTemporaryTool ends any other temporary tool and finishes the interaction in progress.
    // It then switches tool with ignoreIfSame false, records Space as the ending key and makes the
    // window ignore key repeat.
    c.tools().startTemporaryTool(tool, TemporaryKey::Space);
}

// In the order of the menu bar's command table.
const ToolCommand TOOL_COMMANDS[] = {
    {"menuUndo", [](DocumentController& c) { c.history().undo(); }},
    {"menuRedo", [](DocumentController& c) { c.history().redo(); }},
    {"menuResetCanvasTransform", [](DocumentController& c) { c.view().resetView(); }},
    {"menuCenterAndScale", [](DocumentController& c) { c.view().fitAllStrokes(); }},
    {"menuFlipCanvasHorizontally", [](DocumentController& c) { c.view().flipCanvas(true); }},
    {"menuFlipCanvasVertically", [](DocumentController& c) { c.view().flipCanvas(false); }},
    {"hotkeyToggleCursor", [](DocumentController& c) { c.tools().toggleCursor(); }},
    {"hotkeyPenScaleWithZoomOn", [](DocumentController& c) { c.tools().setPenScaleWithZoom(true); }},
    {"hotkeyPenScaleWithZoomOff", [](DocumentController& c) { c.tools().setPenScaleWithZoom(false); }},
    {"hotkeyEraser", [](DocumentController& c) { c.tools().chooseEraser(); }},
    {"hotkeyPen", [](DocumentController& c) { c.tools().choosePen(); }},
    {"hotkeyColorPicker", [](DocumentController& c) { c.tools().setTool(TOOL_COLOUR_PICKER, true); }},
    {"hotkeyShape", [](DocumentController& c) { c.tools().chooseShapeTool(); }},
    {"hotkeyMarquee", [](DocumentController& c) { c.tools().setTool(TOOL_MARQUEE, true); }},
    {"hotkeyPan", [](DocumentController& c) { c.tools().setTool(panToolFor(c.tools().tool()), true); }},
    {"hotkeyZoom", [](DocumentController& c) { c.tools().setTool(zoomToolFor(c.tools().tool()), true); }},
    {"hotkeyRotate", [](DocumentController& c) { c.tools().setTool(rotateToolFor(c.tools().tool()), true); }},
    {"hotkeyDecreasePenWidth", [](DocumentController& c) { c.tools().stepPenWidth(-1); }},
    {"hotkeyIncreasePenWidth", [](DocumentController& c) { c.tools().stepPenWidth(1); }},
    {"hotkeyDecreasePenWidthAlt", [](DocumentController& c) { c.tools().stepPenWidth(-1); }},
    {"hotkeyIncreasePenWidthAlt", [](DocumentController& c) { c.tools().stepPenWidth(1); }},
    {"hotkeyDecreasePenOpacity", [](DocumentController& c) { c.tools().stepPenOpacity(-PEN_OPACITY_STEP); }},
    {"hotkeyIncreasePenOpacity", [](DocumentController& c) { c.tools().stepPenOpacity(PEN_OPACITY_STEP); }},
    {"hotkeyDecreasePenOpacityAlt", [](DocumentController& c) { c.tools().stepPenOpacity(-PEN_OPACITY_STEP); }},
    {"hotkeyIncreasePenOpacityAlt", [](DocumentController& c) { c.tools().stepPenOpacity(PEN_OPACITY_STEP); }},
    {"hotkeyDiscreteScaleUp", [](DocumentController& c) { c.view().viewStep(VIEW_STEP_SCALE_UP); }},
    {"hotkeyDiscreteScaleUpAlt", [](DocumentController& c) { c.view().viewStep(VIEW_STEP_SCALE_UP); }},
    {"hotkeyDiscreteScaleDown", [](DocumentController& c) { c.view().viewStep(VIEW_STEP_SCALE_DOWN); }},
    {"hotkeyStartPan", [](DocumentController& c) { startWithSpace(c, panToolFor(c.tools().tool())); }},
    {"hotkeyStartRotate", [](DocumentController& c) { startWithSpace(c, rotateToolFor(c.tools().tool())); }},
    {"hotkeyStartZoom", [](DocumentController& c) { startWithSpace(c, zoomToolFor(c.tools().tool())); }},
};

}  // namespace

void registerToolCommands(CommandRegistry& registry)
{
    // The Alt entries are separate names with the same behaviour, so each can be bound to its own
    // key.
    for (const ToolCommand& command : TOOL_COMMANDS) registry.registerCommand(command.name, onDocument(command.action));
    // Registers hotkeyPenOpacity0 to hotkeyPenOpacity9. setPenOpacityDigit turns 0 into full
    // opacity and any other digit n into n × 0.1; for example, 3 gives 0.3.
    for (int32_t digit = 0; digit <= 9; ++digit) {
        // This lambda captures digit, so it cannot be a function pointer in the table and is
        // registered here instead.
        registry.registerCommand("hotkeyPenOpacity" + std::to_string(digit),
                                 onDocument([digit](DocumentController& c) { c.tools().setPenOpacityDigit(digit); }));
    }
}
