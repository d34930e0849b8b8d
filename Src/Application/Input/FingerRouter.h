// FingerRouter: decides, per touch screen, whether one finger draws or several make a
// gesture.
//
// Modes: undecided (the first finger's events are held back) -> drawing (that finger
// moved 15 pixels or lifted: it draws like a pen, with a pressure made up from its
// speed) or -> gesture (a second finger arrived: every event goes to the touch
// channel) -> undecided again when the drawing finger lifts, or 150 ms after the last
// gesture finger left, so fingers lifting a little apart never start a stroke.
#pragma once

#include "Gfx.h"
#include "Input/TouchChannels.h"
#include "Input/TouchEvent.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <vector>

// Turns finger positions into samples whose pressure falls as the finger speeds up.
// Samples come out five positions late: the speed is averaged over the spacings around
// each one.
class SpeedPressureFilter {
public:
    static constexpr int32_t WINDOW = 5;
    static constexpr float PRESSURE_NUMERATOR = 10.0f;
    static constexpr float INITIAL_SPACING = 100.0f;
    static constexpr float MINIMUM_SPACING = 0.1f;

    SpeedPressureFilter();
    // Feeds one position; true with `out` set when a sample came out.
    bool feed(float x, float y, GfxSample* out);
    // Every sample still held, in order.
    std::vector<GfxSample> flush();

private:
    struct Queued {
        float x, y, spacing;
    };
    bool output(GfxSample* out);

    std::deque<Queued> queue_;
    std::deque<float> history_;
    float sum_ = 0;
    int32_t inputs_ = 0;
    bool hasLast_ = false;
    float lastX_ = 0, lastY_ = 0;
};

// Where a drawing finger's samples go (the controller's press, drag and release).
class FingerDrawing {
public:
    virtual ~FingerDrawing() = default;
    virtual void fingerPress(const GfxSample& sample) = 0;
    virtual void fingerDrag(const GfxSample& sample) = 0;
    virtual void fingerRelease(const GfxSample& sample) = 0;
};

class FingerRouter {
public:
    static constexpr float DRAW_DISTANCE_SQUARED = 225.0f;  // 15 pixels
    static constexpr double LAST_CONTACT_SECONDS = 0.150;
    static constexpr size_t HELD_LIMIT = 512;  // undecided events kept for one finger

    enum Mode : int32_t { MODE_DRAWING = 0, MODE_GESTURE = 1, MODE_UNDECIDED = 2 };

    // `touchDrawing`: the "Enable touch input" preference, read at every event.
    FingerRouter(ChannelRegistry& channels, int32_t channelId, FingerDrawing& drawing, const bool& touchDrawing);

    void handle(const TouchEvent& event);
    // The last-contact timer: fires once `nowSeconds` (the touch events' clock) passes
    // its deadline.
    void poll(double nowSeconds);
    // The device went away: a drawing finger's stroke ends where it was.
    void cancel();

    int32_t mode() const { return mode_; }
    bool timerRunning() const { return timerRunning_; }
    int32_t channelId() const { return channelId_; }

private:
    void forward(const TouchEvent& event);
    void drawWithFinger(const TouchEvent& event);
    void sendSample(const GfxSample& sample);

    ChannelRegistry& channels_;
    int32_t channelId_;
    FingerDrawing& drawing_;
    const bool& touchDrawing_;
    int32_t mode_ = MODE_UNDECIDED;
    bool tracking_ = false;
    int32_t trackedId_ = 0;
    std::set<int32_t> downIds_;
    std::vector<TouchEvent> held_;
    bool timerRunning_ = false;
    double timerDeadline_ = 0;  // on the touch events' clock
    std::unique_ptr<SpeedPressureFilter> filter_;
    bool strokeStarted_ = false;
    GfxSample lastSample_{};
};
