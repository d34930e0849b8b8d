// InputRouting: the controller's side of the window callbacks — character keys
// through the key bindings, special keys (wheel, arrows, modifier keys, developer
// shortcuts), mouse buttons with double clicks, motion, and the pointer entering or
// leaving the window.
//
// The shell asks its ScreenMode first and calls these only when it lets the event
// through; positions are window pixels from the bottom-left corner, modifiers the
// window layer's modifierState() bits.
#pragma once

#include <cstdint>
#include <functional>

class DocumentController;
class PointerDevices;

class InputRouting {
public:
    explicit InputRouting(DocumentController& document) : document_(document) {}

    void keyDown(uint8_t key, int32_t windowModifiers);
    void keyUp(uint8_t key, int32_t windowModifiers);
    void specialKeyDown(int32_t key, int32_t x, int32_t y, int32_t windowModifiers);
    void specialKeyUp(int32_t key, int32_t windowModifiers);
    void mouseButton(int32_t button, int32_t buttonState, int32_t x, int32_t y, int32_t windowModifiers);
    void mouseMotion(int32_t x, int32_t y, int32_t windowModifiers);
    void passiveMotion(int32_t x, int32_t y);
    void pointerEntry(bool entered, int32_t windowModifiers);
    // Closes whichever of the interface's overlays is open (as a key or a menu command
    // does first); true when one was.
    bool closeOverlays();
    // The interface's claim on a key (a text box being edited): true when it took it.
    std::function<bool(bool special, int32_t key, int32_t windowModifiers)> interfaceKey;
    // Pens and touch (Input/): set while their back-ends run; null means mouse only.
    void setPointerDevices(PointerDevices* devices) { pointerDevices_ = devices; }
    PointerDevices* pointerDevices() const { return pointerDevices_; }

private:
    // With Space held, Shift and Ctrl switch the temporary tool to `target`.
    void switchTemporaryTool(int32_t target);

    DocumentController& document_;
    PointerDevices* pointerDevices_ = nullptr;
};
