/*
 * Turns one touch screen's events either into pen-like drawing or into events for the gesture
 * channel. SpeedPressureFilter holds each finger position until the spacings that follow it are
 * known, then gives it a pressure from the average spacing. FingerRouter holds back the first
 * finger's events while undecided, then replays them into one of two paths. drawWithFinger starts
 * a fresh filter for each stroke and calls the FingerDrawing's press, drag and release. forward
 * posts events to the touch channel and starts a last-contact timer; poll ends that timer and
 * returns the router to undecided.
 */
#include "Input/FingerRouter.h"

#include <algorithm>
#include <cmath>

// ---- speed-pressure filter -------------------------------------------------------------
SpeedPressureFilter::SpeedPressureFilter()
{
    // The history starts full of initial spacings, so sum_ begins at 5 × 100 = 500 and the first
    // averages are well defined.
    for (int32_t i = 0; i < WINDOW; ++i) {
        history_.push_back(INITIAL_SPACING);
        sum_ += INITIAL_SPACING;
    }
}

bool SpeedPressureFilter::feed(float x, float y, GfxSample* out)
{
    // The first position has no predecessor and counts as one initial spacing.
    const float spacing = hasLast_ ? std::hypot(x - lastX_, y - lastY_) : INITIAL_SPACING;
    hasLast_ = true;
    lastX_ = x;
    lastY_ = y;
    // sum_ totals the history plus every queued spacing; output keeps that total at nine values.
    queue_.push_back({x, y, spacing});
    sum_ += spacing;
    ++inputs_;
    return output(out);
}

bool SpeedPressureFilter::output(GfxSample* out)
{
    // The first four feeds give nothing and the fifth releases the first position. Pinning inputs_
    // at WINDOW makes each later feed release exactly one.
    if (queue_.empty() || inputs_ < WINDOW) return false;
    inputs_ = WINDOW;  // from now on every input lets one out
    const Queued oldest = queue_.front();
    queue_.pop_front();
    sum_ -= oldest.spacing;
    // Near the end of a stroke the missing positions count at the initial spacing.
    if (queue_.size() < static_cast<size_t>(WINDOW - 1)) sum_ += INITIAL_SPACING;
    // Only the history copy is raised to 0.1; the raw spacing was the one taken off the sum. The
    // floor keeps the divisor away from zero: spacings of 10 px give an average of 10 and pressure
    // 1, spacings of 20 give 0.5, and the initial 100 gives 0.1.
    const float spacing = std::max(oldest.spacing, MINIMUM_SPACING);
    if (history_.size() == static_cast<size_t>(WINDOW)) {
        sum_ -= history_.front();
        history_.pop_front();
    }
    history_.push_back(spacing);
    sum_ += spacing;
    const float average = sum_ / static_cast<float>(2 * WINDOW - 1);
    // An average below 10 would exceed 1 and is capped at 1.
    const float pressure = average > 0 ? PRESSURE_NUMERATOR / average : 0.0f;
    *out = GfxSample{oldest.x, oldest.y, std::min(pressure, 1.0f)};
    return true;
}

std::vector<GfxSample> SpeedPressureFilter::flush()
{
    std::vector<GfxSample> samples;
    GfxSample sample{};
    // Forcing inputs_ lets even a short stroke drain. Each call pops one position, so two fed
    // positions give two samples here and the loop ends.
    while (!queue_.empty()) {
        inputs_ = WINDOW;
        if (output(&sample)) samples.push_back(sample);
    }
    return samples;
}

// ---- finger router -----------------------------------------------------------------------
FingerRouter::FingerRouter(ChannelRegistry& channels, int32_t channelId, FingerDrawing& drawing,
                           const bool& touchDrawing)
    : channels_(channels), channelId_(channelId), drawing_(drawing), touchDrawing_(touchDrawing)
{
}

