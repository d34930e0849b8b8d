// The touch event model: per-device channels that feed gesture recognisers, and the
// gesture sink that carries recognised gestures to the controller.
//
// Touch events on Linux arrive on the main thread (the X connection is read there),
// so nothing here runs on a thread of its own: the device manager pumps the channels
// every 15 ms and the sink every 5 ms from a window-layer timer (TouchInput.h). The
// rules stay those of a worker fed from a device thread:
//   - a channel takes events only while not suspended; a cycle dispatches at most 64
//     queued events in order and drops whatever is left, so touch never lags by more
//     than one batch;
//   - the first recogniser that claims an event owns the stream until it gives it up;
//   - gesture updates reach the controller at most once per 5 ms, newest values only,
//     always as begin, then updates, then end.
#pragma once

#include "Input/TouchEvent.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class GestureRecognizer {
public:
    virtual ~GestureRecognizer() = default;
    // True: this recogniser claims the event stream.
    virtual bool process(const TouchEvent& event) = 0;
    // Back to the initial state. `noController`: do not tell the controller anything.
    virtual void reset(bool noController) = 0;
};

class TouchChannel {
public:
    static constexpr int32_t BATCH_LIMIT = 64;

    void addRecognizer(std::unique_ptr<GestureRecognizer> recognizer);
    // Queues a copy of `event`; dropped while the channel is suspended.
    void post(const TouchEvent& event);
    // One worker cycle: dispatches up to BATCH_LIMIT queued events, drops the rest.
    // Returns the number dispatched.
    int32_t runCycle();
    // Suspension (a pen or mouse button is down): every recogniser starts again.
    void suspend();
    void resume();
    bool suspended() const { return suspended_; }
    // Ends the channel: an owner is reset without telling the controller.
    void shutdown();
    size_t queued() const { return queue_.size(); }

private:
    void dispatch(const TouchEvent& event);

    std::vector<std::unique_ptr<GestureRecognizer>> recognizers_;
    GestureRecognizer* owner_ = nullptr;
    std::deque<TouchEvent> queue_;
    bool suspended_ = false;
};

// Channel ids only increase; an id is never reused.
class ChannelRegistry {
public:
    using RecognizerFactory = std::function<std::vector<std::unique_ptr<GestureRecognizer>>()>;

    int32_t createChannel(const RecognizerFactory& makeRecognizers);
    void destroyChannel(int32_t id);  // unknown ids are ignored
    void post(int32_t id, const TouchEvent& event);  // unknown ids are ignored
    TouchChannel* channel(int32_t id);
    void suspendAll();
    void resumeAll();
    void runCycles();
    bool empty() const { return channels_.empty(); }
    void clear();

private:
    int32_t nextId_ = 0;
    std::map<int32_t, std::unique_ptr<TouchChannel>> channels_;
};

// The controller's side of a gesture.
class GestureTarget {
public:
    virtual ~GestureTarget() = default;
    virtual void gestureBegin(const GestureRecord& record) = 0;
    virtual void gestureUpdate(const GestureRecord& record) = 0;
    virtual void gestureEnd() = 0;
};

// Gesture messages on their way to the main thread's handler, in order.
enum class GestureMessageKind : int32_t { Begin, Update, End };
struct GestureMessage {
    GestureMessageKind kind = GestureMessageKind::Begin;
    GestureRecord record;
};

class GestureSink {
public:
    static constexpr double COALESCE_SECONDS = 0.005;

    // Posts the begin message.
    void begin();
    // Starts coalescing updates (the poller runs).
    void start();
    // Newest measurement; sent by the next poll.
    void setPending(float dx, float dy, float scale, float rotation, float centreX, float centreY);
    // Posts one update message.
    void update(float dx, float dy, float scale, float rotation, float centreX, float centreY);
    // Posts the end message.
    void end();
    // Stops the poller. `direct`: the controller's gesture-end runs now (a pen or mouse
    // press interrupts the gesture) and messages not yet delivered are dropped;
    // otherwise the end message is posted.
    void stop(bool direct);
    // Called with running = false by a recogniser that posted its own end.
    void stopPolling() { running_ = false; }
    bool running() const { return running_; }

    // The poller's cycle: sends the pending values when set and the last update is at
    // least 5 ms old.
    void poll(double nowSeconds);

    // The main-thread side: delivers the posted messages in order. An update after a
    // begin message starts the gesture first; an update without one only updates.
    void deliver(GestureTarget& target);
    bool hasMessages() const { return !messages_.empty(); }
    // Set while a controller exists; the direct end of stop(true) goes there.
    GestureTarget* directTarget = nullptr;

private:
    std::deque<GestureMessage> messages_;
    bool running_ = false;
    bool pending_ = false;
    GestureRecord pendingRecord_;
    double lastUpdateSeconds_ = -1;
    bool beginPending_ = false;  // main-thread side
};
