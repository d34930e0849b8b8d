// Pen samples per second from the X event to the engine, for a 200 Hz pen.
//
//   BM_PenBackEnd     an XI2 motion event through the decoder (XInputDecoder) and the
//                     pen core (InputDevices/PenInput) until the motion callback has
//                     taken its sample: what the pen back-end adds to each sample.
//   BM_PenToEngine    the same, then the controller's drag and gfxExtendElement, with
//                     the stroke kept between `range` and `range` + 200 samples long
//                     (one second of a 200 Hz pen), restarted outside the timing.
// Time per iteration is time per sample; the samples/s counter is the rate.
#include "Document/DocumentController.h"
#include "GlTestContext.h"
#include "Input/InputDevices.h"
#include "ScriptedWindowLayer.h"
#include "WindowKeys.h"

#include <benchmark/benchmark.h>

#include "XInputDecoder.h"  // X11 headers last: their macros

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr int32_t WIDTH = 1280;
constexpr int32_t HEIGHT = 800;
constexpr int32_t PEN = 11;
constexpr int32_t SAMPLES_PER_STROKE = 200;  // one second at 200 Hz

struct Rig {
    ScriptedWindowLayer window;
    std::unique_ptr<DocumentController> controller;
    std::unique_ptr<InputDevices> devices;
    XInputDecoder decoder;
    XWindowGeometry geometry{HEIGHT, WIDTH, HEIGHT};
    double phase = 0;
    int32_t samplesInStroke = 0;
};

XInputDevice penDevice()
{
    XInputDevice pen;
    pen.description.id = PEN;
    pen.description.role = InputDeviceRole::Pen;
    pen.description.x = {0, 31496, 100000};
    pen.description.y = {0, 19685, 100000};
    pen.description.pressure = {0, 2047, 0};
    pen.xValuator = 0;
    pen.yValuator = 1;
    pen.pressureValuator = 2;
    return pen;
}

Rig& rig()
{
    static Rig* shared = [] {
        auto* r = new Rig;
        r->window.glExtensionLoader = [] { return glTestContextMakeCurrent(); };
        r->window.width = WIDTH;
        r->window.height = HEIGHT;
        setWindowLayer(&r->window);
        r->controller = DocumentController::create(r->window, VELLUMIN_RESOURCES);
        if (!r->controller) std::abort();
        setTheController(r->controller.get());
        DocumentController& c = *r->controller;
        c.windowState().clientWidth = WIDTH;
        c.windowState().clientHeight = HEIGHT;
        gfxSetViewport(c.canvas(), 0, 0, WIDTH, HEIGHT);
        r->devices = std::make_unique<InputDevices>([] { return 0.0; });
        r->devices->setController(&c);
        c.input().setPointerDevices(r->devices.get());
        const XInputDevice pen = penDevice();
        r->decoder.addDevice(pen);
        DeviceInputRecord found;
        found.kind = DeviceInputKind::DeviceFound;
        found.deviceId = PEN;
        found.device = pen.description;
        r->devices->receive(found);
        return r;
    }();
    return *shared;
}

// One pen event at the next point of a wide loop, decoded and handed to the back-end;
// returns the window position of the motion callback.
void penEvent(Rig& r, int evtype, int32_t* x, int32_t* y)
{
    r.phase += 0.01;
    const double screenX = 640 + 400 * std::cos(r.phase);
    const double screenY = 400 + 250 * std::sin(1.3 * r.phase);
    unsigned char mask[1] = {0};
    XISetMask(mask, 0);
    XISetMask(mask, 1);
    XISetMask(mask, 2);
    double values[3] = {screenX / (WIDTH - 1) * 31496, screenY / (HEIGHT - 1) * 19685,
                        1024 + 800 * std::sin(r.phase * 7)};
    XIDeviceEvent event{};
    event.evtype = evtype;
    event.deviceid = 2;
    event.sourceid = PEN;
    event.detail = evtype == XI_Motion ? 0 : 1;
    event.root_x = event.event_x = screenX;
    event.root_y = event.event_y = screenY;
    event.valuators = {1, mask, values};
    DeviceInputRecord record;
    if (r.decoder.decode(event, r.geometry, &record)) r.devices->receive(record);
    *x = static_cast<int32_t>(screenX);
    *y = HEIGHT - 1 - static_cast<int32_t>(screenY);
}

void restartStroke(Rig& r, int32_t length)
{
    DocumentController& c = *r.controller;
    int32_t x = 0, y = 0;
    if (c.tools().interaction() == INTERACTION_FREEHAND) {
        penEvent(r, XI_ButtonRelease, &x, &y);
        c.input().mouseButton(WINDOW_BUTTON_LEFT, WINDOW_BUTTON_UP, x, y, 0);
        c.history().undo();
    }
    r.window.seconds += 1;
    penEvent(r, XI_ButtonPress, &x, &y);
    c.input().mouseButton(WINDOW_BUTTON_LEFT, WINDOW_BUTTON_DOWN, x, y, 0);
    for (int32_t i = 0; i < length; ++i) {
        penEvent(r, XI_Motion, &x, &y);
        c.input().mouseMotion(x, y, 0);
    }
    r.samplesInStroke = length;
}

void BM_PenBackEnd(benchmark::State& state)
{
    Rig& r = rig();
    restartStroke(r, 1);  // the pen is near and drawing
    GfxSample taken[PointerDevices::SAMPLE_CAPACITY];
    int64_t samples = 0;
    for (auto _ : state) {
        int32_t x = 0, y = 0;
        penEvent(r, XI_Motion, &x, &y);
        samples += r.devices->takeSamples(static_cast<float>(x), static_cast<float>(y), taken,
                                          PointerDevices::SAMPLE_CAPACITY);
        benchmark::DoNotOptimize(taken[0]);
    }
    if (samples != state.iterations()) state.SkipWithError("a sample was lost");
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PenBackEnd);

void BM_PenToEngine(benchmark::State& state)
{
    Rig& r = rig();
    DocumentController& c = *r.controller;
    const int32_t length = static_cast<int32_t>(state.range(0));
    restartStroke(r, length);
    for (auto _ : state) {
        if (r.samplesInStroke >= length + SAMPLES_PER_STROKE) {
            state.PauseTiming();
            restartStroke(r, length);
            state.ResumeTiming();
        }
        int32_t x = 0, y = 0;
        penEvent(r, XI_Motion, &x, &y);
        c.input().mouseMotion(x, y, 0);
        ++r.samplesInStroke;
    }
    if (gfxGetLastError(c.engine()) != GFX_OK) state.SkipWithError("engine error");
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PenToEngine)->Arg(0)->Arg(800);

}  // namespace

BENCHMARK_MAIN();
