/*
 * Turns XInput 2 pen, touch and device-hierarchy events on one window into DeviceInputRecords.
 * start() selects the events and puts convertCookie in front of libXi's wire-to-cookie converter.
 * Each converted cookie goes to takeCookie on the single hooked instance, which decodes pointer
 * and touch events straight into pending_. Work that needs server round trips is only queued:
 * describing a device and reading the serial-id property. deliver() later drains the queue, does
 * those queries and passes each record to the sink in arrival order. stop() puts libXi's converter
 * back and empties the queue and decoder.
 */
#include "LinuxDeviceInput.h"

#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>

#include <map>
#include <optional>

// Xlib's hook on the conversion of generic (extension) events, declared in its internal
// header, which does not build as C++.
extern "C" {
using CookieConverter = Bool (*)(Display*, XGenericEventCookie*, void*);
CookieConverter XESetWireToEventCookie(Display* display, int extension, CookieConverter proc);
}

namespace {
// Checked before each event's entries are added, so a hierarchy change that brings several devices
// at once can push the queue a few entries past the limit.
constexpr size_t PENDING_LIMIT = 8192;  // a stalled main loop drops input, not memory

// The instance convertCookie feeds; null before start and after stop, when cookies are still
// converted but not taken.
LinuxDeviceInput* hooked = nullptr;
CookieConverter libraryConverter = nullptr;

// The library's converter runs first, so cookie->data holds the decoded XI2 structure. Only a
// successful conversion with data reaches takeCookie, and the library's answer is returned
// unchanged so Xlib queues the event as it would without the hook.
Bool convertCookie(Display* display, XGenericEventCookie* cookie, void* wire)
{
    const Bool converted = libraryConverter ? libraryConverter(display, cookie, wire) : False;
    if (converted && hooked && cookie->data) hooked->takeCookie(*cookie);
    return converted;
}

// X errors during a request sequence are answers, not reasons to exit.
int xErrorCount = 0;
// Returning 0 lets Xlib carry on, where its default handler would end the process.
int countError(Display*, XErrorEvent*)
{
    ++xErrorCount;
    return 0;
}
template <typename Requests>
bool withoutErrors(Display* display, Requests requests)
{
    // The first sync flushes earlier requests so their errors are not counted; the second makes
    // the server answer `requests` before the old handler returns, so the count covers exactly
    // those.
    XSync(display, False);
    xErrorCount = 0;
    auto previous = XSetErrorHandler(countError);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return xErrorCount == 0;
}

constexpr int TOUCH_EVENTS[] = {XI_TouchBegin, XI_TouchUpdate, XI_TouchEnd};
}  // namespace

bool LinuxDeviceInput::start(Display* display, Window window)
{
    // A second start while running reports true without doing anything; a missing display or
    // window reports false.
    if (running_ || !display || !window) return running_;
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode_, &event, &error)) return false;
    // The server answers with the version it supports, at most the one asked for: a 2.1 server
    // gives major 2, minor 1, so touch_ stays false.
    int major = 2, minor = 2;
    bool answered = withoutErrors(display, [&] { XIQueryVersion(display, &major, &minor); });
    if (!answered || major < 2) return false;
    touch_ = major > 2 || minor >= 2;

    display_ = display;
    window_ = window;
    serialIds_ = XInternAtom(display, X_SERIAL_IDS_PROPERTY, False);
    geometry_.screenWidth = DisplayWidth(display, DefaultScreen(display));
    geometry_.screenHeight = DisplayHeight(display, DefaultScreen(display));
    XWindowAttributes attributes {};
    // Used by the decoder's bottom-up flip until setWindowHeight replaces it.
    if (XGetWindowAttributes(display, window, &attributes)) geometry_.windowHeight = attributes.height;

    // libXi registered its converter when it first spoke to the server (above at the
    // latest); ours runs it, then decodes.
    libraryConverter = XESetWireToEventCookie(display, opcode_, convertCookie);
    // Without a library converter, convertCookie could never convert an event, so the slot is
    // cleared and start fails.
    if (!libraryConverter) {
        XESetWireToEventCookie(display, opcode_, nullptr);
        return false;
    }
    hooked = this;
    running_ = true;

    unsigned char rootMask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(rootMask, XI_HierarchyChanged);
    XISetMask(rootMask, XI_PropertyEvent);
    XIEventMask root {XIAllDevices, static_cast<int>(sizeof rootMask), rootMask};
    withoutErrors(display, [&] { XISelectEvents(display, DefaultRootWindow(display), &root, 1); });
    if (touch_) selectTouch(true);

    // Every device present, as if just plugged in.
    int count = 0;
    // Devices present at start take the same path as hot-plugged ones: deliver describes them and
    // reports DeviceFound.
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (devices[i].use != XISlavePointer) continue;
        pending_.push_back({Pending::DescribeDevice, {}});
        pending_.back().record.deviceId = devices[i].deviceid;
    }
    if (devices) XIFreeDeviceInfo(devices);
    return true;
}

