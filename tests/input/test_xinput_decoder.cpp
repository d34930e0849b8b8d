// The X decoder from XInput 2 structures built in memory, as libXi hands them over.
// gtest first: Xlib's macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "XInputDecoder.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Test atoms for valuator labels; atomName below looks them up.
const std::map<Atom, std::string> LABELS = {{1, "Abs X"}, {2, "Abs Y"}, {3, "Abs Pressure"},
                                             {4, "Abs MT Position X"}, {5, "Abs MT Position Y"},
                                             {6, "Rel X"}, {7, "Rel Y"}, {8, "Abs Tilt X"}};
// The label lookup handed to describeXInputDevice; an atom not in the table gets an empty name.
std::string atomName(Atom atom)
{
    auto found = LABELS.find(atom);
    return found == LABELS.end() ? std::string() : found->second;
}

// An XIDeviceInfo with the given valuators (label atom, min, max) and touch class.
struct DeviceInfo {
    std::string name;
    std::vector<XIValuatorClassInfo> valuators;
    XITouchClassInfo touch{};
    std::vector<XIAnyClassInfo*> classes;
    XIDeviceInfo info{};

    DeviceInfo(int id, const char* deviceName, std::vector<std::tuple<Atom, double, double>> axes, int touchMode = 0,
               int use = XISlavePointer)
        : name(deviceName)
    {
        // Each axis becomes the valuator numbered by its position in the list, with a fixed
        // resolution of 200000.
        for (size_t i = 0; i < axes.size(); ++i) {
            XIValuatorClassInfo v{};
            v.type = XIValuatorClass;
            v.sourceid = id;
            v.number = static_cast<int>(i);
            v.label = std::get<0>(axes[i]);
            v.min = std::get<1>(axes[i]);
            v.max = std::get<2>(axes[i]);
            v.resolution = 200000;
            valuators.push_back(v);
        }
        // Pointers are taken after the vector has stopped growing, so a reallocation cannot move
        // the valuators they point to.
        for (auto& v : valuators) classes.push_back(reinterpret_cast<XIAnyClassInfo*>(&v));
        // A touch class is added only for a non-zero touch mode.
        if (touchMode) {
            touch.type = XITouchClass;
            touch.mode = touchMode;
            touch.num_touches = 10;
            classes.push_back(reinterpret_cast<XIAnyClassInfo*>(&touch));
        }
        info.deviceid = id;
        info.name = name.data();
        info.use = use;
        info.num_classes = static_cast<int>(classes.size());
        info.classes = classes.data();
    }
};

TEST(XInputDecoder, DevicesAreToldApartByTheirAxesNamesAndToolTypes)
{
    struct Case {
        const char* what;
        DeviceInfo device;
        std::string toolType;
        InputDeviceRole role;
    };
    Case cases[] = {
        {"wacom stylus", DeviceInfo(11, "Wacom Intuos Pen stylus", {{1, 0, 31496}, {2, 0, 19685}, {3, 0, 2047}}), "STYLUS",
         InputDeviceRole::Pen},
        {"eraser by name", DeviceInfo(12, "Wacom Intuos Pen eraser", {{1, 0, 31496}, {2, 0, 19685}, {3, 0, 2047}}), "",
         InputDeviceRole::Eraser},
        {"eraser by tool type", DeviceInfo(13, "Tablet Pen (0x1)", {{1, 0, 100}, {2, 0, 100}, {3, 0, 65535}}),
         "ERASER", InputDeviceRole::Eraser},
        {"pen without pressure", DeviceInfo(14, "Cheap pen", {{1, 0, 4095}, {2, 0, 4095}}), "", InputDeviceRole::Pointer},
        {"mouse", DeviceInfo(15, "USB Mouse", {{6, -1, -1}, {7, -1, -1}}), "", InputDeviceRole::Pointer},
        {"touch screen", DeviceInfo(16, "ELAN Touchscreen", {{4, 0, 4095}, {5, 0, 4095}}, XIDirectTouch), "",
         InputDeviceRole::DirectTouch},
        {"touchpad", DeviceInfo(17, "Synaptics", {{4, 0, 1000}, {5, 0, 800}, {3, 0, 255}}, XIDependentTouch), "",
         InputDeviceRole::DependentTouch},
        {"master pointer", DeviceInfo(2, "Virtual core pointer", {{1, 0, 10}, {2, 0, 10}, {3, 0, 10}}, 0, XIMasterPointer),
         "", InputDeviceRole::Pointer},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const XInputDevice d = describeXInputDevice(c.device.info, atomName, c.toolType);
        EXPECT_EQ(d.description.role, c.role);
        EXPECT_EQ(d.description.id, c.device.info.deviceid);
    }
    const XInputDevice pen = describeXInputDevice(cases[0].device.info, atomName, "");
    // The pressure axis is third in the stylus's list, so its valuator number is 2.
    EXPECT_EQ(pen.pressureValuator, 2);
    EXPECT_EQ(pen.description.x.maximum, 31496);
    EXPECT_EQ(pen.description.pressure.maximum, 2047);
    EXPECT_EQ(pen.description.x.resolution, 200000);
}

