/*
 * Turns decoded device records into queued drawing samples for the pen in use. receive keeps the
 * map of known pens, moves proximity through comeNear and goAway, and hands readings to
 * queueReading, which maps them to window pixels, tests the cursor mismatch and queues samples
 * between press and release marks. The mouse-event side drains that one queue in order through
 * pressArrived, takeSamples and strokeEnded.
 */
#include "Input/PenInput.h"

#include <algorithm>

namespace {
bool isPenRole(InputDeviceRole role) { return role == InputDeviceRole::Pen || role == InputDeviceRole::Eraser; }

// An axis onto `pixels` screen pixels: the minimum at the first, the maximum at the last.
double scaleAxis(double raw, const InputAxisRange& axis, double pixels)
{
    const double span = axis.maximum - axis.minimum;
    if (span <= 0 || pixels <= 1) return 0;
    // Example: axis 0..1000 onto 1920 pixels, raw 500 gives 500 * 1919 / 1000 = 959.5. An empty
    // span or a screen of one pixel or less gives 0.
    return (raw - axis.minimum) * (pixels - 1) / span;
}

float rawPressureOf(const PenReading& reading, const InputDeviceDescription& device)
{
    const double span = device.pressure.maximum - device.pressure.minimum;
    if (!reading.hasPressure || span <= 0) return 0;
    // Not clamped: out-of-range readings fall below 0 or above 1, and a reading without pressure
    // gives 0.
    return static_cast<float>((reading.rawPressure - device.pressure.minimum) / span);
}
}  // namespace

bool penSampleFromReading(const PenReading& reading, const InputDeviceDescription& device, GfxSample* out)
{
    if (!reading.hasPosition) return false;
    // The tablet spans the whole screen, as the X server maps an absolute device; the
    // window's corner and the bottom-up flip take it into window pixels.
    const double screenX = scaleAxis(reading.rawX, device.x, reading.screenWidth);
    const double screenY = scaleAxis(reading.rawY, device.y, reading.screenHeight);
    out->x = static_cast<float>(screenX - reading.windowLeft);
    // With windowTop 100 and windowHeight 600, screen row 100 becomes y 599 and row 699 becomes y
    // 0.
    out->y = static_cast<float>(reading.windowHeight - 1 - (screenY - reading.windowTop));
    out->pressure = std::clamp(rawPressureOf(reading, device), 0.0f, 1.0f);
    return true;
}

void PenInput::receive(const DeviceInputRecord& record, bool strokeInProgress)
{
    switch (record.kind) {
    case DeviceInputKind::DeviceFound:
        if (isPenRole(record.device.role)) devices_[record.device.id] = record.device;
        else devices_.erase(record.device.id);
        return;
    case DeviceInputKind::DeviceLost:
        devices_.erase(record.deviceId);
        if (inProximity_ && currentDevice_ == record.deviceId) goAway();
        return;
    case DeviceInputKind::PenProximityIn:
        // A repeated proximity-in for the pen already near is ignored, so the listener hears it
        // once.
        if (knowsDevice(record.deviceId) && (!inProximity_ || currentDevice_ != record.deviceId)) {
            comeNear(record.deviceId);
        }
        return;
    case DeviceInputKind::PenProximityOut:
        if (inProximity_ && currentDevice_ == record.deviceId) goAway();
        return;
    case DeviceInputKind::OtherPointer:
        if (inProximity_) goAway();
        return;
    case DeviceInputKind::PenMotion:
    case DeviceInputKind::PenPress:
    case DeviceInputKind::PenRelease: queueReading(record, strokeInProgress); return;
    default: return;
    }
}

void PenInput::comeNear(int32_t device)
{
    inProximity_ = true;
    currentDevice_ = device;
    eraser_ = devices_[device].role == InputDeviceRole::Eraser;
    mismatch_ = false;
    mismatchReadings_ = 0;
    mismatchSmallest_ = MISMATCH_START_SQUARED;
    listener_.penProximity(true, eraser_);
}

void PenInput::goAway()
{
    inProximity_ = false;
    // Queued marks go too, so the mouse side finds nothing left of an interrupted stroke.
    queue_.clear();
    listener_.penProximity(false, eraser_);
}

