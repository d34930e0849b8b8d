#include "InterfaceCommands.h"

#include "CommandRegistry.h"
#include "DocumentController.h"
#include "GUIResources.h"

#include <cstring>

void registerInterfaceCommands(CommandRegistry& registry)
{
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
