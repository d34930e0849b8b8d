// PointerDevices: what the mouse callbacks ask of the pen and touch back-ends.
//
// The controller holds one while the back-ends run (DocumentController::
// setPointerDevices); without one, every pointer event is a mouse event at pressure 1.
#pragma once

#include "Gfx.h"

#include <cstdint>

class PointerDevices {
public:
    // The most samples one mouse event can bring.
    static constexpr int32_t SAMPLE_CAPACITY = 128;

    virtual ~PointerDevices() = default;
    // A pressure pen is near the tablet: the brush takes its pressure from the pen.
    virtual bool stylusInUse() const = 0;
    // A button went down: pen samples from before it are stale.
    virtual void pressArrived() = 0;
    // The pen samples since the last event (see PenInput); 0 when none are waiting.
    virtual int32_t takeSamples(float mouseX, float mouseY, GfxSample* out, int32_t capacity) = 0;
    // A button went up: what is left of the pen's stroke goes.
    virtual void strokeEnded() = 0;
    // A pen or mouse button is down / up: touch input waits meanwhile.
    virtual void pointerDown() = 0;
    virtual void pointerUp() = 0;
};
