// InputDevices: the process's pen and touch machinery, between the window layer's
// device records and the document controller.
//
//   window layer --DeviceInputRecord--> receive()
//       pens    -> PenInput (samples wait for the mouse callbacks: PointerDevices)
//                  proximity -> smoothing level and the stylus end (tip or eraser)
//       touch   -> one FingerRouter and one touch channel per touch screen
//                  one finger -> the controller's press, drag and release
//                  two fingers -> TransformRecognizer -> GestureSink
//   pump(now), every 5 ms from a window-layer timer while a touch screen is present:
//       the last-contact timers, a channel cycle every 15 ms, the sink's coalescing
//       poll, then the gesture messages to the controller's touch entry points.
// Everything runs on the main thread; the clock is injected so tests and the stream
// player run on their own time.
#pragma once

#include "DeviceInput.h"
#include "Input/FingerRouter.h"
#include "Input/PenInput.h"
#include "Input/PointerDevices.h"
#include "Input/TouchChannels.h"

#include <functional>
#include <map>
#include <memory>

class DocumentController;

// The touch event a touch record gives on `device`, timed `seconds` on the back-end's
// clock. Positions on the surface are in millimetres (from the axis resolution, or at
// 96 pixels per inch when the device does not say).
TouchEvent touchEventFromRecord(const DeviceInputRecord& record, const InputDeviceDescription& device, double seconds);

class InputDevices : public PointerDevices, private PenInput::Listener {
public:
    static constexpr double PUMP_SECONDS = 0.005;
    static constexpr double CHANNEL_CYCLE_SECONDS = 0.015;
    static constexpr int32_t MOUSE_SMOOTHING = 4;

    // `clock`: seconds, monotonic.
    explicit InputDevices(std::function<double()> clock);
    ~InputDevices() override;

    // The controller the samples, proximity and gestures go to (null: none).
    void setController(DocumentController* controller);
    void receive(const DeviceInputRecord& record);
    void pump();
    // A touch screen is present: the shell keeps the pump's timer running.
    bool needsPump() const { return !touchDevices_.empty() || sink_.hasMessages(); }
    // Closes every touch channel; gestures end without telling the controller.
    void shutdown();

    // The shell's screen mode: while it refuses input, the pen's proximity reports and
    // the gesture messages are dropped (unset: everything is accepted).
    std::function<bool()> inputAccepted;
    // "Enable touch input": single fingers draw (default on).
    bool touchDrawing = true;
    // The "Freehand Curve Smoothing" level in force while a pen is near (0 "Default").
    int32_t penSmoothing = 0;

    const PenInput& pen() const { return pen_; }
    const FingerRouter* fingerRouter(int32_t deviceId) const;
    const GestureSink& sink() const { return sink_; }
    ChannelRegistry& channels() { return channels_; }

    // PointerDevices
    bool stylusInUse() const override { return pen_.inProximity(); }
    void pressArrived() override { pen_.pressArrived(); }
    int32_t takeSamples(float mouseX, float mouseY, GfxSample* out, int32_t capacity) override
    {
        return pen_.takeSamples(mouseX, mouseY, out, capacity);
    }
    void strokeEnded() override { pen_.strokeEnded(); }
    void pointerDown() override;
    void pointerUp() override;

private:
    struct TouchScreen;
    class ControllerGestures;
    class ControllerFingers;

    void penProximity(bool near, bool eraser) override;
    void addTouchScreen(const InputDeviceDescription& device);
    void removeTouchScreen(int32_t id);
    double touchSeconds();

    std::function<double()> clock_;
    DocumentController* controller_ = nullptr;
    PenInput pen_;
    ChannelRegistry channels_;
    GestureSink sink_;
    std::unique_ptr<ControllerGestures> gestures_;
    std::unique_ptr<ControllerFingers> fingers_;
    std::map<int32_t, std::unique_ptr<TouchScreen>> touchDevices_;
    bool touchClockStarted_ = false;
    double touchOrigin_ = 0;
    double lastCycle_ = -1;
};
