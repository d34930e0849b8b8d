/*
 * Turns XInput 2 device descriptions and events into the program's device and input records.
 * describeXInputDevice classifies a slave pointer from its class list and finds its x, y and
 * pressure valuators, and xValuatorValue unpacks one valuator from an event's sparse value array.
 * XInputDecoder keeps the devices given to addDevice, keyed by id, and the last seen axis values
 * per pen device and per live touch. decode needs a device to be added before its events arrive:
 * otherwise pen events come out as OtherPointer and touch events are dropped.
 */
#include "XInputDecoder.h"

#include <algorithm>
#include <cctype>

namespace {
std::string lowered(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127; the copy taken by
    // value is lowered and returned.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Only `text` is lowered, so `word` must already be lower case.
bool contains(const std::string& text, const char* word) { return lowered(text).find(word) != std::string::npos; }

InputAxisRange axisOf(const XIValuatorClassInfo& valuator)
{
    return InputAxisRange{valuator.min, valuator.max, static_cast<double>(valuator.resolution)};
}

// The labels drivers give: evdev and libinput "Abs X", "Abs MT Position X", "Abs
// Pressure"; some drivers only "Pressure".
bool isXLabel(const std::string& label) { return label == "Abs X" || label == "Abs MT Position X"; }
bool isYLabel(const std::string& label) { return label == "Abs Y" || label == "Abs MT Position Y"; }
// A case-insensitive substring test, so "Abs Pressure" and a bare "Pressure" both match.
bool isPressureLabel(const std::string& label) { return contains(label, "pressure"); }

// When the event lacks this valuator, `value` and `known` are left as they were, which is how
// unchanged axes keep their last value.
void remember(const XIValuatorState& state, int32_t number, double* value, bool* known)
{
    if (xValuatorValue(state, number, value)) *known = true;
}
}  // namespace

XInputDevice describeXInputDevice(const XIDeviceInfo& info, const XAtomNamer& atomName, const std::string& toolType)
{
    XInputDevice device;
    InputDeviceDescription& d = device.description;
    d.id = info.deviceid;
    d.name = info.name ? info.name : "";
    d.role = InputDeviceRole::Pointer;
    // Other devices keep the Pointer role and valuator numbers of -1.
    if (info.use != XISlavePointer) return device;
    // Valuators 0 and 1, kept as the fallback position axes when no label matches.
    const XIValuatorClassInfo* byNumber[2] = {nullptr, nullptr};
    bool touch = false;
    bool directTouch = false;
    for (int i = 0; i < info.num_classes; ++i) {
        const XIAnyClassInfo* any = info.classes[i];
        if (!any) continue;
        if (any->type == XITouchClass) {
            touch = true;
            // With more than one touch class, the last one decides the mode.
            directTouch = reinterpret_cast<const XITouchClassInfo*>(any)->mode == XIDirectTouch;
            continue;
        }
        if (any->type != XIValuatorClass) continue;
        const auto* valuator = reinterpret_cast<const XIValuatorClassInfo*>(any);
        // No label atom or no namer gives an empty label, which matches nothing and leaves only
        // the numeric fallback.
        const std::string label = valuator->label && atomName ? atomName(valuator->label) : std::string();
        if (valuator->number < 2) byNumber[valuator->number] = valuator;
        if (isXLabel(label)) {
            device.xValuator = valuator->number;
            d.x = axisOf(*valuator);
        } else if (isYLabel(label)) {
            device.yValuator = valuator->number;
            d.y = axisOf(*valuator);
        } else if (isPressureLabel(label)) {
            device.pressureValuator = valuator->number;
            d.pressure = axisOf(*valuator);
        }
    }
    // Unlabelled axes: the first two are the position, as in every X pointer.
    if (device.xValuator < 0 && byNumber[0]) {
        device.xValuator = 0;
        d.x = axisOf(*byNumber[0]);
    }
    if (device.yValuator < 0 && byNumber[1]) {
        device.yValuator = 1;
        d.y = axisOf(*byNumber[1]);
    }
    // A touch class wins over pressure. A pen needs all three axes and a pressure range that is
    // not empty, so a pressure axis of 0..0 stays a pointer.
    if (touch) {
        d.role = directTouch ? InputDeviceRole::DirectTouch : InputDeviceRole::DependentTouch;
    } else if (device.pressureValuator >= 0 && device.xValuator >= 0 && device.yValuator >= 0 &&
               d.pressure.maximum > d.pressure.minimum) {
        // Tool type "ERASER" lowers to "eraser"; a name such as "Pen Eraser" also matches.
        const bool eraser = contains(d.name, "eraser") || lowered(toolType) == "eraser";
        d.role = eraser ? InputDeviceRole::Eraser : InputDeviceRole::Pen;
    }
    // A pen without pressure stays a pointer: it draws as a mouse does.
    return device;
}

bool xValuatorValue(const XIValuatorState& state, int32_t number, double* value)
{
    // mask_len counts bytes, so a mask_len of 2 covers valuators 0 to 15.
    if (number < 0 || number >= state.mask_len * 8 || !state.mask || !XIMaskIsSet(state.mask, number)) return false;
    // The values are packed: one for each bit set below this one.
    int32_t index = 0;
    // With mask bits 0, 2 and 5 set, valuator 5 is values[2].
    for (int32_t bit = 0; bit < number; ++bit) {
        if (XIMaskIsSet(state.mask, bit)) ++index;
    }
    *value = state.values[index];
    return true;
}

std::optional<DeviceInputKind> proximityFromSerialIds(const long* values, int32_t count)
{
    if (!values || count < 5) return std::nullopt;
    // Indices 3 and 4 are the serial and the tool id, in the property's order.
    return values[3] != 0 || values[4] != 0 ? DeviceInputKind::PenProximityIn : DeviceInputKind::PenProximityOut;
}

void xHierarchyChanges(const XIHierarchyEvent& event, std::vector<int32_t>* appeared, std::vector<int32_t>* gone)
{
    for (int i = 0; i < event.num_info; ++i) {
        const XIHierarchyInfo& info = event.info[i];
        // Removed or disabled is tested first, so an entry that also carries an added flag counts
        // as gone.
        if (info.flags & (XISlaveRemoved | XIDeviceDisabled)) gone->push_back(info.deviceid);
        else if (info.flags & (XISlaveAdded | XIDeviceEnabled | XISlaveAttached)) appeared->push_back(info.deviceid);
    }
}

const XInputDevice* XInputDecoder::device(int32_t id) const
{
    auto found = devices_.find(id);
    // The pointer stays valid until removeDevice or clear erases that device.
    return found == devices_.end() ? nullptr : &found->second;
}

bool XInputDecoder::decode(const XIDeviceEvent& event, const XWindowGeometry& geometry, DeviceInputRecord* out)
{
    const XInputDevice* source = device(event.sourceid);
    *out = DeviceInputRecord{};
    out->deviceId = event.sourceid;
    // X time is in milliseconds: 1234 gives 1.234 seconds.
    out->seconds = static_cast<double>(event.time) / 1000.0;
    // Bottom-up y: with a window height of 600, event_y 0 becomes 599.
    const double flippedY = geometry.windowHeight - 1 - event.event_y;
    switch (event.evtype) {
    case XI_Motion:
    case XI_ButtonPress:
    case XI_ButtonRelease: {
        const bool pen = source && (source->description.role == InputDeviceRole::Pen ||
                                    source->description.role == InputDeviceRole::Eraser);
        if (!pen) {
            // A touch's emulated pointer is the touch screen's business, not a sign the
            // pen went away.
            if (event.flags & XIPointerEmulated) return false;
            out->kind = DeviceInputKind::OtherPointer;
            return true;
        }
        // Motion is decoded with any button state; a press or release counts only for button 1.
        if (event.evtype == XI_Motion) out->kind = DeviceInputKind::PenMotion;
        else if (event.detail != 1) return false;  // the barrel buttons are mouse buttons
        else out->kind = event.evtype == XI_ButtonPress ? DeviceInputKind::PenPress : DeviceInputKind::PenRelease;
        PenReading& r = out->pen;
        // Created empty on a device's first pen event; removeDevice erases it.
        LastValues& last = last_[event.sourceid];
        remember(event.valuators, source->xValuator, &last.x, &last.hasX);
        remember(event.valuators, source->yValuator, &last.y, &last.hasY);
        remember(event.valuators, source->pressureValuator, &last.pressure, &last.hasPressure);
        r.rawX = last.x;
        r.rawY = last.y;
        r.rawPressure = last.pressure;
        r.hasPosition = last.hasX && last.hasY;
        r.hasPressure = last.hasPressure;
        r.cursorX = event.event_x;
        r.cursorY = flippedY;
        // The window's origin in root coordinates: root_x 500 and event_x 100 give 400.
        r.windowLeft = event.root_x - event.event_x;
        r.windowTop = event.root_y - event.event_y;
        r.windowHeight = geometry.windowHeight;
        r.screenWidth = geometry.screenWidth;
        r.screenHeight = geometry.screenHeight;
        return true;
    }
    case XI_TouchBegin:
    case XI_TouchUpdate:
    case XI_TouchEnd: {
        // Dependent-touch devices, such as touchpads, and unknown devices produce no touch record.
        if (!source || source->description.role != InputDeviceRole::DirectTouch) return false;
        out->kind = event.evtype == XI_TouchBegin   ? DeviceInputKind::TouchBegin
                    : event.evtype == XI_TouchEnd   ? DeviceInputKind::TouchEnd
                                                    : DeviceInputKind::TouchUpdate;
        TouchReading& t = out->touch;
        t.touchId = static_cast<int32_t>(event.detail);
        t.x = event.event_x;
        t.y = flippedY;
        // Keyed by device and touch id together, since two devices can use the same touch id.
        const std::pair<int32_t, uint32_t> key{event.sourceid, static_cast<uint32_t>(event.detail)};
        LastValues& last = touches_[key];
        remember(event.valuators, source->xValuator, &last.x, &last.hasX);
        remember(event.valuators, source->yValuator, &last.y, &last.hasY);
        t.rawX = last.x;
        t.rawY = last.y;
        t.hasRaw = last.hasX && last.hasY;
        // Erased after its values are copied, so a later touch with the same id starts with no raw
        // position.
        if (event.evtype == XI_TouchEnd) touches_.erase(key);
        return true;
    }
    default: return false;
    }
}
