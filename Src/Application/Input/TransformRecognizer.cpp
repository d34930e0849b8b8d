/*
 * Recognises a two-finger pan, pinch and rotate and reports it through a GestureSink.
 * TransformRecognizer moves from Idle to OneFinger on a confident contact and to TwoFinger when a
 * second lands far enough away; it claims the stream only once the pair is physically separated
 * and one finger has travelled far enough, then starts the sink and TransformTracker. The tracker
 * measures each finger pair against the starting pair and reports only changes beyond its
 * thresholds.
 */
#include "Input/TransformRecognizer.h"

#include "Tools/ViewNavigation.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float SHORT_VECTOR = 1e-6f;

float length(float x, float y) { return std::sqrt(x * x + y * y); }
}  // namespace

float snappedRotationDegrees(float startX, float startY, float currentX, float currentY)
{
    const float startLength = length(startX, startY);
    const float currentLength = length(currentX, currentY);
    float cosine = 0;
    if (startLength >= SHORT_VECTOR && currentLength >= SHORT_VECTOR) {
        // Vectors too short to give a direction leave the cosine 0.
        cosine = (startX * currentX + startY * currentY) / (startLength * currentLength);
    }
    float angle = std::acos(std::clamp(cosine, -1.0f, 1.0f));
    const float cross = startX * currentY - startY * currentX;
    // acos only gives 0..180 degrees; a clockwise turn (negative cross product) is mirrored into
    // 180..360. Example: start (1,0), current (0,1) gives 90, current (0,-1) gives 270.
    if (cross < -SHORT_VECTOR) angle = 2.0f * static_cast<float>(M_PI) - angle;
    float degrees = angle * DEGREES_PER_RADIAN;
    if (degrees > 360.0f) degrees -= 360.0f;
    const float snap = TransformTracker::SNAP_DEGREES;
    // Angles within SNAP_DEGREES of 0 or 360 snap to 0, and within it of 180 snap to 180.
    if (degrees < snap || degrees > 360.0f - snap) return 0.0f;
    if (std::fabs(degrees - 180.0f) < snap) return 180.0f;
    return degrees;
}

void TransformTracker::start(float ax, float ay, float bx, float by)
{
    dx = dy = rotation = 0;
    lastDx = lastDy = lastRotation = 0;
    // The pair starts at scale 1: a scale of 0 would make the first small move count
    // as a change of infinite size, and a 1-pixel wobble would send an update.
    scale = lastScale = 1;
    centreX = lastCentreX = (ax + bx) * 0.5f;
    centreY = lastCentreY = (ay + by) * 0.5f;
    startAx = ax;
    startAy = ay;
    startBx = bx;
    startBy = by;
    // Zero when both fingers start at one point; update then keeps scale at 1.
    startDistance = length(ax - bx, ay - by);
    rotationEnabled = true;
}

bool TransformTracker::update(float px, float py, float qx, float qy)
{
    // Measured against the starting A-to-B vector, not the previous reading.
    if (rotationEnabled) rotation = snappedRotationDegrees(startBx - startAx, startBy - startAy, qx - px, qy - py);
    scale = startDistance > 0 ? std::fabs(length(qx - px, qy - py) / startDistance) : 1.0f;
    dx = (px + qx) * 0.5f - (startAx + startBx) * 0.5f;
    dy = (py + qy) * 0.5f - (startAy + startBy) * 0.5f;
    // Relative scale change: lastScale 1 and scale 1.02 give 0.02, compared with SCALE_THRESHOLD.
    const bool scaleSteady = lastScale > 0 && std::fabs(lastScale - scale) / lastScale <= SCALE_THRESHOLD;
    if (std::fabs(lastDx - dx) <= MOVE_THRESHOLD && std::fabs(lastDy - dy) <= MOVE_THRESHOLD && scaleSteady &&
        std::fabs(lastRotation - rotation) <= ROTATION_THRESHOLD) {
        // The last-sent values stay unchanged, so slow movement adds up until it crosses a
        // threshold and is reported.
        return false;
    }
    lastDx = dx;
    lastDy = dy;
    lastScale = scale;
    lastRotation = rotation;
    lastCentreX = centreX;
    lastCentreY = centreY;
    return true;
}