void LinuxDeviceInput::stop()
{
    if (!running_) return;
    if (touch_) selectTouch(false);
    unsigned char none[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask root {XIAllDevices, static_cast<int>(sizeof none), none};
    withoutErrors(display_, [&] { XISelectEvents(display_, DefaultRootWindow(display_), &root, 1); });
    // Puts libXi's converter back so later XI2 events are still converted, just no longer decoded
    // here.
    XESetWireToEventCookie(display_, opcode_, libraryConverter);
    hooked = nullptr;
    running_ = false;
    pending_.clear();
    decoder_.clear();
}

// Adds (or removes) the touch events to freeglut's selection for the master devices,
// keeping its pointer events: a selection replaces the whole mask.
void LinuxDeviceInput::selectTouch(bool on)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    int count = 0;
    // Only the XIAllMasterDevices mask is copied, and bytes beyond the local buffer are dropped.
    if (XIEventMask* masks = XIGetSelectedEvents(display_, window_, &count)) {
        for (int i = 0; i < count; ++i) {
            if (masks[i].deviceid != XIAllMasterDevices) continue;
            for (int b = 0; b < masks[i].mask_len && b < static_cast<int>(sizeof bits); ++b) bits[b] = masks[i].mask[b];
        }
        XFree(masks);
    }
    for (int type : TOUCH_EVENTS) {
        if (on) XISetMask(bits, type);
        else XIClearMask(bits, type);
    }
    XIEventMask mask {XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    // A refused selection turns touch off, so stop() later does not try to clear it.
    if (!withoutErrors(display_, [&] { XISelectEvents(display_, window_, &mask, 1); })) touch_ = false;
}

void LinuxDeviceInput::takeCookie(const XGenericEventCookie& cookie)
{
    // When the queue is full, new input is dropped rather than older input.
    if (!running_ || cookie.extension != opcode_ || pending_.size() >= PENDING_LIMIT) return;
    switch (cookie.evtype) {
    case XI_Motion:
    case XI_ButtonPress:
    case XI_ButtonRelease:
    case XI_TouchBegin:
    case XI_TouchUpdate:
    case XI_TouchEnd: {
        const auto* event = static_cast<const XIDeviceEvent*>(cookie.data);
        // Events for other windows are ignored; when decode() fails, the event gives no record.
        if (event->event != window_) return;
        Entry entry;
        if (decoder_.decode(*event, geometry_, &entry.record)) pending_.push_back(entry);
        return;
    }
    case XI_HierarchyChanged: {
        std::vector<int32_t> appeared, gone;
        xHierarchyChanges(*static_cast<const XIHierarchyEvent*>(cookie.data), &appeared, &gone);
        for (int32_t id : gone) {
            // Losses are queued before arrivals, so a device that leaves and comes back in one
            // change is reported lost and then found.
            if (!decoder_.device(id)) continue;  // a master or keyboard: never reported
            decoder_.removeDevice(id);
            Entry entry;
            entry.record.kind = DeviceInputKind::DeviceLost;
            entry.record.deviceId = id;
            pending_.push_back(entry);
        }
        // Described later in deliver(), which drops anything that is not a slave pointer.
        for (int32_t id : appeared) {
            Entry entry;
            entry.what = Pending::DescribeDevice;
            entry.record.deviceId = id;
            pending_.push_back(entry);
        }
        return;
    }
    case XI_PropertyEvent: {
        const auto* event = static_cast<const XIPropertyEvent*>(cookie.data);
        const XInputDevice* device = decoder_.device(event->deviceid);
        // Only the tool-serial property of a known pen or eraser matters; reading it needs a round
        // trip, so it waits in the queue.
        if (event->property != serialIds_ || !device) return;
        if (device->description.role != InputDeviceRole::Pen && device->description.role != InputDeviceRole::Eraser)
            return;
        Entry entry;
        entry.what = Pending::ReadSerialIds;
        entry.record.deviceId = event->deviceid;
        pending_.push_back(entry);
        return;
    }
    default: return;
    }
}

std::string LinuxDeviceInput::atomName(Atom atom)
{
    // The cache is static and keyed by atom alone, and an empty name is cached too, so a failed
    // lookup is not repeated.
    static std::map<Atom, std::string> names;
    auto found = names.find(atom);
    if (found != names.end()) return found->second;
    std::string name;
    if (char* text = XGetAtomName(display_, atom)) {
        name = text;
        XFree(text);
    }
    names[atom] = name;
    return name;
}

// The tool type an XI 1 device list gives ("STYLUS", "ERASER", ...), when the driver
// set one.
std::string LinuxDeviceInput::toolTypeOf(int32_t id)
{
    std::string type;
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display_, &count);
    for (int i = 0; i < count; ++i) {
        // When several entries share the id, the last one with a type wins; a type of 0 leaves the
        // string empty.
        if (static_cast<int32_t>(devices[i].id) == id && devices[i].type) type = atomName(devices[i].type);
    }
    if (devices) XFreeDeviceList(devices);
    return type;
}

