// TouchEvent and GestureRecord: one touch contact sample, and the two-finger gesture
// result handed to the controller.
#pragma once

#include <cstdint>

enum TouchPhase : int32_t {
    TOUCH_DOWN = 0,
    TOUCH_MOVE = 1,
    TOUCH_UP = 2,
};

// One contact sample, copied by value.
struct TouchEvent {
    int32_t id = 0;            // unique among the contacts down at one time on one device
    int32_t phase = TOUCH_DOWN;
    float x = 0;               // window pixels from the left
    float y = 0;               // window pixels from the bottom
    float physX = 0;           // position on the device surface, millimetres
    float physY = 0;
    float contactWidth = -1;   // contact size, -1 when the device does not report it
    float contactHeight = -1;
    int32_t confident = 1;     // a real touch rather than a resting palm
    double time = 0;           // seconds, from the back-end's own origin
};

// The gesture record of a two-finger transform.
inline constexpr int32_t GESTURE_KIND_TRANSFORM = 6;

struct GestureRecord {
    int32_t kind = GESTURE_KIND_TRANSFORM;
    float centreX = 0;   // the fingers' midpoint when the gesture started
    float centreY = 0;
    float scale = 1;     // finger distance / distance at the start
    float dx = 0;        // the midpoint's travel since the start, pixels, y up
    float dy = 0;
    float rotation = 0;  // degrees in [0, 360), snapped
};