bool TransformRecognizer::process(const TouchEvent& event)
{
    switch (state_) {
    case State::Idle: return processIdle(event);
    case State::OneFinger: return processOneFinger(event);
    case State::TwoFinger: return processTwoFinger(event);
    }
    return false;
}

bool TransformRecognizer::processIdle(const TouchEvent& e)
{
    // Never claims; only a confident contact that is not lifting is watched.
    if (e.confident && e.phase != TOUCH_UP) toOneFinger(e);
    return false;
}

void TransformRecognizer::toOneFinger(const TouchEvent& watched)
{
    state_ = State::OneFinger;
    watched_ = watched;
    started_ = false;
}

bool TransformRecognizer::processOneFinger(const TouchEvent& e)
{
    if (e.id == watched_.id) {
        if (!e.confident || e.phase == TOUCH_UP) state_ = State::Idle;
        else if (e.phase == TOUCH_MOVE) watched_ = e;
        return false;
    }
    if (!e.confident || e.phase == TOUCH_UP) return false;
    const float ddx = e.x - watched_.x;
    const float ddy = e.y - watched_.y;
    // The second finger must land at least SECOND_FINGER_PIXELS from the watched one in window
    // pixels; closer ones are ignored.
    if (ddx * ddx + ddy * ddy < SECOND_FINGER_PIXELS * SECOND_FINGER_PIXELS) return false;
    state_ = State::TwoFinger;
    firstA_ = latestA_ = watched_;
    firstB_ = latestB_ = e;
    started_ = false;
    // Separation is judged once, on the device surface in millimetres, from the two starting
    // contacts.
    separated_ = std::fabs(firstA_.physX - firstB_.physX) > SEPARATION_MILLIMETRES ||
                 std::fabs(firstA_.physY - firstB_.physY) > SEPARATION_MILLIMETRES;
    return false;
}

bool TransformRecognizer::processTwoFinger(const TouchEvent& e)
{
    const bool isA = e.id == firstA_.id;
    const bool isB = e.id == firstB_.id;
    if (!isA && !isB) return true;  // a third finger: ignored, the stream stays ours
    if (e.phase == TOUCH_UP) {
        if (started_) {
            sink_.end();
            sink_.stopPolling();
        }
        // The finger still down becomes the watched one, so a new second finger can start another
        // gesture; returning false releases ownership.
        toOneFinger(isA ? latestB_ : latestA_);
        return false;
    }
    if (!started_) {
        // An unseparated pair never starts until one finger lifts.
        if (!separated_) return false;
        (isA ? latestA_ : latestB_) = e;
        auto movedFar = [](const TouchEvent& first, const TouchEvent& latest) {
            return std::fabs(latest.physX - first.physX) > START_MILLIMETRES ||
                   std::fabs(latest.physY - first.physY) > START_MILLIMETRES;
        };
        if (movedFar(firstA_, latestA_) || movedFar(firstB_, latestB_)) {
            sink_.begin();
            sink_.start();
            started_ = true;
            tracker_.start(latestA_.x, latestA_.y, latestB_.x, latestB_.y);
        }
        // The event that starts the gesture is the first one claimed.
        return started_;
    }
    if (e.phase != TOUCH_MOVE) return true;
    (isA ? latestA_ : latestB_) = e;
    // Only a change beyond the tracker's thresholds becomes pending; the sink's poll sends it.
    if (tracker_.update(latestA_.x, latestA_.y, latestB_.x, latestB_.y)) {
        sink_.setPending(tracker_.dx, tracker_.dy, tracker_.scale, tracker_.rotation, tracker_.centreX,
                         tracker_.centreY);
    }
    return true;
}

void TransformRecognizer::reset(bool noController)
{
    // Only a started gesture is stopped, directly so undelivered messages are dropped; with
    // noController even that is skipped.
    if (state_ == State::TwoFinger && started_ && !noController) sink_.stop(true);
    started_ = false;
    state_ = State::Idle;
}
