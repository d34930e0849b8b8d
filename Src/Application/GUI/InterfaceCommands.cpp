#include "GUI/InterfaceCommands.h"

#include "Menus/MenuCommands.h"
#include "Commands/CommandRegistry.h"
#include "Document/DocumentController.h"
#include "GUI/GUIResources.h"

#include <cstring>

namespace {

struct PanelToggle {
    const char* name;
    InterfacePanel panel;
};
constexpr PanelToggle PANEL_TOGGLES[] = {
    {"color.toggle", InterfacePanel::Colour},         {"brush.toggle", InterfacePanel::Brush},
    {"layer.toggle", InterfacePanel::Layers},         {"shape.toggle", InterfacePanel::ShapeTool},
    {"opacity.toggle", InterfacePanel::OpacityTool}, {"undoredo.toggle", InterfacePanel::UndoRedoTool},
};

}  // namespace

void registerInterfaceCommands(CommandRegistry& registry)
{
    // Through the menus, so their check marks follow.
    for (const PanelToggle& toggle : PANEL_TOGGLES) {
        const InterfacePanel panel = toggle.panel;
        registry.registerCommand(toggle.name, [panel](const char*) {
            if (MenuCommands* commands = menuCommands()) commands->togglePanel(panel);
        });
    }
    registry.registerCommand("interface.theme", "usage: interface.theme [light|dark]", [](const char* argument) {
        GUIResources& resources = GUIResources::instance();
        int32_t theme = resources.theme == GUI_THEME_LIGHT ? GUI_THEME_DARK : GUI_THEME_LIGHT;
        if (argument && std::strcmp(argument, "light") == 0) theme = GUI_THEME_LIGHT;
        else if (argument && std::strcmp(argument, "dark") == 0) theme = GUI_THEME_DARK;
        if (theme == resources.theme) return;
        resources.theme = theme;
        // The panels load their images again at the next frame, where they stand now.
        if (DocumentController* controller = theController()) {
            controller->interfaceState().largeInterfaceNeedsRebuild = true;
            controller->requestRedraw();
        }
    });
}
