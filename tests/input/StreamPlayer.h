// StreamPlayer: replays a recorded pen and touch stream through the XInput 2 decoder
// into a real controller and canvas, the way the window layer does on X:
//   a line of the stream -> the XI2 structure the server would send (XIDeviceInfo,
//   XIDeviceEvent, XIHierarchyEvent) -> XInputDecoder -> InputDevices -> and, for a
//   pointer event, the mouse or motion callback freeglut makes of it.
// Time is the stream's own: the player's clock follows the events' milliseconds and
// pumps the touch machinery every 5 ms in between.
//
// The stream format (tests/fixtures/input/*.xistream), one item a line, '#' comments:
//   screen W H                          the X screen the tablet is mapped onto
//   window LEFT TOP WIDTH HEIGHT        the window on it (HEIGHT: the whole X window)
//   pen ID "NAME" XMAX YMAX PMAX [TYPE] a slave pointer with Abs X, Abs Y, Abs Pressure
//   touchscreen ID "NAME" XMAX YMAX RES a direct-touch slave, RES units per metre
//   mouse ID "NAME"                     a relative slave pointer
//   unplug ID                           a hierarchy event: the slave was removed
//   pen-width W | tool N                the brush's width; the current tool
//   motion|press|release ID MS X Y P [cursor RX RY]
//                                       a pen event with raw valuators; the cursor is
//                                       where the tablet maps the pen unless given
//   mousemove ID MS RX RY               a mouse moved the pointer to (RX, RY)
//   touch begin|update|end ID MS TOUCH X Y   a touch at window pixel (X, Y), top-down
//   wait MS                             the clock runs on to MS
//   callbacks-every N                   only every Nth pen motion makes a motion
//                                       callback, as when the pen's samples outrun the
//                                       window's motion events (1: every one)
#pragma once

#include "Document/DocumentController.h"
#include "Input/InputDevices.h"
#include "XInputDecoder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class StreamPlayer {
public:
    explicit StreamPlayer(DocumentController& controller);
    ~StreamPlayer();

    // Plays a stream file or text; false with `error` set ("line N: ...") on bad input.
    bool playFile(const std::string& path, std::string* error);
    bool play(const std::string& text, std::string* error);

    InputDevices& devices() { return *devices_; }
    double seconds() const { return clock_; }
    int32_t recordsDelivered() const { return records_; }

private:
    bool playLine(const std::string& line, std::string* error);
    void advanceTo(double seconds);
    void deliver(const DeviceInputRecord& record);
    bool addDevice(int32_t id, const std::string& name, int kind, double xMax, double yMax, double third,
                   const std::string& toolType);
    bool pointerEvent(int evtype, int32_t id, double ms, double rawX, double rawY, double rawPressure,
                      const double* cursor);
    bool touchEvent(int evtype, int32_t id, double ms, int32_t touchId, double x, double y);

    DocumentController& controller_;
    std::unique_ptr<InputDevices> devices_;
    XInputDecoder decoder_;
    XWindowGeometry geometry_;
    double windowLeft_ = 0, windowTop_ = 0;
    double clock_ = 0;
    double nextPump_ = 0;
    bool buttonDown_ = false;
    int32_t callbacksEvery_ = 1;
    int32_t motionsSinceCallback_ = 0;
    int32_t records_ = 0;
    struct Axes {
        double xMax = 0, yMax = 0;
    };
    std::map<int32_t, Axes> axes_;
};
