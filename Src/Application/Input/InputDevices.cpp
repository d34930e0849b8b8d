/*
 * Connects the window layer's device records to the document controller. Pen records go to
 * PenInput. Each touch screen gets its own FingerRouter and touch channel, and each channel's
 * recognizer writes into one shared GestureSink. Two adapters turn gesture records and finger
 * samples into the controller's view and tool calls, and both do nothing while no controller is
 * set. pump must be called regularly: it drives the routers' last-contact timers, the channel
 * cycles, the sink's poll and the delivery of gesture messages.
 */
#include "Input/InputDevices.h"

#include "Document/DocumentController.h"
#include "Input/TransformRecognizer.h"

namespace {
constexpr double MILLIMETRES_PER_METRE = 1000.0;
constexpr double MILLIMETRES_PER_PIXEL_AT96 = 25.4 / 96.0;

// The raw offset divided by the resolution, times 1000, so the resolution is read as raw units per
// metre. For example, raw 5000, minimum 0 and resolution 100000 give 50 mm. With no resolution,
// the pixel position is used at 96 per inch, so 96 px give 25.4 mm.
float millimetres(double raw, const InputAxisRange& axis, double pixels)
{
    if (axis.resolution > 0) return static_cast<float>((raw - axis.minimum) / axis.resolution * MILLIMETRES_PER_METRE);
    return static_cast<float>(pixels * MILLIMETRES_PER_PIXEL_AT96);
}
}  // namespace

TouchEvent touchEventFromRecord(const DeviceInputRecord& record, const InputDeviceDescription& device, double seconds)
{
    TouchEvent event;
    event.id = record.touch.touchId;
    // Begin becomes down, end becomes up, and every other kind becomes a move.
    event.phase = record.kind == DeviceInputKind::TouchBegin ? TOUCH_DOWN
                  : record.kind == DeviceInputKind::TouchEnd ? TOUCH_UP
                                                              : TOUCH_MOVE;
    event.x = static_cast<float>(record.touch.x);
    event.y = static_cast<float>(record.touch.y);
    if (record.touch.hasRaw) {
        event.physX = millimetres(record.touch.rawX, device.x, record.touch.x);
        event.physY = millimetres(record.touch.rawY, device.y, record.touch.y);
    } else {
        event.physX = static_cast<float>(record.touch.x * MILLIMETRES_PER_PIXEL_AT96);
        event.physY = static_cast<float>(record.touch.y * MILLIMETRES_PER_PIXEL_AT96);
    }
    // X reports no contact size and no palm decision: every touch counts.
    event.contactWidth = event.contactHeight = -1;
    // Every touch is marked confident.
    event.confident = 1;
    event.time = seconds;
    return event;
}

// The gesture messages' road into the controller's touch entry points.
class InputDevices::ControllerGestures : public GestureTarget {
public:
    explicit ControllerGestures(InputDevices& owner) : owner_(owner) {}
    // Every gesture is sent as the combined kind, carrying centre, scale, translation and rotation
    // together.
    static TouchGestureInput input(const GestureRecord& record)
    {
        TouchGestureInput in;
        in.kind = TOUCH_GESTURE_COMBINED;
        in.centreX = record.centreX;
        in.centreY = record.centreY;
        in.amount = record.scale;
        in.dx = record.dx;
        in.dy = record.dy;
        in.angle = record.rotation;
        return in;
    }
    void gestureBegin(const GestureRecord& record) override
    {
        if (owner_.controller_) owner_.controller_->view().touchGestureBegin(input(record));
    }
    void gestureUpdate(const GestureRecord& record) override
    {
        if (owner_.controller_) owner_.controller_->view().touchGestureUpdate(input(record));
    }
    void gestureEnd() override
    {
        // The end carries a default input with no gesture values.
        if (owner_.controller_) owner_.controller_->view().touchGestureEnd(TouchGestureInput{});
    }

private:
    InputDevices& owner_;
};

// A drawing finger: the controller's press, drag and release, with no modifiers. Only
// the brush takes the finger's made-up pressure.
class InputDevices::ControllerFingers : public FingerDrawing {
public:
    explicit ControllerFingers(InputDevices& owner) : owner_(owner) {}
    void fingerPress(const GfxSample& sample) override
    {
        if (DocumentController* c = owner_.controller_) c->tools().press(0, false, forTool(*c, sample));
    }
    void fingerDrag(const GfxSample& sample) override
    {
        if (DocumentController* c = owner_.controller_) {
            const GfxSample s = forTool(*c, sample);
            c->tools().drag(0, &s, 1);
        }
    }
    void fingerRelease(const GfxSample& sample) override
    {
        if (DocumentController* c = owner_.controller_) c->tools().release(0, forTool(*c, sample));
    }

private:
    static GfxSample forTool(const DocumentController& c, GfxSample sample)
    {
        // Tools other than the brush get full pressure 1.0, whatever speed the finger moved at.
        if (c.tools().tool() != TOOL_BRUSH) sample.pressure = 1.0f;
        return sample;
    }
    InputDevices& owner_;
};

namespace {
// Takes messages and does nothing, so refused gestures are consumed without reaching the
// controller.
class NoGestures : public GestureTarget {
public:
    void gestureBegin(const GestureRecord&) override {}
    void gestureUpdate(const GestureRecord&) override {}
    void gestureEnd() override {}
};
}  // namespace

struct InputDevices::TouchScreen {
    InputDeviceDescription device;
    std::unique_ptr<FingerRouter> router;
};