TEST(XInputDecoder, AxesAreFoundByLabelWhateverTheirOrder)
{
    // Pressure is valuator 0, tilt 1, y 2 and x 3; the tilt axis does not stop the device counting
    // as a pen.
    DeviceInfo device(20, "Tablet", {{3, 0, 1023}, {8, -64, 63}, {2, 0, 500}, {1, 0, 900}});
    const XInputDevice d = describeXInputDevice(device.info, atomName, "");
    EXPECT_EQ(d.description.role, InputDeviceRole::Pen);
    EXPECT_EQ(d.pressureValuator, 0);
    EXPECT_EQ(d.yValuator, 2);
    EXPECT_EQ(d.xValuator, 3);
}

TEST(XInputDecoder, PackedValuatorValuesAreFoundByTheirBit)
{
    unsigned char mask[2] = {0, 0};
    // Bits 0, 2 and 9 are set across the two mask bytes. The values are packed in bit order, so
    // bit 9 reads the third value, 90.
    XISetMask(mask, 0);
    XISetMask(mask, 2);
    XISetMask(mask, 9);
    double values[3] = {10, 30, 90};
    XIValuatorState state{2, mask, values};
    double v = 0;
    EXPECT_TRUE(xValuatorValue(state, 0, &v));
    EXPECT_EQ(v, 10);
    EXPECT_TRUE(xValuatorValue(state, 2, &v));
    EXPECT_EQ(v, 30);
    EXPECT_TRUE(xValuatorValue(state, 9, &v));
    EXPECT_EQ(v, 90);
    EXPECT_FALSE(xValuatorValue(state, 1, &v));
    // Bit 1 is unset, and 16 and -1 lie outside the two-byte mask, so all three fail.
    EXPECT_FALSE(xValuatorValue(state, 16, &v));
    EXPECT_FALSE(xValuatorValue(state, -1, &v));
}

// A master pointer event caused by slave `source`.
struct Event {
    // The mask is one byte, so valuator numbers run from 0 to 7. The values are packed in the
    // order given, which matches bit order only when listed ascending.
    unsigned char mask[1] = {0};
    std::vector<double> values;
    XIDeviceEvent event{};
    Event(int evtype, int source, double eventX, double eventY, std::vector<std::pair<int, double>> valuators,
          int detail = 1)
    {
        for (auto [number, value] : valuators) {
            XISetMask(mask, number);
            values.push_back(value);
        }
        event.type = GenericEvent;
        event.evtype = evtype;
        event.deviceid = 2;
        event.sourceid = source;
        event.detail = detail;
        event.time = 12345;
        // Root coordinates are the event coordinates shifted by (100, 50), the window's place on
        // the root.
        event.root_x = eventX + 100;
        event.root_y = eventY + 50;
        event.event_x = eventX;
        event.event_y = eventY;
        event.valuators.mask_len = 1;
        event.valuators.mask = mask;
        event.valuators.values = values.data();
    }
};

