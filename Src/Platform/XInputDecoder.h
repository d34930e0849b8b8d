// XInputDecoder: XInput 2 structures in, DeviceInputRecords (DeviceInput.h) out.
//
// It knows the X side only: which slave devices are pens (a pressure valuator), erasers
// (by name or tool type) or touch screens (a direct touch class), which valuator is
// which, and how an event's fields become a record. It makes no X requests, so it is
// tested from XI2 structures built in memory; the window layer feeds it the events
// freeglut's own XI2 selection brings (pointer events of the master devices, which
// carry the source slave's valuators) and the touch and hierarchy events it selects.
#pragma once

#include "DeviceInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The name of an atom (a valuator label); the window layer asks the server once per
// label, tests answer from a table.
using XAtomNamer = std::function<std::string(Atom)>;

struct XInputDevice {
    InputDeviceDescription description;
    int32_t xValuator = -1;         // valuator numbers in the device's events
    int32_t yValuator = -1;
    int32_t pressureValuator = -1;
};

// How a slave pointer is used. `toolType` is the driver's tool-type name where it gives
// one ("STYLUS", "ERASER", ...), else empty.
XInputDevice describeXInputDevice(const XIDeviceInfo& info, const XAtomNamer& atomName, const std::string& toolType);

// The value of valuator `number` in `state`, when the event carries it.
bool xValuatorValue(const XIValuatorState& state, int32_t number, double* value);

// Where the window is when an event is decoded.
struct XWindowGeometry {
    double windowHeight = 0;  // the whole X window (the mouse's bottom-up flip uses it too)
    double screenWidth = 0;
    double screenHeight = 0;
};

// The tool-serial property of a tablet driver ("Wacom Serial IDs": tablet id, old
// serial, old tool id, serial, tool id): a tool in proximity has a non-zero serial or
// tool id.
inline const char* const X_SERIAL_IDS_PROPERTY = "Wacom Serial IDs";
std::optional<DeviceInputKind> proximityFromSerialIds(const long* values, int32_t count);

// The slaves a hierarchy event reports as come (added or enabled) and gone.
void xHierarchyChanges(const XIHierarchyEvent& event, std::vector<int32_t>* appeared, std::vector<int32_t>* gone);

class XInputDecoder {
public:
    void addDevice(const XInputDevice& device) { devices_[device.description.id] = device; }
    void removeDevice(int32_t id)
    {
        devices_.erase(id);
        last_.erase(id);
        touches_.clear();
    }
    const XInputDevice* device(int32_t id) const;
    void clear()
    {
        devices_.clear();
        last_.clear();
        touches_.clear();
    }

    // A pointer or touch event of a master device (or of a slave selected directly)
    // into a record; false when it means nothing to the pen and touch back-ends.
    // Drivers send only the axes that changed: the others keep their last value.
    bool decode(const XIDeviceEvent& event, const XWindowGeometry& geometry, DeviceInputRecord* out);

private:
    struct LastValues {
        double x = 0, y = 0, pressure = 0;
        bool hasX = false, hasY = false, hasPressure = false;
    };
    std::map<int32_t, XInputDevice> devices_;
    std::map<int32_t, LastValues> last_;
    std::map<std::pair<int32_t, uint32_t>, LastValues> touches_;  // (device, touch id), until it ends
};
