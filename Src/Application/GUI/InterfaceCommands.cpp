/*
 * Registers the interface's script commands with a CommandRegistry: one show-or-hide command per
 * row of a table of panels, a random-colour command, the brush commands and a theme switch. The
 * panel commands go through the menu commands instead of the panels. The theme switch only changes
 * the resource setting, flags the large interface for a rebuild and asks for a redraw, so the
 * images reload at the next frame.
 */
#include "GUI/InterfaceCommands.h"

#include "Menus/MenuCommands.h"
#include "Commands/CommandRegistry.h"
#include "Document/DocumentController.h"
#include "GUI/GUIBrushPanel.h"
#include "GUI/GUIColorPanel.h"
#include "GUI/GUIResources.h"

#include <cstring>

namespace {

// One table row: the command name and help text to register, and the panel whose menu toggle the
// command flips.
struct PanelToggle {
    const char* name;
    const char* description;
    InterfacePanel panel;
};
constexpr PanelToggle PANEL_TOGGLES[] = {
    {"color.toggle", "toggle color panel visiblity", InterfacePanel::Colour},
    {"brush.toggle", "toggle brush panel visiblity", InterfacePanel::Brush},
    {"layer.toggle", "toggle layer panel visiblity", InterfacePanel::Layers},
    {"shape.toggle", "toggle shape tool visiblity", InterfacePanel::ShapeTool},
    {"opacity.toggle", "toggle opacity tool visiblity", InterfacePanel::OpacityTool},
    {"undoredo.toggle", "toggle undo/redo tool visiblity", InterfacePanel::UndoRedoTool},
};

}  // namespace

void registerInterfaceCommands(CommandRegistry& registry)
{
    // Through the menus, so their check marks follow.
    for (const PanelToggle& toggle : PANEL_TOGGLES) {
        // Only the panel is captured, by value; the command's argument string is ignored.
        const InterfacePanel panel = toggle.panel;
        registry.registerCommand(toggle.name, toggle.description, [panel](const char*) {
            // When there are no menu commands (null), the toggle does nothing.
            if (MenuCommands* commands = menuCommands()) commands->togglePanel(panel);
        });
    }
    registry.registerCommand("color.random", "pick a random color",
                             [](const char*) { GUIColorPanelController::instance().randomColor(); });
    registerBrushCommands(registry);
    registry.registerCommand("interface.theme", "usage: interface.theme [light|dark]", [](const char* argument) {
        GUIResources& resources = GUIResources::instance();
        // Starts as the opposite of the current theme, so no argument or any word other than
        // "light" or "dark" toggles it: light gives dark, dark gives light.
        int32_t theme = resources.theme == GUI_THEME_LIGHT ? GUI_THEME_DARK : GUI_THEME_LIGHT;
        if (argument && std::strcmp(argument, "light") == 0) theme = GUI_THEME_LIGHT;
        else if (argument && std::strcmp(argument, "dark") == 0) theme = GUI_THEME_DARK;
        // Asking for the theme already in force returns here, so no rebuild is flagged and no
        // redraw is requested.
        if (theme == resources.theme) return;
        resources.theme = theme;
        // The panels load their images again at the next frame, where they stand now.
        if (DocumentController* controller = theController()) {
            // Without a controller the theme still changes, but nothing is flagged or redrawn
            // until something else does so.
            controller->interfaceState().largeInterfaceNeedsRebuild = true;
            controller->requestRedraw();
        }
    });
}
