// Pen samples from device records: conversion, batches, marks, proximity and the
// mismatch rule.
#include "Input/PenInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two devices announced by PenRig: the tip and the eraser end.
constexpr int32_t PEN = 11;
constexpr int32_t ERASER_DEVICE = 12;

// Raw x and y run 0 to 10000 and pressure 0 to 1000, so raw pressure 500 is 0.5.
InputDeviceDescription penDevice(int32_t id, InputDeviceRole role = InputDeviceRole::Pen)
{
    InputDeviceDescription d;
    d.id = id;
    d.role = role;
    d.x = {0, 10000, 0};
    d.y = {0, 10000, 0};
    d.pressure = {0, 1000, 0};
    return d;
}

DeviceInputRecord found(const InputDeviceDescription& device)
{
    DeviceInputRecord r;
    r.kind = DeviceInputKind::DeviceFound;
    r.deviceId = device.id;
    r.device = device;
    return r;
}

// A reading on a 1001 x 1001 screen with the window at (0, 0), 1001 pixels high: raw
// 10 units are one pixel, so (raw x / 10, 1000 - raw y / 10) bottom-up.
DeviceInputRecord reading(DeviceInputKind kind, double rawX, double rawY, double rawPressure, int32_t id = PEN)
{
    DeviceInputRecord r;
    r.kind = kind;
    r.deviceId = id;
    PenReading& p = r.pen;
    p.rawX = rawX;
    p.rawY = rawY;
    p.rawPressure = rawPressure;
    p.hasPosition = p.hasPressure = true;
    p.windowHeight = 1001;
    p.screenWidth = p.screenHeight = 1001;
    // The cursor sits exactly where the mapped pen lands, so a test sees a mismatch only when it
    // moves the cursor.
    p.cursorX = rawX / 10;
    p.cursorY = 1000 - rawY / 10;
    return r;
}
DeviceInputRecord motion(double x, double y, double p, int32_t id = PEN)
{
    return reading(DeviceInputKind::PenMotion, x, y, p, id);
}

// Records each (near, eraser) pair in the order PenInput reports it.
struct ProximityLog : PenInput::Listener {
    void penProximity(bool near, bool eraser) override { log.push_back({near, eraser}); }
    std::vector<std::pair<bool, bool>> log;
};

struct PenRig {
    ProximityLog listener;
    PenInput pen{listener};
    PenRig()
    {
        // Both devices are announced before any reading, so readings from either id are
        // recognised.
        pen.receive(found(penDevice(PEN)), false);
        pen.receive(found(penDevice(ERASER_DEVICE, InputDeviceRole::Eraser)), false);
    }
    std::vector<GfxSample> take(float mouseX = 0, float mouseY = 0)
    {
        // Takes at most one batch; the mouse position matters only when a mismatch makes PenInput
        // use it.
        GfxSample out[PenInput::BATCH_LIMIT];
        const int32_t n = pen.takeSamples(mouseX, mouseY, out, PenInput::BATCH_LIMIT);
        return {out, out + n};
    }
};

TEST(PenSample, AxesMapOntoTheScreenAndIntoTheWindowKeepingSubPixels)
{
    InputDeviceDescription device = penDevice(PEN);
    struct Case {
        double rawX, rawY, windowLeft, windowTop, windowHeight;
        float x, y;
    };
    // Third case: raw 5005 is 500.5 pixels; raw 2503 is 250.3 from the top, so 1000 - 250.3 =
    // 749.7 bottom-up. Fourth: raw 5000 is screen (500, 500); minus the window (100, 200) that is
    // (400, 300) top-down, and 600 - 300 = 300 bottom-up.
    const Case cases[] = {
        {0, 0, 0, 0, 1001, 0, 1000},            // the tablet's corner is the screen's
        {10000, 10000, 0, 0, 1001, 1000, 0},    // and the far corner the far one
        {5005, 2503, 0, 0, 1001, 500.5f, 749.7f},
        {5000, 5000, 100, 200, 601, 400, 300},  // a window at (100, 200), 601 high
    };
    for (const Case& c : cases) {
        DeviceInputRecord r = motion(c.rawX, c.rawY, 500);
        r.pen.windowLeft = c.windowLeft;
        r.pen.windowTop = c.windowTop;
        r.pen.windowHeight = c.windowHeight;
        GfxSample s{};
        ASSERT_TRUE(penSampleFromReading(r.pen, device, &s));
        EXPECT_NEAR(s.x, c.x, 1e-3);
        EXPECT_NEAR(s.y, c.y, 1e-3);
        EXPECT_FLOAT_EQ(s.pressure, 0.5f);
    }
}

