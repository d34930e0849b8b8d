// Preferences: Edit > "Preferences..." and the "Global Pen Scale" dialog on the
// program's side — the choices the dialog opens with, and what "OK" changes.
#pragma once

#include "WindowLayer.h"

class DocumentController;

// The choices as the program stands: the cursor group shows "None" while the cursor
// is hidden and "System" for a mode it does not list.
PreferenceChoices currentPreferences(DocumentController& controller);

// "OK": the cursor (0 hides it and keeps the mode; any other shows it in that mode, and
// the tool's cursor is set again), the smoothing, pen scaling with zoom (switched on
// with factor 1, or off as "hotkeyPenScaleWithZoomOff"), usage data, splash, touch input
// and the interface scaling are stored. True when the interface scaling changed.
bool applyPreferences(DocumentController& controller, const PreferenceChoices& choices);

// "menuPreferences": the dialog, then applyPreferences on "OK". True when the
// interface scaling changed.
bool runPreferencesDialog(DocumentController& controller, WindowLayer& window);

// "menuGlobalPenScale": every change is applied at once; "Cancel" puts the starting
// value back and redraws.
void runGlobalPenScaleDialog(DocumentController& controller, WindowLayer& window);