struct DecoderRig {
    XInputDecoder decoder;
    // As the tests show, this y is flipped against 601: event y 100.5 becomes 600 − 100.5.
    XWindowGeometry geometry{601, 1920, 1080};
    DecoderRig()
    {
        DeviceInfo pen(11, "Pen stylus", {{1, 0, 31496}, {2, 0, 19685}, {3, 0, 2047}});
        DeviceInfo touch(16, "Touchscreen", {{4, 0, 4095}, {5, 0, 4095}}, XIDirectTouch);
        DeviceInfo mouse(15, "Mouse", {{6, -1, -1}, {7, -1, -1}});
        // The pen is device 11, the touch screen 16 and the mouse 15.
        for (DeviceInfo* d : {&pen, &touch, &mouse}) decoder.addDevice(describeXInputDevice(d->info, atomName, ""));
    }
};

TEST(XInputDecoder, APenEventCarriesItsValuatorsAndWhereTheWindowAndCursorAre)
{
    DecoderRig rig;
    DeviceInputRecord r;
    Event press(XI_ButtonPress, 11, 200.25, 100.5, {{0, 3000}, {1, 2000}, {2, 1024}});
    ASSERT_TRUE(rig.decoder.decode(press.event, rig.geometry, &r));
    EXPECT_EQ(r.kind, DeviceInputKind::PenPress);
    EXPECT_EQ(r.deviceId, 11);
    // The event time of 12345 milliseconds becomes 12.345 seconds.
    EXPECT_DOUBLE_EQ(r.seconds, 12.345);
    EXPECT_TRUE(r.pen.hasPosition && r.pen.hasPressure);
    EXPECT_EQ(r.pen.rawX, 3000);
    EXPECT_EQ(r.pen.rawPressure, 1024);
    EXPECT_DOUBLE_EQ(r.pen.cursorX, 200.25);
    EXPECT_DOUBLE_EQ(r.pen.cursorY, 600 - 100.5);
    // The window's left is root x minus event x, 100.
    EXPECT_DOUBLE_EQ(r.pen.windowLeft, 100);
    EXPECT_DOUBLE_EQ(r.pen.windowTop, 50);
    EXPECT_EQ(r.pen.screenWidth, 1920);
    // The next event carries only what changed: the rest keeps its last value.
    Event move(XI_Motion, 11, 201, 100, {{2, 512}}, 0);
    ASSERT_TRUE(rig.decoder.decode(move.event, rig.geometry, &r));
    EXPECT_EQ(r.kind, DeviceInputKind::PenMotion);
    EXPECT_EQ(r.pen.rawX, 3000);
    EXPECT_EQ(r.pen.rawY, 2000);
    EXPECT_EQ(r.pen.rawPressure, 512);
}

TEST(XInputDecoder, PointerEventsThatAreNotThePensSayOnlyThatAnotherPointerMoved)
{
    DecoderRig rig;
    DeviceInputRecord r;
    Event mouse(XI_Motion, 15, 10, 10, {{0, 1}, {1, 1}}, 0);
    ASSERT_TRUE(rig.decoder.decode(mouse.event, rig.geometry, &r));
    // The mouse's motion is reduced to a record that another pointer moved.
    EXPECT_EQ(r.kind, DeviceInputKind::OtherPointer);
    Event emulated(XI_Motion, 16, 10, 10, {}, 0);
    emulated.event.flags = XIPointerEmulated;
    // A pointer event emulated from the touch screen is dropped.
    EXPECT_FALSE(rig.decoder.decode(emulated.event, rig.geometry, &r));
    Event barrel(XI_ButtonPress, 11, 10, 10, {{2, 100}}, 3);
    // Button 3 on the pen is not decoded.
    EXPECT_FALSE(rig.decoder.decode(barrel.event, rig.geometry, &r));
}