TEST(PenSample, PressureIsClampedAndAReadingWithoutPositionGivesNothing)
{
    InputDeviceDescription device = penDevice(PEN);
    device.pressure = {100, 1100, 0};
    // With pressure range 100..1100, raw 600 gives (600 - 100) / 1000 = 0.5; 5000 clamps to 1 and
    // -3 to 0.
    const std::pair<double, float> cases[] = {{100, 0}, {600, 0.5f}, {1100, 1}, {5000, 1}, {-3, 0}};
    for (auto [raw, expected] : cases) {
        GfxSample s{};
        ASSERT_TRUE(penSampleFromReading(motion(0, 0, raw).pen, device, &s));
        EXPECT_FLOAT_EQ(s.pressure, expected) << raw;
    }
    DeviceInputRecord noPosition = motion(0, 0, 500);
    noPosition.pen.hasPosition = false;
    GfxSample s{};
    EXPECT_FALSE(penSampleFromReading(noPosition.pen, device, &s));
}

TEST(PenInput, EachEventTakesTheSamplesUpToTheNextMarkAndAZeroPressureEndsTheBatch)
{
    PenRig rig;
    rig.pen.receive(motion(1000, 1000, 0), false);  // hovering
    rig.pen.receive(motion(1100, 1000, 0), false);
    // Read ahead of the callbacks: the press, three samples, a lift, the release, and
    // the next stroke's press.
    rig.pen.receive(reading(DeviceInputKind::PenPress, 1200, 1000, 200), false);
    rig.pen.receive(motion(1300, 1000, 400), true);
    rig.pen.receive(motion(1400, 1000, 3000), true);  // over range
    rig.pen.receive(motion(1500, 1000, 0), true);     // the pen lifted
    rig.pen.receive(motion(1600, 1000, 500), true);   // same batch: dropped with it
    rig.pen.receive(reading(DeviceInputKind::PenRelease, 1600, 1000, 0), true);
    rig.pen.receive(reading(DeviceInputKind::PenPress, 2000, 1000, 300), true);

    // The first batch starts at the press: x 1200 / 10 = 120 with pressure 200 / 1000 = 0.2, then
    // 0.4, then 3000 clamped to 1.0.
    rig.pen.pressArrived();  // the hover samples before the press go
    std::vector<GfxSample> batch = rig.take();
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_FLOAT_EQ(batch[0].x, 120);
    EXPECT_FLOAT_EQ(batch[0].pressure, 0.2f);
    EXPECT_FLOAT_EQ(batch[2].pressure, 1.0f);
    EXPECT_TRUE(rig.take().empty());  // stopped at the release mark
    rig.pen.strokeEnded();
    rig.pen.pressArrived();
    batch = rig.take();
    ASSERT_EQ(batch.size(), 1u);  // the next stroke's first sample survived
    // The second press at raw 2000 maps to x 200.
    EXPECT_FLOAT_EQ(batch[0].x, 200);
}

TEST(PenInput, HoverSamplesBetweenStrokesDoNotPileUp)
{
    PenRig rig;
    for (int i = 0; i < 500; ++i) rig.pen.receive(motion(1000 + i, 1000, 0), false);
    // Only the latest hover reading is kept.
    EXPECT_EQ(rig.pen.queued(), 1u);
}

TEST(PenInput, ProximityComesWithTheFirstReadingAndGoesWithAnotherPointer)
{
    PenRig rig;
    EXPECT_FALSE(rig.pen.inProximity());
    rig.pen.receive(motion(1000, 1000, 0), false);
    EXPECT_TRUE(rig.pen.inProximity());
    rig.pen.receive(motion(1010, 1000, 0), false);
    DeviceInputRecord other;
    other.kind = DeviceInputKind::OtherPointer;
    other.deviceId = 9;
    rig.pen.receive(other, false);
    EXPECT_FALSE(rig.pen.inProximity());
    // The eraser end: its own device.
    rig.pen.receive(motion(1000, 1000, 0, ERASER_DEVICE), false);
    EXPECT_TRUE(rig.pen.eraserInUse());
    // Turned over again without going away: the tip comes near.
    rig.pen.receive(motion(1000, 1000, 0, PEN), false);
    EXPECT_FALSE(rig.pen.eraserInUse());
    // Tip comes near, another pointer sends it away, the eraser comes near, the tip comes near.
    const std::vector<std::pair<bool, bool>> expected = {
        {true, false}, {false, false}, {true, true}, {true, false}};
    EXPECT_EQ(rig.listener.log, expected);
}