bool LinuxDeviceInput::describe(int32_t id, DeviceInputRecord* added)
{
    int count = 0;
    XIDeviceInfo* info = nullptr;
    // The device may be gone by the time the queue is delivered; the error is counted instead of
    // ending the process, and info stays null.
    withoutErrors(display_, [&] { info = XIQueryDevice(display_, id, &count); });
    // Only slave pointers draw: masters and keyboards are not reported.
    if (!info || count < 1 || info[0].use != XISlavePointer) {
        if (info) XIFreeDeviceInfo(info);
        return false;
    }
    const XInputDevice device =
        describeXInputDevice(info[0], [this](Atom atom) { return atomName(atom); }, toolTypeOf(id));
    XIFreeDeviceInfo(info);
    decoder_.addDevice(device);
    added->kind = DeviceInputKind::DeviceFound;
    added->deviceId = id;
    added->device = device.description;
    return true;
}

void LinuxDeviceInput::deliver(const std::function<void(const DeviceInputRecord&)>& sink)
{
    if (!running_) return;
    // The sink may run the event loop again (a message box): take the queue first.
    std::vector<Entry> entries;
    // Records that takeCookie queues while the sink runs land in the fresh pending_ and wait for
    // the next deliver().
    entries.swap(pending_);
    for (Entry& entry : entries) {
        switch (entry.what) {
        case Pending::Record: break;
        case Pending::DescribeDevice:
            // Entries whose device is not a slave pointer, or has vanished, produce no record.
            if (!describe(entry.record.deviceId, &entry.record)) continue;
            break;
        case Pending::ReadSerialIds: {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            std::optional<DeviceInputKind> kind;
            withoutErrors(display_, [&] {
                // The read starts at offset 0 with length 5. Any failure, missing data or format
                // other than 32 leaves kind empty, and the entry is dropped.
                if (XIGetProperty(display_, entry.record.deviceId, serialIds_, 0, 5, False, AnyPropertyType, &type,
                                  &format, &items, &after, &data) == Success && data && format == 32) {
                    // 32-bit items arrive as longs.
                    kind = proximityFromSerialIds(reinterpret_cast<const long*>(data), static_cast<int32_t>(items));
                }
            });
            if (data) XFree(data);
            // Serial ids that do not give a proximity kind produce no record.
            if (!kind) continue;
            entry.record.kind = *kind;
            break;
        }
        }
        if (sink) sink(entry.record);
    }
}
