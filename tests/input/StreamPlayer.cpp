/*
 * Replays a line-based text stream of recorded input. Each line is turned into the XI2 structure
 * an X server would send, run through the decoder, and delivered as device records to an
 * InputDevices instance that the controller's input uses as its pointer devices. play strips
 * comments and blank lines and hands each line to playLine, which dispatches on the first word:
 * device lines go to addDevice, pen and touch events go to pointerEvent or touchEvent, and the
 * rest change geometry, tool, brush width or callback thinning. Every event first runs the shared
 * stream clock forward through advanceTo. Pen events also drive the controller's mouse callbacks.
 */
#include "StreamPlayer.h"

#include "WindowKeys.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace {
// Every slave is attached to this id and every event carries it as deviceid, so the decoder sees
// each event arrive through the master with the real slave in sourceid.
constexpr int32_t MASTER_POINTER = 2;  // "Virtual core pointer", as on every X server
// advanceTo steps by this, so the player pumps at the cadence InputDevices itself expects.
constexpr double PUMP_SECONDS = InputDevices::PUMP_SECONDS;

// Chooses the classes addDevice builds: three absolute valuators for a pen, two valuators plus a
// touch class for a touch screen, two relative valuators for a mouse.
enum DeviceKind { KIND_PEN, KIND_TOUCH, KIND_MOUSE };

// Valuator labels are atoms; the player's atoms are these numbers.
const std::map<Atom, std::string>& labels()
{
    // Built once on first use; these numbers must stay in step with the labels addDevice passes to
    // valuator().
    static const std::map<Atom, std::string> table = {
        {1, "Abs X"}, {2, "Abs Y"}, {3, "Abs Pressure"}, {4, "Abs MT Position X"}, {5, "Abs MT Position Y"},
        {6, "Rel X"}, {7, "Rel Y"}};
    return table;
}
std::string labelName(Atom atom)
{
    auto found = labels().find(atom);
    // An atom not in the table gets an empty name.
    return found == labels().end() ? std::string() : found->second;
}

// Reads a quoted name ("...") from `in`.
bool quoted(std::istringstream& in, std::string* name)
{
    in >> std::ws;
    // Leading whitespace is skipped first; a name that does not start with a quote is refused, so
    // `pen 3 nameless 1 2 3` fails.
    if (in.get() != '"') return false;
    // Reads up to and consumes the closing quote; with no closing quote the rest of the line
    // becomes the name.
    return static_cast<bool>(std::getline(in, *name, '"'));
}
}  // namespace

StreamPlayer::StreamPlayer(DocumentController& controller) : controller_(controller)
{
    // The clock lambda reads clock_, so InputDevices sees stream time rather than wall time.
    devices_ = std::make_unique<InputDevices>([this] { return clock_; });
    devices_->setController(&controller);
    // From here the controller's input routes pointer handling through these devices; the
    // destructor must undo this.
    controller.input().setPointerDevices(devices_.get());
    // Default geometry until a screen or window line replaces it.
    geometry_ = {600, 1280, 800};
}

StreamPlayer::~StreamPlayer()
{
    // Unregistered in the destructor body, before devices_ is destroyed with the members, so the
    // controller is never left holding a dangling pointer.
    controller_.input().setPointerDevices(nullptr);
    devices_->setController(nullptr);
}

bool StreamPlayer::playFile(const std::string& path, std::string* error)
{
    std::ifstream file(path);
    // A file error carries no "line N:" prefix, unlike errors from play.
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return play(text.str(), error);
}