TEST(PenInput, TheDriversWordAndAnUnpluggedPenTakeItAway)
{
    PenRig rig;
    DeviceInputRecord in;
    in.kind = DeviceInputKind::PenProximityIn;
    in.deviceId = ERASER_DEVICE;
    rig.pen.receive(in, false);
    EXPECT_TRUE(rig.pen.inProximity());
    EXPECT_TRUE(rig.pen.eraserInUse());
    DeviceInputRecord out = in;
    out.kind = DeviceInputKind::PenProximityOut;
    // A proximity-out from a device other than the near one is ignored.
    out.deviceId = PEN;  // not the one near: nothing
    rig.pen.receive(out, false);
    EXPECT_TRUE(rig.pen.inProximity());
    DeviceInputRecord lost;
    lost.kind = DeviceInputKind::DeviceLost;
    lost.deviceId = ERASER_DEVICE;
    rig.pen.receive(lost, false);
    EXPECT_FALSE(rig.pen.inProximity());
    // After DeviceLost the id is unknown, so its readings bring nothing near.
    rig.pen.receive(motion(1000, 1000, 500, ERASER_DEVICE), false);  // unknown now
    EXPECT_FALSE(rig.pen.inProximity());
}

TEST(PenInput, APenMappedAwayFromTheCursorGivesOneSampleAtTheCursorWithItsPressure)
{
    struct Case {
        const char* what;
        float cursorOffset;  // pixels between the mapped pen and the cursor
        bool mismatch;
    };
    // The mismatch threshold lies between 28 and 29 pixels of offset.
    const Case cases[] = {{"agrees", 0, false}, {"28 pixels", 28, false}, {"29 pixels", 29, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PenRig rig;
        auto offset = [&](DeviceInputRecord r) {
            r.pen.cursorX += c.cursorOffset;
            return r;
        };
        rig.pen.receive(offset(motion(1000, 1000, 0)), false);
        rig.pen.receive(offset(reading(DeviceInputKind::PenPress, 1000, 1000, 300)), false);
        rig.pen.receive(offset(motion(1100, 1000, 600)), true);
        rig.pen.receive(offset(motion(1200, 1000, 700)), true);
        EXPECT_EQ(rig.pen.mismatch(), c.mismatch);
        rig.pen.pressArrived();
        std::vector<GfxSample> batch = rig.take(55, 66);
        if (c.mismatch) {
            ASSERT_EQ(batch.size(), 1u);
            EXPECT_EQ(batch[0].x, 55);
            EXPECT_EQ(batch[0].y, 66);
            // The single sample carries the press's pressure, 300 / 1000.
            EXPECT_FLOAT_EQ(batch[0].pressure, 0.3f);
        } else {
            EXPECT_EQ(batch.size(), 3u);
        }
    }
}

TEST(PenInput, OneCloseReadingAmongTheFirstElevenSettlesTheMapping)
{
    PenRig rig;
    // Five far readings keep the mismatch open; the sixth, close one settles it, and a later far
    // reading does not reopen it.
    for (int i = 0; i < 5; ++i) {
        DeviceInputRecord r = motion(1000, 1000, 0);
        r.pen.cursorX += 100;  // the cursor lags far behind at first
        rig.pen.receive(r, false);
        EXPECT_TRUE(rig.pen.mismatch());
    }
    rig.pen.receive(motion(1000, 1000, 0), false);
    EXPECT_FALSE(rig.pen.mismatch());
    DeviceInputRecord far = motion(1000, 1000, 0);
    far.pen.cursorX += 100;
    rig.pen.receive(far, false);
    EXPECT_FALSE(rig.pen.mismatch());  // decided
}

}  // namespace
