// LinuxDeviceInput: pen tablets and touch screens from XInput 2 on the GLUT window.
//
// freeglut already selects XI2 pointer events on the master devices for its window
// (its mouse callbacks come from them); a master's event names the slave that caused it
// and carries that slave's valuators, so pens need no selection of their own, and the
// mouse keeps arriving exactly as before. This adds:
//   - touch begin, update and end (XI 2.2) to that same master selection;
//   - hierarchy and property events on the root window: devices plugged in or out,
//     and the tablet driver's tool-serial property (proximity);
//   - a hook on Xlib's conversion of XI2 events, so every event is decoded as it comes
//     off the wire, in order, whichever loop then takes it from the queue.
// Decoded records wait in a queue; the layer hands them on (deliver) before each mouse
// callback and after each pass of the event loop. Queries the decoder cannot make inside
// Xlib's conversion (describing a new device, reading a property) wait in the same queue.
#pragma once

#include "DeviceInput.h"
#include "XInputDecoder.h"

#include <X11/Xlib.h>

#include <functional>
#include <vector>

class LinuxDeviceInput {
public:
    // False when the server has no XInput 2 (touch needs 2.2 and is left out below it).
    bool start(Display* display, Window window);
    void stop();
    bool running() const { return running_; }
    // The window's height in pixels (the decoder's bottom-up flip), kept by reshape.
    void setWindowHeight(int32_t height) { geometry_.windowHeight = height; }
    // Hands every waiting record to `sink`, in order.
    void deliver(const std::function<void(const DeviceInputRecord&)>& sink);
    bool hasPending() const { return !pending_.empty(); }

    // Xlib's conversion hook (one process, one display: the layer's).
    void takeCookie(const XGenericEventCookie& cookie);

private:
    enum class Pending { Record, DescribeDevice, ReadSerialIds };
    struct Entry {
        Pending what = Pending::Record;
        DeviceInputRecord record;
    };
    void selectTouch(bool on);
    bool describe(int32_t id, DeviceInputRecord* added);
    std::string atomName(Atom atom);
    std::string toolTypeOf(int32_t id);

    Display* display_ = nullptr;
    Window window_ = 0;
    int opcode_ = -1;
    bool running_ = false;
    bool touch_ = false;
    Atom serialIds_ = 0;
    XWindowGeometry geometry_;
    XInputDecoder decoder_;
    std::vector<Entry> pending_;
};
