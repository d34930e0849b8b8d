// PenInput: pen tablets without the platform, from the records the window layer
// decodes (DeviceInput.h) to drawing samples.
//
//   devices     a pen is a device with a pressure axis; an eraser is its own device
//               (by its name or tool type). Devices come and go while running.
//   samples     every pen reading becomes a sample in window pixels (the device's axes
//               scaled onto the screen, sub-pixel kept) with pressure 0..1. Samples
//               wait in a queue with the pen's press and release marks between them,
//               so each mouse event takes exactly the samples since the last one, even
//               when the X connection was read ahead of the event being handled.
//   batches     a batch ends at the first sample with no pressure (the pen lifted);
//               over-range pressure is 1.
//   proximity   the pen's first reading after it was away (or the driver's word)
//               brings it near, with the end in use (tip or eraser); the driver's word,
//               a device going away or another pointer moving takes it away.
//   mismatch    when the pen's mapped position stays more than 28 pixels from the
//               cursor over the first readings after it came near (the driver maps
//               the tablet onto one monitor, say), every batch becomes one sample at
//               the cursor with the pen's pressure.
#pragma once

#include "DeviceInput.h"
#include "Gfx.h"

#include <cstdint>
#include <deque>
#include <map>

// The pen sample a reading gives, with its pressure clamped to 0..1. False when the
// reading has no position.
bool penSampleFromReading(const PenReading& reading, const InputDeviceDescription& device, GfxSample* out);

class PenInput {
public:
    static constexpr int32_t BATCH_LIMIT = 128;          // samples handed to one event
    static constexpr size_t QUEUE_LIMIT = 4096;          // a stroke's backlog at most
    static constexpr float MISMATCH_SQUARED = 784.0f;    // 28 pixels
    static constexpr float MISMATCH_START_SQUARED = 1568.0f;
    static constexpr int32_t MISMATCH_READINGS = 11;

    // What the pen tells the program: it came near (with the end in use) or left.
    struct Listener {
        virtual ~Listener() = default;
        virtual void penProximity(bool near, bool eraser) = 0;
    };
    explicit PenInput(Listener& listener) : listener_(listener) {}

    // `strokeInProgress`: a brush stroke is being drawn (its samples must wait).
    void receive(const DeviceInputRecord& record, bool strokeInProgress);

    bool inProximity() const { return inProximity_; }
    bool eraserInUse() const { return eraser_; }
    bool mismatch() const { return mismatch_; }
    int32_t currentDevice() const { return inProximity_ ? currentDevice_ : -1; }
    bool knowsDevice(int32_t id) const { return devices_.count(id) != 0; }

    // A button press: the samples before the pen's press mark are stale and go.
    void pressArrived();
    // The samples waiting for this event (up to the next mark), converted by the batch
    // and mismatch rules; (mouseX, mouseY) is the event's own position.
    int32_t takeSamples(float mouseX, float mouseY, GfxSample* out, int32_t capacity);
    // A release: this stroke's leftovers and its release mark go.
    void strokeEnded();
    size_t queued() const { return queue_.size(); }

private:
    enum class EntryKind : uint8_t { Sample, Press, Release };
    struct Entry {
        EntryKind kind = EntryKind::Sample;
        GfxSample sample{};
        float rawPressure = 0;  // before clamping: a batch ends at pressure <= 0
    };

    void comeNear(int32_t device);
    void goAway();
    void measureMismatch(const GfxSample& sample, const PenReading& reading);
    void queueReading(const DeviceInputRecord& record, bool strokeInProgress);
    bool hasMark() const;

    Listener& listener_;
    std::map<int32_t, InputDeviceDescription> devices_;
    std::deque<Entry> queue_;
    bool inProximity_ = false;
    int32_t currentDevice_ = -1;
    bool eraser_ = false;
    bool mismatch_ = false;
    int32_t mismatchReadings_ = 0;
    float mismatchSmallest_ = MISMATCH_START_SQUARED;
};
