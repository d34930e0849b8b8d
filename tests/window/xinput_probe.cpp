// xinput_probe: the real window layer's XInput 2 path on a live X server (Xvfb has no
// tablet or touch screen, but it has XI 2.2, pointer devices and a device hierarchy).
// Opens a window titled "xinput probe", starts device input, adds a master device and
// removes it again (the hierarchy events bring a slave found and lost), serves the
// window for four seconds while the test moves the pointer over it, and prints every
// record and how many mouse callbacks arrived.
#include "LinuxWindowLayer.h"

#include <GL/glx.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {
const char* roleName(InputDeviceRole role)
{
    switch (role) {
    case InputDeviceRole::Pointer: return "pointer";
    case InputDeviceRole::Pen: return "pen";
    case InputDeviceRole::Eraser: return "eraser";
    case InputDeviceRole::DirectTouch: return "touchscreen";
    case InputDeviceRole::DependentTouch: return "touchpad";
    }
    return "?";
}

int masterNamed(Display* display, const char* name)
{
    int count = 0, id = -1;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllMasterDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == XIMasterPointer && std::strcmp(devices[i].name, name) == 0) id = devices[i].deviceid;
    }
    if (devices) XIFreeDeviceInfo(devices);
    return id;
}

double now()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

int main(int argc, char** argv)
{
    LinuxWindowLayer layer;
    setWindowLayer(&layer);
    layer.initialise(argc, argv);
    if (!layer.createWindow(WindowRect{50, 50, 400, 300}, false)) return 1;
    layer.setTitle("xinput probe");
    int mouseCallbacks = 0;
    WindowEvents events;
    events.passiveMotion = [&](int32_t, int32_t) { ++mouseCallbacks; };
    events.motion = [&](int32_t, int32_t) { ++mouseCallbacks; };
    events.deviceInput = [](const DeviceInputRecord& r) {
        switch (r.kind) {
        case DeviceInputKind::DeviceFound:
            std::printf("found %d %s %s\n", r.deviceId, roleName(r.device.role), r.device.name.c_str());
            break;
        case DeviceInputKind::DeviceLost: std::printf("lost %d\n", r.deviceId); break;
        case DeviceInputKind::OtherPointer: std::printf("other %d\n", r.deviceId); break;
        default: std::printf("record %d from %d\n", static_cast<int>(r.kind), r.deviceId); break;
        }
        std::fflush(stdout);
    };
    layer.setEvents(events);
    std::printf("started %d\n", layer.startDeviceInput() ? 1 : 0);
    Display* display = glXGetCurrentDisplay();

    XIAddMasterInfo add {};
    add.type = XIAddMaster;
    add.name = const_cast<char*>("probe");
    add.send_core = True;
    add.enable = True;
    XIChangeHierarchy(display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
    XFlush(display);

    const double start = now();
    bool removed = false;
    while (now() - start < 4.0) {
        layer.serviceWindow();
        if (!removed && now() - start > 1.0) {
            removed = true;
            const int master = masterNamed(display, "probe pointer");
            std::printf("probe master %d\n", master);
            if (master > 0) {
                XIRemoveMasterInfo remove {};
                remove.type = XIRemoveMaster;
                remove.deviceid = master;
                remove.return_mode = XIFloating;
                XIChangeHierarchy(display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
                XFlush(display);
            }
        }
        usleep(5000);
    }
    std::printf("mouse callbacks %d\n", mouseCallbacks);
    layer.stopDeviceInput();
    std::fflush(stdout);
    std::_Exit(0);
}
