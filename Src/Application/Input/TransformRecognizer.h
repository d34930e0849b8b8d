// TransformRecognizer: two fingers move, zoom and turn the view together.
//
// Watches one channel's touch events, decides when two fingers make a gesture, and
// measures the pair's translation, scale and rotation against where the pair was when
// the gesture began. Results go to the GestureSink (TouchChannels.h).
//   Idle -> OneFinger (a confident touch) -> TwoFinger (a second confident finger at
//   least 7.5 pixels away) -> started (the fingers more than 7.5 mm apart and one moved
//   more than 3 mm) -> OneFinger (a finger lifted; the gesture ends) -> Idle.
// Each recogniser keeps its own state, so two touch screens never share a gesture.
#pragma once

#include "Input/TouchChannels.h"

#include <cstdint>

struct TransformTracker {
    static constexpr float SNAP_DEGREES = 5.0f;
    static constexpr float MOVE_THRESHOLD = 2.0f;      // pixels
    static constexpr float SCALE_THRESHOLD = 0.01f;    // relative
    static constexpr float ROTATION_THRESHOLD = 1.0f;  // degrees

    float dx = 0, dy = 0, scale = 0, rotation = 0;
    float centreX = 0, centreY = 0;
    float lastDx = 0, lastDy = 0, lastScale = 0, lastRotation = 0, lastCentreX = 0, lastCentreY = 0;
    float startAx = 0, startAy = 0, startBx = 0, startBy = 0;
    float startDistance = 0;
    bool rotationEnabled = true;

    void start(float ax, float ay, float bx, float by);
    // True when the measurement moved past a threshold since the last values sent.
    bool update(float px, float py, float qx, float qy);
};

// The rotation from `start` to `current` in degrees, [0, 360), snapped to 0 and 180
// within 5 degrees.
float snappedRotationDegrees(float startX, float startY, float currentX, float currentY);

class TransformRecognizer : public GestureRecognizer {
public:
    static constexpr float SECOND_FINGER_PIXELS = 7.5f;
    static constexpr float SEPARATION_MILLIMETRES = 7.5f;
    static constexpr float START_MILLIMETRES = 3.0f;

    explicit TransformRecognizer(GestureSink& sink) : sink_(sink) {}
    bool process(const TouchEvent& event) override;
    void reset(bool noController) override;

    enum class State { Idle, OneFinger, TwoFinger };
    State state() const { return state_; }
    bool started() const { return started_; }

private:
    bool processIdle(const TouchEvent& e);
    bool processOneFinger(const TouchEvent& e);
    bool processTwoFinger(const TouchEvent& e);
    void toOneFinger(const TouchEvent& watched);

    GestureSink& sink_;
    State state_ = State::Idle;
    TouchEvent watched_;               // OneFinger: the latest event of the one finger
    TouchEvent firstA_, firstB_, latestA_, latestB_;  // TwoFinger
    bool started_ = false;
    bool separated_ = false;
    TransformTracker tracker_;
};
