/*
 * Turns the program's cursor, smoothing, pen scaling and interface flags into a PreferenceChoices
 * for the Preferences dialog, and writes a chosen set back. runPreferencesDialog joins the two
 * around the window's dialog, and runGlobalPenScaleDialog applies each new scale as it is picked.
 * Both dialogs end with restoreCursor on the tools, whether the user confirmed or cancelled.
 */
#include "State/Preferences.h"

#include "Document/DocumentController.h"
#include "State/AppStateFile.h"
#include "Tools/ToolController.h"

PreferenceChoices currentPreferences(DocumentController& controller)
{
    DocumentController& c = controller;
    const MainWindowState& window = c.windowState();
    const InterfaceState& interface = c.interfaceState();
    PreferenceChoices choices;
    const int32_t mode = window.cursorMode;
    const bool listed = mode == appstate::CURSOR_MODE_PEN || mode == appstate::CURSOR_MODE_CROSSHAIR;
    // A hidden cursor reads as NONE whatever mode is stored; a shown one keeps PEN or CROSSHAIR,
    // and any other stored mode reads as SYSTEM.
    choices.cursor = !window.showCursor ? appstate::CURSOR_MODE_NONE : listed ? mode : appstate::CURSOR_MODE_SYSTEM;
    choices.smoothing = interface.smoothingPreference;
    choices.penScaleWithZoom = c.tools().penScalesWithZoom();
    choices.usageData = interface.analyticsEnabled;
    choices.splash = interface.showSplash;
    choices.touchInput = interface.touchInputEnabled;
    choices.scaling = interface.interfaceScaling;
    return choices;
}

bool applyPreferences(DocumentController& controller, const PreferenceChoices& choices)
{
    MainWindowState& window = controller.windowState();
    // Choosing NONE only hides the cursor and leaves cursorMode alone, so showing it again later
    // brings back the earlier mode.
    if (choices.cursor == appstate::CURSOR_MODE_NONE) {
        window.showCursor = false;
    } else {
        window.showCursor = true;
        window.cursorMode = choices.cursor;
        window.currentCursorMode = choices.cursor;
    }
    // Runs for both branches, so a change in visibility or in mode reaches the active tool's
    // cursor.
    controller.tools().setToolCursor();

    InterfaceState& interface = controller.interfaceState();
    interface.smoothingPreference = choices.smoothing;
    // The setter runs only on a real change, so confirming an unchanged choice leaves the current
    // pen scaling as it is.
    if (choices.penScaleWithZoom != controller.tools().penScalesWithZoom())
        controller.tools().setPenScaleWithZoom(choices.penScaleWithZoom);
    interface.analyticsEnabled = choices.usageData;
    interface.showSplash = choices.splash;
    interface.touchInputEnabled = choices.touchInput;
    // Compared before the store, because the stored value is what the caller gets back.
    const bool scalingChanged = choices.scaling != interface.interfaceScaling;
    interface.interfaceScaling = choices.scaling;
    return scalingChanged;
}

bool runPreferencesDialog(DocumentController& controller, WindowLayer& window)
{
    const std::optional<PreferenceChoices> chosen = window.askPreferences(currentPreferences(controller));
    bool scalingChanged = false;
    if (chosen) scalingChanged = applyPreferences(controller, *chosen);
    controller.tools().restoreCursor();
    return scalingChanged;
}

void runGlobalPenScaleDialog(DocumentController& controller, WindowLayer& window)
{
    const float start = controller.tools().globalPenScale();
    const auto apply = [&controller](float scale) { controller.tools().setGlobalPenScale(scale); };
    // The lambda is called on every change inside the dialog. On cancel the start value is written
    // back only if it moved, but the redraw always happens.
    if (!window.askGlobalPenScale(start, apply)) {
        if (controller.tools().globalPenScale() != start) controller.tools().setGlobalPenScale(start);
        controller.requestRedraw();
    }
    controller.tools().restoreCursor();
}