// pen_ gets this object as its listener, which is how penProximity is called.
InputDevices::InputDevices(std::function<double()> clock)
    : clock_(std::move(clock)), pen_(*this), gestures_(std::make_unique<ControllerGestures>(*this)),
      fingers_(std::make_unique<ControllerFingers>(*this))
{
}

// Cancels the routers and closes the channels; a drawing finger's stroke ends through the
// controller if one is still set.
InputDevices::~InputDevices() { shutdown(); }

void InputDevices::setController(DocumentController* controller)
{
    controller_ = controller;
    // The sink's direct target follows the controller and is null when there is none.
    sink_.directTarget = controller ? gestures_.get() : nullptr;
}

const FingerRouter* InputDevices::fingerRouter(int32_t deviceId) const
{
    auto found = touchDevices_.find(deviceId);
    return found == touchDevices_.end() ? nullptr : found->second->router.get();
}

double InputDevices::touchSeconds()
{
    // The first reading becomes the origin, so touch times start at 0. Without a clock every time
    // is 0.
    const double now = clock_ ? clock_() : 0.0;
    if (!touchClockStarted_) {
        touchClockStarted_ = true;
        touchOrigin_ = now;
    }
    return now - touchOrigin_;
}

void InputDevices::receive(const DeviceInputRecord& record)
{
    switch (record.kind) {
    case DeviceInputKind::DeviceFound:
        // A device found with any other role removes a touch screen of that id, if there is one.
        if (record.device.role == InputDeviceRole::DirectTouch) addTouchScreen(record.device);
        else removeTouchScreen(record.device.id);
        break;
    case DeviceInputKind::DeviceLost: removeTouchScreen(record.deviceId); break;
    case DeviceInputKind::TouchBegin:
    case DeviceInputKind::TouchUpdate:
    case DeviceInputKind::TouchEnd: {
        auto found = touchDevices_.find(record.deviceId);
        // Touch records from a device with no touch screen entry are dropped.
        if (found == touchDevices_.end()) return;
        found->second->router->handle(touchEventFromRecord(record, found->second->device, touchSeconds()));
        return;
    }
    case DeviceInputKind::PenProximityIn:
    case DeviceInputKind::PenProximityOut:
        // Refused proximity reports return here and never reach the pen.
        if (inputAccepted && !inputAccepted()) return;
        break;
    default: break;
    }
    // Counts as a stroke only with the brush tool in freehand interaction.
    const bool strokeInProgress =
        controller_ && controller_->tools().tool() == TOOL_BRUSH && controller_->tools().interaction() == INTERACTION_FREEHAND;
    pen_.receive(record, strokeInProgress);
}

void InputDevices::penProximity(bool near, bool eraser)
{
    if (!controller_) return;
    // A nearby pen sets the preference's smoothing and an absent one sets mouse smoothing 4. The
    // stylus end (tip or eraser) is updated only when the pen comes near.
    controller_->setSmoothingLevel(near ? penSmoothing : MOUSE_SMOOTHING);
    if (near) controller_->tools().stylusEndChanged(eraser);
}

void InputDevices::addTouchScreen(const InputDeviceDescription& device)
{
    // A device found again keeps its router and channel; only its description is replaced.
    if (touchDevices_.count(device.id)) {
        touchDevices_[device.id]->device = device;
        return;
    }
    // Each channel's factory makes one TransformRecognizer that writes into the shared sink.
    const int32_t channel = channels_.createChannel([this] {
        std::vector<std::unique_ptr<GestureRecognizer>> recognizers;
        recognizers.push_back(std::make_unique<TransformRecognizer>(sink_));
        return recognizers;
    });
    auto screen = std::make_unique<TouchScreen>();
    screen->device = device;
    // The router holds touchDrawing by reference, so a change to the preference applies to
    // existing screens at their next event.
    screen->router = std::make_unique<FingerRouter>(channels_, channel, *fingers_, touchDrawing);
    touchDevices_[device.id] = std::move(screen);
}

void InputDevices::removeTouchScreen(int32_t id)
{
    auto found = touchDevices_.find(id);
    if (found == touchDevices_.end()) return;
    // The router is cancelled before its channel is destroyed, and the entry that owns the router
    // is erased last.
    found->second->router->cancel();
    channels_.destroyChannel(found->second->router->channelId());
    touchDevices_.erase(found);
}

// A pointer press suspends every touch channel until the pointer is released.
void InputDevices::pointerDown() { channels_.suspendAll(); }

void InputDevices::pointerUp() { channels_.resumeAll(); }

void InputDevices::pump()
{
    const double now = touchSeconds();
    for (auto& [id, screen] : touchDevices_) screen->router->poll(now);
    // The first pump runs a cycle, and after that at most one runs per 15 ms. The 1e-9 allowance
    // keeps floating-point rounding from making pumps every 5 ms miss every third one.
    if (lastCycle_ < 0 || now - lastCycle_ >= CHANNEL_CYCLE_SECONDS - 1e-9) {
        lastCycle_ = now;
        channels_.runCycles();
    }
    // The sink is polled even without a controller; its messages are delivered only when one is
    // set.
    sink_.poll(now);
    if (!controller_) return;
    if (inputAccepted && !inputAccepted()) {
        NoGestures nowhere;
        sink_.deliver(nowhere);  // refused: passed on unhandled, never replayed
        return;
    }
    sink_.deliver(*gestures_);
}

void InputDevices::shutdown()
{
    // Each router is cancelled before the channels are cleared, so a stroke still ends through the
    // controller.
    for (auto& [id, screen] : touchDevices_) screen->router->cancel();
    channels_.clear();
    touchDevices_.clear();
}