bool StreamPlayer::play(const std::string& text, std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const size_t comment = line.find('#');
        // Everything from the first '#' is dropped, wherever it stands on the line.
        if (comment != std::string::npos) line.resize(comment);
        // '\r' counts as blank so files with CRLF endings play too.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::string why;
        // Stops at the first bad line; lines already played stay in effect on the controller and
        // devices.
        if (!playLine(line, &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

void StreamPlayer::advanceTo(double seconds)
{
    while (nextPump_ <= seconds) {
        clock_ = nextPump_;
        devices_->pump();
        nextPump_ += PUMP_SECONDS;
    }
    // An event stamped earlier than the clock never moves time backwards.
    clock_ = std::max(clock_, seconds);
}

void StreamPlayer::deliver(const DeviceInputRecord& record)
{
    // Counts every record handed over, for recordsDelivered.
    ++records_;
    devices_->receive(record);
}

bool StreamPlayer::playLine(const std::string& line, std::string* error)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "screen") {
        in >> geometry_.screenWidth >> geometry_.screenHeight;
    } else if (word == "window") {
        // The window width is read only to skip it; left and top offset the events and the height
        // flips y.
        double width = 0;
        in >> windowLeft_ >> windowTop_ >> width >> geometry_.windowHeight;
    } else if (word == "pen" || word == "touchscreen" || word == "mouse") {
        int32_t id = 0;
        std::string name, toolType;
        double a = 0, b = 0, c = 0;
        in >> id;
        if (!quoted(in, &name)) {
            *error = "a device needs a quoted name";
            return false;
        }
        const int kind = word == "pen" ? KIND_PEN : word == "touchscreen" ? KIND_TOUCH : KIND_MOUSE;
        // A mouse takes no axes, so a, b and c stay 0 and its axes_ entry becomes {0, 0}.
        if (kind != KIND_MOUSE) in >> a >> b >> c;
        if (in.fail()) {
            *error = "bad device line";
            return false;
        }
        // Read after the fail check, so a missing tool type leaves toolType empty without refusing
        // the line.
        if (kind == KIND_PEN) in >> toolType;  // optional
        return addDevice(id, name, kind, a, b, c, toolType);
    } else if (word == "unplug") {
        int32_t id = 0;
        in >> id;
        // A one-entry hierarchy event marked slave-removed goes through xHierarchyChanges, so the
        // live code decides which ids are gone; each one leaves the decoder and gets a DeviceLost
        // record.
        XIHierarchyInfo info {};
        info.deviceid = id;
        info.flags = XISlaveRemoved;
        XIHierarchyEvent event {};
        event.evtype = XI_HierarchyChanged;
        event.num_info = 1;
        event.info = &info;
        std::vector<int32_t> appeared, gone;
        xHierarchyChanges(event, &appeared, &gone);
        for (int32_t lost : gone) {
            decoder_.removeDevice(lost);
            DeviceInputRecord record;
            record.kind = DeviceInputKind::DeviceLost;
            record.deviceId = lost;
            deliver(record);
        }
    } else if (word == "pen-width") {
        GfxSketchAttributes attributes;
        // Only the pen width is flagged, so other sketch attributes are left as they are.
        attributes.flags = GFX_SKETCH_PEN_WIDTH;
        in >> attributes.penWidth;
        gfxSetSketchAttributes(controller_.canvas(), &attributes);
    } else if (word == "tool") {
        int32_t tool = 0;
        in >> tool;
        controller_.tools().setTool(tool, false);
    } else if (word == "motion" || word == "press" || word == "release") {
        int32_t id = 0;
        double ms = 0, x = 0, y = 0, p = 0, cursor[2] = {0, 0};
        in >> id >> ms >> x >> y >> p;
        if (in.fail()) {
            *error = "bad pen event";
            return false;
        }
        std::string extra;
        // The cursor counts only if the next word is "cursor" and two numbers follow; any other
        // trailing text is ignored.
        const bool hasCursor = static_cast<bool>(in >> extra) && extra == "cursor" && (in >> cursor[0] >> cursor[1]);
        const int evtype = word == "motion" ? XI_Motion : word == "press" ? XI_ButtonPress : XI_ButtonRelease;
        return pointerEvent(evtype, id, ms, x, y, p, hasCursor ? cursor : nullptr);
    } else if (word == "mousemove") {
        int32_t id = 0;
        double ms = 0, cursor[2] = {0, 0};
        in >> id >> ms >> cursor[0] >> cursor[1];
        if (in.fail()) {
            *error = "bad mouse event";
            return false;
        }
        // The raw values are zero; the position comes entirely from the cursor pair.
        return pointerEvent(XI_Motion, id, ms, 0, 0, 0, cursor);
    } else if (word == "touch") {
        std::string phase;
        int32_t id = 0, touchId = 0;
        double ms = 0, x = 0, y = 0;
        in >> phase >> id >> ms >> touchId >> x >> y;
        const int evtype = phase == "begin" ? XI_TouchBegin : phase == "end" ? XI_TouchEnd : XI_TouchUpdate;
        // An unknown phase maps to XI_TouchUpdate above but is refused here before any event is
        // built.
        if (in.fail() || (phase != "begin" && phase != "update" && phase != "end")) {
            *error = "bad touch event";
            return false;
        }
        return touchEvent(evtype, id, ms, touchId, x, y);
    } else if (word == "callbacks-every") {
        in >> callbacksEvery_;
        if (in.fail() || callbacksEvery_ < 1) {
            *error = "callbacks-every needs a count of 1 or more";
            return false;
        }
    } else if (word == "wait") {
        double ms = 0;
        in >> ms;
        // Stream times are milliseconds, the clock runs in seconds.
        advanceTo(ms / 1000.0);
    } else {
        *error = "unknown item \"" + word + "\"";
        return false;
    }
    return true;
}

bool StreamPlayer::addDevice(int32_t id, const std::string& name, int kind, double xMax, double yMax, double third,
                             const std::string& toolType)
{
    // classes[] points into these locals, which live only for this call.
    XIValuatorClassInfo valuators[3] {};
    XITouchClassInfo touch {};
    XIAnyClassInfo* classes[4] = {};
    int count = 0;
    auto valuator = [&](int number, Atom label, double maximum, int resolution) {
        XIValuatorClassInfo& v = valuators[number];
        v.type = XIValuatorClass;
        v.sourceid = id;
        v.number = number;
        v.label = label;
        v.min = 0;
        v.max = maximum;
        v.resolution = resolution;
        // A positive maximum makes the valuator absolute; the mouse passes -1 and so gets relative
        // axes.
        v.mode = maximum > 0 ? XIModeAbsolute : XIModeRelative;
        classes[count++] = reinterpret_cast<XIAnyClassInfo*>(&v);
    };
    if (kind == KIND_PEN) {
        valuator(0, 1, xMax, 100000);
        valuator(1, 2, yMax, 100000);
        valuator(2, 3, third, 0);
    } else if (kind == KIND_TOUCH) {
        // For a touch screen the third number is used as the resolution of both axes.
        valuator(0, 4, xMax, static_cast<int>(third));
        valuator(1, 5, yMax, static_cast<int>(third));
        touch.type = XITouchClass;
        touch.sourceid = id;
        touch.mode = XIDirectTouch;
        touch.num_touches = 10;
        classes[count++] = reinterpret_cast<XIAnyClassInfo*>(&touch);
    } else {
        valuator(0, 6, -1, 0);
        valuator(1, 7, -1, 0);
    }
    // info.name takes a non-const char*, so the name is copied into a local string first.
    std::string ownName = name;
    XIDeviceInfo info {};
    info.deviceid = id;
    info.name = ownName.data();
    info.use = XISlavePointer;
    info.attachment = MASTER_POINTER;
    info.enabled = True;
    info.num_classes = count;
    info.classes = classes;
    const XInputDevice device = describeXInputDevice(info, labelName, toolType);
    decoder_.addDevice(device);
    // pointerEvent and touchEvent scale positions by these maxima.
    axes_[id] = {xMax, yMax};
    DeviceInputRecord record;
    record.kind = DeviceInputKind::DeviceFound;
    record.deviceId = id;
    record.device = device.description;
    deliver(record);
    return true;
}

bool StreamPlayer::pointerEvent(int evtype, int32_t id, double ms, double rawX, double rawY, double rawPressure,
                                const double* cursor)
{
    advanceTo(ms / 1000.0);
    // operator[] creates a {0, 0} entry for an undeclared id, so such an id is handled like a
    // mouse: no valuators.
    const Axes axes = axes_[id];
    const bool pen = axes.xMax > 0;
    // Where the server puts the pointer: the tablet over the whole screen, unless the
    // stream says otherwise (a driver mapping the tablet onto one monitor).
    double rootX = cursor ? cursor[0] : rawX * (geometry_.screenWidth - 1) / axes.xMax;
    double rootY = cursor ? cursor[1] : rawY * (geometry_.screenHeight - 1) / axes.yMax;
    // One mask byte covers valuators 0 to 7; only a pen sets bits, so mouse events carry no
    // valuators.
    unsigned char mask[1] = {0};
    double values[3] = {rawX, rawY, rawPressure};
    XIDeviceEvent event {};
    event.type = GenericEvent;
    event.evtype = evtype;
    event.deviceid = MASTER_POINTER;
    event.sourceid = id;
    event.time = static_cast<Time>(ms);
    // Press and release report button 1; motion reports none.
    event.detail = evtype == XI_Motion ? 0 : 1;
    event.root_x = rootX;
    event.root_y = rootY;
    event.event_x = rootX - windowLeft_;
    event.event_y = rootY - windowTop_;
    if (pen) {
        XISetMask(mask, 0);
        XISetMask(mask, 1);
        XISetMask(mask, 2);
    }
    event.valuators.mask_len = sizeof mask;
    event.valuators.mask = mask;
    event.valuators.values = values;
    DeviceInputRecord record;
    // A rejected event delivers nothing, but the window callbacks below still run.
    if (decoder_.decode(event, geometry_, &record)) deliver(record);

    // The callback freeglut makes of the same event: integer positions, y flipped.
    const int32_t x = static_cast<int32_t>(event.event_x);
    // Bottom-up flip: with a window 600 high, event y 100 becomes 499.
    const int32_t y = static_cast<int32_t>(geometry_.windowHeight) - 1 - static_cast<int32_t>(event.event_y);
    if (evtype == XI_ButtonPress) {
        buttonDown_ = true;
        controller_.input().mouseButton(WINDOW_BUTTON_LEFT, WINDOW_BUTTON_DOWN, x, y, 0);
    } else if (evtype == XI_ButtonRelease) {
        buttonDown_ = false;
        controller_.input().mouseButton(WINDOW_BUTTON_LEFT, WINDOW_BUTTON_UP, x, y, 0);
    } else if (buttonDown_) {
        // Thinning applies only to drag motions. With callbacks-every 4, motions 1 to 3 return
        // here and the 4th resets the count and makes the callback. The record above was already
        // delivered for every one of them. The count is not reset on press.
        if (++motionsSinceCallback_ < callbacksEvery_) return true;
        motionsSinceCallback_ = 0;
        controller_.input().mouseMotion(x, y, 0);
    } else {
        controller_.input().passiveMotion(x, y);
    }
    return true;
}

bool StreamPlayer::touchEvent(int evtype, int32_t id, double ms, int32_t touchId, double x, double y)
{
    advanceTo(ms / 1000.0);
    const Axes axes = axes_[id];
    // Touch positions come in window pixels; the window offset turns them into root positions.
    const double rootX = x + windowLeft_;
    const double rootY = y + windowTop_;
    unsigned char mask[1] = {0};
    XISetMask(mask, 0);
    XISetMask(mask, 1);
    // Root pixels back to raw device units: x 350 on a 1280-wide screen with xMax 4095 gives 350 /
    // 1280 * 4095, about 1119.7.
    double values[2] = {rootX / geometry_.screenWidth * axes.xMax, rootY / geometry_.screenHeight * axes.yMax};
    XIDeviceEvent event {};
    event.type = GenericEvent;
    event.evtype = evtype;
    event.deviceid = MASTER_POINTER;
    event.sourceid = id;
    event.time = static_cast<Time>(ms);
    // The touch id goes in detail, which is how the decoder tells fingers apart.
    event.detail = touchId;
    event.root_x = rootX;
    event.root_y = rootY;
    event.event_x = x;
    event.event_y = y;
    event.valuators.mask_len = sizeof mask;
    event.valuators.mask = mask;
    event.valuators.values = values;
    DeviceInputRecord record;
    // Touch makes no window callbacks; it reaches the controller only through the delivered
    // record.
    if (decoder_.decode(event, geometry_, &record)) deliver(record);
    return true;
}