void PenInput::measureMismatch(const GfxSample& sample, const PenReading& reading)
{
    if (mismatchReadings_ >= MISMATCH_READINGS) return;
    ++mismatchReadings_;
    const float dx = sample.x - static_cast<float>(reading.cursorX);
    const float dy = sample.y - static_cast<float>(reading.cursorY);
    const float distance = dx * dx + dy * dy;
    mismatchSmallest_ = std::min(mismatchSmallest_, distance);
    if (distance <= MISMATCH_SQUARED) {
        mismatchReadings_ = MISMATCH_READINGS;  // decided: the mapping agrees
        mismatch_ = false;
        return;
    }
    // Reaching here, this distance and every earlier one exceed the threshold, so the flag is set
    // until a close reading among the first eleven clears it; e.g. a first reading 30 pixels off
    // gives 900 > 784.
    mismatch_ = mismatchSmallest_ > MISMATCH_SQUARED;
}

bool PenInput::hasMark() const
{
    return std::any_of(queue_.begin(), queue_.end(), [](const Entry& e) { return e.kind != EntryKind::Sample; });
}

void PenInput::queueReading(const DeviceInputRecord& record, bool strokeInProgress)
{
    auto device = devices_.find(record.deviceId);
    if (device == devices_.end()) return;
    if (!inProximity_ || currentDevice_ != record.deviceId) comeNear(record.deviceId);
    Entry entry;
    const bool positioned = penSampleFromReading(record.pen, device->second, &entry.sample);
    // Kept unclamped so takeSamples can tell a lift (0 or less) from a light touch.
    entry.rawPressure = rawPressureOf(record.pen, device->second);
    if (positioned) measureMismatch(entry.sample, record.pen);
    // Between strokes the pen's hover samples are stale as soon as the next arrives.
    if (record.kind == DeviceInputKind::PenMotion && !strokeInProgress && !hasMark()) queue_.clear();
    if (queue_.size() >= QUEUE_LIMIT) queue_.pop_front();
    // The press mark precedes the press reading's sample and the release mark follows the release
    // reading's, so each sample falls inside its own stroke.
    if (record.kind == DeviceInputKind::PenPress) queue_.push_back({EntryKind::Press, {}, 0});
    if (positioned) queue_.push_back(entry);
    if (record.kind == DeviceInputKind::PenRelease) queue_.push_back({EntryKind::Release, {}, 0});
}

void PenInput::pressArrived()
{
    while (!queue_.empty()) {
        const EntryKind kind = queue_.front().kind;
        queue_.pop_front();
        // Consumes through the first press mark; without one the whole queue empties.
        if (kind == EntryKind::Press) return;
    }
}

int32_t PenInput::takeSamples(float mouseX, float mouseY, GfxSample* out, int32_t capacity)
{
    int32_t taken = 0;
    int32_t written = 0;
    bool lifted = false;
    float firstPressure = 0;
    // The batch stops at a mark, which stays for pressArrived or strokeEnded.
    while (!queue_.empty() && queue_.front().kind == EntryKind::Sample && taken < std::min(capacity, BATCH_LIMIT)) {
        const Entry entry = queue_.front();
        queue_.pop_front();
        if (taken++ == 0) firstPressure = entry.sample.pressure;
        // The pen lifted: the samples after it in this batch are dropped with it.
        if (entry.rawPressure <= 0) lifted = true;
        // Example: raw pressures 0.5, 0, 0.4 take three entries but write one sample.
        if (!lifted) out[written++] = entry.sample;
    }
    if (taken == 0) return 0;
    // taken > 0 here implies capacity >= 1, so out[0] exists; firstPressure comes from the first
    // entry, even a lifted one.
    if (mismatch_) {
        // The pen's pressure, the cursor's position.
        out[0] = GfxSample{mouseX, mouseY, firstPressure};
        return 1;
    }
    return written;
}

void PenInput::strokeEnded()
{
    // Consumes through the first release mark but stops before a press mark; with neither, the
    // queue empties.
    while (!queue_.empty()) {
        const EntryKind kind = queue_.front().kind;
        if (kind == EntryKind::Press) return;  // the next stroke's: it stays
        queue_.pop_front();
        if (kind == EntryKind::Release) return;
    }
}
