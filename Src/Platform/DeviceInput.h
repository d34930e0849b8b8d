// DeviceInput: what the window layer reports from pen tablets and touch screens.
//
// The X decoder (XInputDecoder.h) turns XInput 2 events into these plain records; the
// device-neutral cores in Src/Application/Input/ turn them into drawing samples and
// touch events. Records are copied by value and carry raw device readings, so the
// cores' rules (scaling, pressure, proximity, fingers) can be tested from recorded
// streams without an X server.
#pragma once

#include <cstdint>
#include <string>

enum class InputDeviceRole : int32_t {
    Pointer = 0,         // a mouse, or a pen without pressure: drawn with as a mouse
    Pen = 1,             // a stylus tip: has a pressure axis
    Eraser = 2,          // a stylus's eraser end (its own device, by name or tool type)
    DirectTouch = 3,     // a touch screen: touches land where the fingers are
    DependentTouch = 4,  // a touchpad reporting touches: left to the pointer
};

// One axis of a device in its own units. `resolution` is units per metre (0 unknown).
struct InputAxisRange {
    double minimum = 0;
    double maximum = 0;
    double resolution = 0;
};

struct InputDeviceDescription {
    int32_t id = 0;
    InputDeviceRole role = InputDeviceRole::Pointer;
    std::string name;
    InputAxisRange x;
    InputAxisRange y;
    InputAxisRange pressure;  // pens and erasers
};

enum class DeviceInputKind : int32_t {
    DeviceFound = 0,      // `device` holds the description (also sent for every device at start)
    DeviceLost = 1,     // unplugged or disabled
    PenMotion = 2,        // one pen sample
    PenPress = 3,         // the pen's button 1 went down, with the sample at that moment
    PenRelease = 4,       // it went up, with the sample at that moment
    PenProximityIn = 5,   // the driver says the tool came near (tool-serial property)
    PenProximityOut = 6,  // the driver says the tool left
    OtherPointer = 7,     // a pointer that is not a pen moved or pressed: the pen is away
    TouchBegin = 8,
    TouchUpdate = 9,
    TouchEnd = 10,
};

// A pen reading: raw valuators and where the window and the cursor were.
struct PenReading {
    double rawX = 0, rawY = 0, rawPressure = 0;
    bool hasPosition = false;  // both position valuators were in the event
    bool hasPressure = false;
    // The pointer's position as the server placed it: window pixels, y up from the
    // bottom of the window, sub-pixel.
    double cursorX = 0, cursorY = 0;
    // The window's top-left corner on the screen (y down) and its height, and the
    // screen the tablet is mapped onto.
    double windowLeft = 0, windowTop = 0;
    double windowHeight = 0;
    double screenWidth = 0, screenHeight = 0;
};

// A touch reading: one contact of a touch device.
struct TouchReading {
    int32_t touchId = 0;
    double x = 0, y = 0;        // window pixels, y up from the bottom, sub-pixel
    double rawX = 0, rawY = 0;  // device units (for the contact's position in millimetres)
    bool hasRaw = false;
};

struct DeviceInputRecord {
    DeviceInputKind kind = DeviceInputKind::PenMotion;
    int32_t deviceId = 0;     // the device that made it (the slave, not the master pointer)
    double seconds = 0;       // the server's time stamp
    PenReading pen;
    TouchReading touch;
    InputDeviceDescription device;  // DeviceFound only
};
