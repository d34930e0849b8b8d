/*
 * Routes the window's key, mouse and pointer-entry events into the document's tools, view, history
 * and key bindings. Most events first give the interface a chance to take the key, then close any
 * open overlay. Space, Shift, Ctrl and Alt drive temporary tools through ToolState's spaceHeld and
 * temporaryKey, which are shared with ToolController. A pen on the brush is fed from
 * PointerDevices' sample queue rather than from the event's position.
 */
#include "Tools/InputRouting.h"

#include "Document/DocumentController.h"
#include "Commands/KeyBindings.h"
#include "Commands/KeyCombos.h"
#include "Input/PointerDevices.h"
#include "WindowKeys.h"

// Every open overlay is closed and flagged for dismissal, but the cursor is restored and a redraw
// asked for only once, and only if at least one was open.
bool InputRouting::closeOverlays()
{
    bool closed = false;
    for (int i = 0; i < INTERFACE_OVERLAY_COUNT; ++i) {
        if (!document_.interfaceState().overlayOpen[i]) continue;
        document_.interfaceState().overlayOpen[i] = false;
        document_.interfaceState().dismissOverlay[i] = true;
        closed = true;
    }
    if (closed) {
        document_.tools().restoreCursor();
        document_.requestRedraw();
    }
    return closed;
}

void InputRouting::switchTemporaryTool(int32_t target)
{
    ToolController& tools = document_.tools();
    // Acts only while Space holds a temporary tool started by Space. It also skips a target that
    // is already the tool, so it does not restart the same tool. The new tool is started under
    // Space again, so releasing Space still ends it.
    if (!tools.state().spaceHeld || tools.state().temporaryKey != TemporaryKey::Space || target == tools.tool()) return;
    tools.endTemporaryTool();
    tools.startTemporaryTool(target, TemporaryKey::Space);
}

// ---- keys ------------------------------------------------------------------------------
void InputRouting::keyDown(uint8_t key, int32_t windowModifiers)
{
    // A key the interface takes goes no further: no overlay closes and no binding runs.
    if (interfaceKey && interfaceKey(false, key, windowModifiers)) return;
    closeOverlays();  // the key goes on all the same
    const WindowKeyEvent event{WindowKeyKind::Character, key, windowModifiers};
    // Keys with no combo run no binding. A plain Escape still finishes the current interaction
    // after any binding for it has run.
    if (const std::optional<KeyCombo> combo = keyComboFromWindowKey(event)) keyBindings().runBinding(*combo);
    if (isPlainEscape(event)) document_.tools().finishInteraction();
}

void InputRouting::keyUp(uint8_t key, int32_t windowModifiers)
{
    ToolState& tools = document_.tools().state();
    (void)windowModifiers;
    // Only a Space release matters here. The temporary tool is ended only when Space started it,
    // so an Alt colour picker stays.
    if (key != KEY_SPACE) return;
    tools.spaceHeld = false;
    if (tools.temporaryKey == TemporaryKey::Space) document_.tools().endTemporaryTool();
    document_.window().setKeyRepeatIgnored(false);
    document_.window().drawFrameNow();
    document_.tools().restoreCursor();
}

void InputRouting::specialKeyDown(int32_t key, int32_t x, int32_t y, int32_t windowModifiers)
{
    ToolState& tools = document_.tools().state();
    (void)y;
    if (interfaceKey && interfaceKey(true, key, windowModifiers)) return;
    closeOverlays();
    switch (key) {
    // Wheel and arrow keys return at once, so they never reach the Shift developer shortcuts
    // below.
    case WINDOW_KEY_WHEEL: document_.view().mouseWheel(x); return;  // x carries the wheel delta
    case WINDOW_KEY_LEFT:
    case WINDOW_KEY_UP:
    case WINDOW_KEY_RIGHT:
    case WINDOW_KEY_DOWN: document_.view().arrowKey(key); return;
    case WINDOW_KEY_SHIFT:
    case WINDOW_KEY_CTRL:
        // With Space held, Shift turns the temporary pan into rotate and Ctrl into zoom.
        switchTemporaryTool(key == WINDOW_KEY_SHIFT ? rotateToolFor(tools.tool) : zoomToolFor(tools.tool));
        return;
    // Started under Alt, so only an Alt release (see specialKeyUp) ends it.
    case WINDOW_KEY_ALT: document_.tools().startTemporaryTool(TOOL_COLOUR_PICKER, TemporaryKey::Alt); return;
    default: break;
    }
    // Developer shortcuts.
    if ((windowModifiers & WINDOW_MODIFIER_SHIFT) == 0) return;
    if (key == WINDOW_KEY_F1) document_.history().undoAll();
    else if (key == WINDOW_KEY_F2) document_.history().redoAll();
    else if (key == WINDOW_KEY_F3) document_.history().redoSeveral(REDO_DEVELOPER_STEPS);
}