void FingerRouter::handle(const TouchEvent& event)
{
    // Once a mode is chosen, events skip the holding logic entirely.
    if (mode_ == MODE_GESTURE) {
        forward(event);
        return;
    }
    if (mode_ == MODE_DRAWING) {
        drawWithFinger(event);
        return;
    }
    // Undecided.
    const bool holdsDown = !held_.empty() && held_.front().phase == TOUCH_DOWN;
    // Only the first held finger's own events can start drawing, and only while touch drawing is
    // on.
    if (touchDrawing_ && holdsDown && event.id == held_.front().id) {
        const TouchEvent& first = held_.front();
        const float dx = event.x - first.x;
        const float dy = event.y - first.y;
        // Squared distance against 225: a move of (9, 12) gives 81 + 144 = 225 and starts drawing.
        const bool movedFar = event.phase == TOUCH_MOVE && dx * dx + dy * dy >= DRAW_DISTANCE_SQUARED;
        if (movedFar || event.phase == TOUCH_UP) {
            tracking_ = true;
            trackedId_ = event.id;
            mode_ = MODE_DRAWING;
            // The held events are replayed in order before the current one; the held down event
            // creates the stroke's filter.
            const std::vector<TouchEvent> held = std::move(held_);
            held_.clear();
            for (const TouchEvent& e : held) drawWithFinger(e);
            drawWithFinger(event);
            return;
        }
    }
    // An event whose id differs from the last held event switches to gesture mode, even when the
    // first finger is still pressing.
    if (!held_.empty() && event.id != held_.back().id) {
        // A second finger: everything held and everything after it is a gesture.
        mode_ = MODE_GESTURE;
        tracking_ = false;
        const std::vector<TouchEvent> held = std::move(held_);
        held_.clear();
        for (const TouchEvent& e : held) forward(e);
        forward(event);
        return;
    }
    // A lift with drawing off clears the held events. A lone finger moving far without lifting
    // stays held, up to HELD_LIMIT.
    if (!touchDrawing_ && holdsDown && event.phase == TOUCH_UP && event.id == held_.front().id) {
        // A lone finger with finger drawing off does nothing.
        held_.clear();
        return;
    }
    // Moves and lifts with no held down are dropped, and events beyond 512 are lost.
    if ((holdsDown || event.phase == TOUCH_DOWN) && held_.size() < HELD_LIMIT) held_.push_back(event);
}

void FingerRouter::forward(const TouchEvent& event)
{
    if (event.phase == TOUCH_UP) {
        // Ends this finger's contact; the held list is cleared only when its last entry belongs to
        // this finger.
        downIds_.erase(event.id);
        if (!held_.empty() && held_.back().id == event.id) held_.clear();
        // When the last gesture finger lifts, the 150 ms timer starts; any new down stops it.
        if (downIds_.empty()) {
            timerRunning_ = true;
            timerDeadline_ = event.time + LAST_CONTACT_SECONDS;
        }
    } else if (event.phase == TOUCH_DOWN) {
        timerRunning_ = false;
        downIds_.insert(event.id);
    }
    // Every event reaches the channel, including the one that switched the mode.
    channels_.post(channelId_, event);
}

void FingerRouter::poll(double nowSeconds)
{
    // After the deadline, the next event is judged as a new first finger.
    if (!timerRunning_ || nowSeconds < timerDeadline_) return;
    timerRunning_ = false;
    mode_ = MODE_UNDECIDED;
    tracking_ = false;
    downIds_.clear();
}

void FingerRouter::sendSample(const GfxSample& sample)
{
    // The stroke's first sample is a press and later ones are drags. The last sample is kept
    // because the release reuses its position.
    if (!strokeStarted_) {
        strokeStarted_ = true;
        drawing_.fingerPress(sample);
    } else {
        drawing_.fingerDrag(sample);
    }
    lastSample_ = sample;
}

void FingerRouter::drawWithFinger(const TouchEvent& event)
{
    // Other fingers' events are ignored while a stroke is tracked.
    if (!tracking_ || event.id != trackedId_) return;
    // A stroke under way still ends when the preference goes off meanwhile.
    if (!touchDrawing_ && event.phase == TOUCH_DOWN) return;
    GfxSample sample{};
    switch (event.phase) {
    case TOUCH_DOWN:
        // A new filter per stroke, so one stroke's speed history never affects the next.
        filter_ = std::make_unique<SpeedPressureFilter>();
        strokeStarted_ = false;
        if (filter_->feed(event.x, event.y, &sample)) sendSample(sample);
        break;
    case TOUCH_MOVE:
        if (filter_ && filter_->feed(event.x, event.y, &sample)) sendSample(sample);
        break;
    // The release uses the last flushed sample, not the up event's position, and is sent only if a
    // press was sent.
    case TOUCH_UP:
        if (filter_) {
            for (const GfxSample& s : filter_->flush()) sendSample(s);
            if (strokeStarted_) drawing_.fingerRelease(lastSample_);
        }
        filter_.reset();
        strokeStarted_ = false;
        tracking_ = false;
        // After any lift of the drawing finger the router is undecided again.
        mode_ = MODE_UNDECIDED;
        break;
    default: break;
    }
}

void FingerRouter::cancel()
{
    // The made-up up event carries only the id and phase; the up path reads no position from it.
    if (mode_ == MODE_DRAWING && tracking_ && filter_) {
        TouchEvent up;
        up.id = trackedId_;
        up.phase = TOUCH_UP;
        drawWithFinger(up);
    }
    // Gesture state is dropped without posting anything to the channel.
    held_.clear();
    downIds_.clear();
    timerRunning_ = false;
    mode_ = MODE_UNDECIDED;
    tracking_ = false;
}