TEST(XInputDecoder, TouchesOfATouchScreenBecomeTouchRecords)
{
    DecoderRig rig;
    DeviceInputRecord r;
    Event begin(XI_TouchBegin, 16, 300.5, 200, {{0, 1000}, {1, 2000}}, 42);
    ASSERT_TRUE(rig.decoder.decode(begin.event, rig.geometry, &r));
    EXPECT_EQ(r.kind, DeviceInputKind::TouchBegin);
    // The touch id is the event's detail, and y 200 becomes 600 − 200.
    EXPECT_EQ(r.touch.touchId, 42);
    EXPECT_DOUBLE_EQ(r.touch.x, 300.5);
    EXPECT_DOUBLE_EQ(r.touch.y, 400);
    EXPECT_TRUE(r.touch.hasRaw);
    Event update(XI_TouchUpdate, 16, 301, 200, {{0, 1010}}, 42);
    ASSERT_TRUE(rig.decoder.decode(update.event, rig.geometry, &r));
    EXPECT_EQ(r.kind, DeviceInputKind::TouchUpdate);
    EXPECT_EQ(r.touch.rawY, 2000);  // kept from the touch's begin
    Event end(XI_TouchEnd, 16, 301, 200, {}, 42);
    ASSERT_TRUE(rig.decoder.decode(end.event, rig.geometry, &r));
    EXPECT_EQ(r.kind, DeviceInputKind::TouchEnd);
    // A touch from a device that is no touch screen means nothing here.
    Event stray(XI_TouchBegin, 15, 1, 1, {}, 7);
    // Device 15, the mouse, has no touch role.
    EXPECT_FALSE(rig.decoder.decode(stray.event, rig.geometry, &r));
    // An unplugged device's events mean nothing either.
    rig.decoder.removeDevice(16);
    // After its removal, the same begin that decoded before is refused.
    EXPECT_FALSE(rig.decoder.decode(begin.event, rig.geometry, &r));
}

TEST(XInputDecoder, HierarchyChangesAndTheToolSerialProperty)
{
    XIHierarchyInfo info[4] = {};
    info[0] = {20, 2, XISlavePointer, True, XISlaveAdded};
    info[1] = {21, 2, XISlavePointer, False, XIDeviceDisabled};
    info[2] = {22, 0, XIFloatingSlave, False, XISlaveRemoved | XIDeviceDisabled};
    info[3] = {23, 2, XISlavePointer, True, XIDeviceEnabled};
    XIHierarchyEvent event{};
    event.evtype = XI_HierarchyChanged;
    event.num_info = 4;
    event.info = info;
    std::vector<int32_t> appeared, gone;
    // A device appears when added or enabled, and is gone when disabled or removed; 22 carries
    // both flags yet appears once.
    xHierarchyChanges(event, &appeared, &gone);
    EXPECT_EQ(appeared, (std::vector<int32_t>{20, 23}));
    EXPECT_EQ(gone, (std::vector<int32_t>{21, 22}));

    const long near[5] = {0x27, 0, 0, 0x5a3e1, 0x802};
    const long away[5] = {0x27, 0x5a3e1, 0x802, 0, 0};
    // The two arrays differ only in which slots are zero: the second and third in near, the fourth
    // and fifth in away.
    EXPECT_EQ(proximityFromSerialIds(near, 5), DeviceInputKind::PenProximityIn);
    EXPECT_EQ(proximityFromSerialIds(away, 5), DeviceInputKind::PenProximityOut);
    // With only three values there is no answer.
    EXPECT_FALSE(proximityFromSerialIds(near, 3).has_value());
}

}  // namespace