void InputRouting::specialKeyUp(int32_t key, int32_t windowModifiers)
{
    ToolState& tools = document_.tools().state();
    (void)windowModifiers;
    if (key == WINDOW_KEY_SHIFT || key == WINDOW_KEY_CTRL) {
        // This does nothing unless Space still holds a Space-started temporary tool.
        switchTemporaryTool(panToolFor(tools.tool));  // back to pan while Space is still held
        return;
    }
    // An Alt temporary tool ends only if Alt started it; a Space tool survives an Alt release.
    if (key == WINDOW_KEY_ALT && tools.temporaryKey == TemporaryKey::Alt) document_.tools().endTemporaryTool();
}

// ---- pointer ---------------------------------------------------------------------------
void InputRouting::mouseButton(int32_t button, int32_t buttonState, int32_t x, int32_t y, int32_t windowModifiers)
{
    ToolController& tools = document_.tools();
    ToolState& state = tools.state();
    // A press or release that closed an overlay is not passed on to the tools.
    if (closeOverlays()) return;  // the click only closed the overlay
    // The right button opens the menu bar's pop-up menu (the menu bar's business).
    if (button == WINDOW_BUTTON_RIGHT) return;
    GfxSample sample{static_cast<float>(x), static_cast<float>(y), 1.0f};
    const int32_t modifiers = pointerModifiersFromWindow(windowModifiers);
    PointerDevices* devices = pointerDevices_;
    // With a pen near, the brush takes its pressure from the pen's own samples.
    const bool penBrush = devices && devices->stylusInUse() && state.tool == TOOL_BRUSH;
    if (buttonState == WINDOW_BUTTON_DOWN) {
        const double now = document_.window().monotonicSeconds();
        // The gap is measured from the previous press. For example, presses at 10.0 s and 10.3 s
        // with a 0.5 s limit give a double click. The time is stored on every press, so a third
        // quick press counts as a double click as well.
        const bool doubleClick = now - state.lastPressSeconds < document_.windowState().doubleClickSeconds;
        state.lastPressSeconds = now;
        if (devices) devices->pressArrived();
        // The press itself carries no pressure, because the pen's queued samples supply it.
        if (penBrush) sample.pressure = 0;
        if (devices) devices->pointerDown();
        tools.press(modifiers, doubleClick, sample);
        return;
    }
    // Pending pen samples close the stroke. With 5 waiting, the first 4 are dragged and the fifth
    // becomes the release sample. With 1 waiting, there is no drag and the release uses that
    // sample.
    if (penBrush && state.interaction == INTERACTION_FREEHAND) {
        GfxSample waiting[PointerDevices::SAMPLE_CAPACITY];
        const int32_t count = devices->takeSamples(sample.x, sample.y, waiting, PointerDevices::SAMPLE_CAPACITY);
        if (count >= 2) tools.drag(modifiers, waiting, count - 1);
        // No pen sample left: the stroke still ends, where the pointer is.
        if (count >= 1) sample = waiting[count - 1];
        else sample.pressure = 0;
    } else if (penBrush) {
        // A pen brush outside freehand releases with zero pressure.
        sample.pressure = 0;
    }
    tools.release(modifiers, sample);
    // Told after the tools have released, so the stroke is finished before the device state is
    // reset.
    if (devices) {
        devices->strokeEnded();
        devices->pointerUp();
    }
}

void InputRouting::mouseMotion(int32_t x, int32_t y, int32_t windowModifiers)
{
    ToolController& tools = document_.tools();
    const int32_t modifiers = pointerModifiersFromWindow(windowModifiers);
    PointerDevices* devices = pointerDevices_;
    // Reads the tool through ToolController's accessors; mouseButton reads the same values through
    // the ToolState fields.
    if (devices && devices->stylusInUse() && tools.tool() == TOOL_BRUSH && tools.interaction() == INTERACTION_FREEHAND) {
        // Every pen sample since the last event, each with its own position and pressure.
        GfxSample waiting[PointerDevices::SAMPLE_CAPACITY];
        const int32_t count = devices->takeSamples(static_cast<float>(x), static_cast<float>(y), waiting,
                                                   PointerDevices::SAMPLE_CAPACITY);
        // With no pen sample waiting, the event is dropped and the pointer's own position is not
        // used.
        if (count > 0) tools.drag(modifiers, waiting, count);
        return;
    }
    const GfxSample sample{static_cast<float>(x), static_cast<float>(y), 1.0f};
    // Mouse motion is one sample at full pressure.
    tools.drag(modifiers, &sample, 1);
}

void InputRouting::passiveMotion(int32_t x, int32_t y)
{
    // Hover follows only while the window says the pointer is inside, as pointerEntry records.
    if (!document_.windowState().pointerInside) return;
    document_.tools().hover(GfxSample{static_cast<float>(x), static_cast<float>(y), 1.0f});
}

void InputRouting::pointerEntry(bool entered, int32_t windowModifiers)
{
    // Stored before the Alt test, so entering and leaving are always recorded. Leaving with Alt
    // down ends whichever temporary tool is active.
    document_.windowState().pointerInside = entered;
    if ((windowModifiers & WINDOW_MODIFIER_ALT) == 0) return;
    if (entered) document_.tools().startTemporaryTool(TOOL_COLOUR_PICKER, TemporaryKey::Alt);
    else document_.tools().endTemporaryTool();
}
