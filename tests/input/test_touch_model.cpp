// The touch event model, the finger rules and the two-finger transform recogniser, from
// touch event streams.
#include "Input/FingerRouter.h"
#include "Input/TouchChannels.h"
#include "Input/TransformRecognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Builds a touch event whose physical coordinates are the pixel ones times mmPerPixel, so at the
// default 0.25 a 20 pixel gap is 5 mm. The millimetre limits the tests below rely on are reached
// through this factor.
TouchEvent touch(int32_t id, int32_t phase, float x, float y, double time = 0, float mmPerPixel = 0.25f)
{
    TouchEvent e;
    e.id = id;
    e.phase = phase;
    e.x = x;
    e.y = y;
    e.physX = x * mmPerPixel;
    e.physY = y * mmPerPixel;
    e.time = time;
    return e;
}

// Keeps what it is given; claims the stream when told to.
class RecordingRecognizer : public GestureRecognizer {
public:
    // Records every event it is offered and answers with the claim flag, so a test decides whether
    // this recogniser takes the stream for itself.
    bool process(const TouchEvent& event) override
    {
        seen.push_back(event);
        return claim;
    }
    // Each reset's argument is appended, so a test can check both how many resets happened and
    // which flag each one carried.
    void reset(bool noController) override { resets.push_back(noController); }
    std::vector<TouchEvent> seen;
    std::vector<bool> resets;
    bool claim = false;
};

// Counts begins, updates and ends, and keeps the record of the latest begin or update, so a test
// can check totals and final values together.
class CountingTarget : public GestureTarget {
public:
    void gestureBegin(const GestureRecord& record) override
    {
        ++begins;
        last = record;
    }
    void gestureUpdate(const GestureRecord& record) override
    {
        ++updates;
        last = record;
    }
    void gestureEnd() override { ++ends; }
    int begins = 0, updates = 0, ends = 0;
    GestureRecord last;
};

// ---- channels ---------------------------------------------------------------------------
TEST(TouchChannel, MoreThanABatchQueuedProcessesSixtyFourInOrderAndDropsTheRest)
{
    TouchChannel channel;
    auto owned = std::make_unique<RecordingRecognizer>();
    RecordingRecognizer& recognizer = *owned;
    channel.addRecognizer(std::move(owned));
    // The x of each move is its index, so the order of processing can be checked against seen[i].x
    // below.
    for (int i = 0; i < 100; ++i) channel.post(touch(1, TOUCH_MOVE, static_cast<float>(i), 0));
    // runCycle returns how many events it processed: 64 of the 100, and the other 36 are gone,
    // since queued() reads 0 right after.
    EXPECT_EQ(channel.runCycle(), 64);
    ASSERT_EQ(recognizer.seen.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(recognizer.seen[static_cast<size_t>(i)].x, static_cast<float>(i));
    EXPECT_EQ(channel.queued(), 0u);
    EXPECT_EQ(channel.runCycle(), 0);
    // Exactly a batch leaves nothing behind to drop; fewer are all taken.
    for (int i = 0; i < 10; ++i) channel.post(touch(1, TOUCH_MOVE, 0, 0));
    // Ten posted, ten processed in one cycle.
    EXPECT_EQ(channel.runCycle(), 10);
}

TEST(TouchChannel, EventsWhileSuspendedAreLostAndRecognisersStartAgain)
{
    TouchChannel channel;
    auto owned = std::make_unique<RecordingRecognizer>();
    RecordingRecognizer& recognizer = *owned;
    channel.addRecognizer(std::move(owned));
    channel.post(touch(1, TOUCH_DOWN, 0, 0));  // queued before the press
    // Suspending resets the recogniser once with false and throws away the queued down: only one
    // event ever reaches the recogniser below.
    channel.suspend();
    EXPECT_EQ(recognizer.resets, std::vector<bool>{false});
    channel.post(touch(1, TOUCH_MOVE, 5, 0));
    // The move was posted during the suspension, so nothing is processed.
    EXPECT_EQ(channel.runCycle(), 0);
    channel.resume();
    channel.post(touch(1, TOUCH_MOVE, 9, 0));
    channel.runCycle();
    ASSERT_EQ(recognizer.seen.size(), 1u);
    // Only the move posted after resume arrives, at x 9.
    EXPECT_EQ(recognizer.seen[0].x, 9);
}

TEST(TouchChannel, TheFirstRecogniserToClaimOwnsTheStreamUntilItLetsGo)
{
    TouchChannel channel;
    auto first = std::make_unique<RecordingRecognizer>();
    auto second = std::make_unique<RecordingRecognizer>();
    RecordingRecognizer& a = *first;
    RecordingRecognizer& b = *second;
    channel.addRecognizer(std::move(first));
    channel.addRecognizer(std::move(second));
    // Events are offered in the order the recognisers were added. The down goes to a, which
    // declines, and then to b, which claims it; a is then reset with false. The move goes to b
    // alone, giving a 1 event and b 2.
    b.claim = true;
    channel.post(touch(1, TOUCH_DOWN, 0, 0));
    channel.post(touch(1, TOUCH_MOVE, 1, 0));
    channel.runCycle();
    EXPECT_EQ(a.seen.size(), 1u);  // only before b claimed
    EXPECT_EQ(b.seen.size(), 2u);
    EXPECT_EQ(a.resets, std::vector<bool>{false});
    b.claim = false;  // b lets go with the next event; the one after goes to both again
    channel.post(touch(1, TOUCH_MOVE, 2, 0));
    channel.post(touch(1, TOUCH_MOVE, 3, 0));
    channel.runCycle();
    EXPECT_EQ(a.seen.size(), 2u);
    // The x 2 move goes to b alone, b returns false and lets go, and the x 3 move goes to both: a
    // ends with 2 and b with 4.
    EXPECT_EQ(b.seen.size(), 4u);
}

TEST(ChannelRegistry, IdsAreNeverReusedAndUnknownIdsAreIgnored)
{
    ChannelRegistry registry;
    // A channel can be made without a recogniser factory.
    const int32_t first = registry.createChannel(nullptr);
    registry.destroyChannel(first);
    const int32_t second = registry.createChannel(nullptr);
    EXPECT_NE(first, second);
    registry.post(first, touch(1, TOUCH_DOWN, 0, 0));
    registry.destroyChannel(1234);
    // Posting to the destroyed first id and destroying the unknown 1234 leave the live channel
    // untouched.
    EXPECT_EQ(registry.channel(second)->queued(), 0u);
}

// ---- sink -------------------------------------------------------------------------------
TEST(GestureSink, UpdatesAreCoalescedToTheNewestEveryFiveMilliseconds)
{
    GestureSink sink;
    CountingTarget target;
    sink.begin();
    sink.start();
    // The first argument comes out as the record's dx. Pending 1 is replaced by 2 before any poll,
    // so 1 is never sent.
    sink.setPending(1, 0, 1, 0, 10, 10);
    sink.setPending(2, 0, 1, 0, 10, 10);
    sink.poll(0.000);
    sink.setPending(3, 0, 1, 0, 10, 10);
    sink.poll(0.003);  // too soon: held
    sink.setPending(4, 0, 1, 0, 10, 10);
    // At 0 ms the poll sends 2. At 3 ms, 3 is held, and it is then replaced by 4. At 5 ms, 4 goes
    // out. That makes two updates, the last with dx 4, after the one begin.
    sink.poll(0.005);
    sink.poll(0.010);  // nothing new: nothing sent
    sink.deliver(target);
    EXPECT_EQ(target.begins, 1);
    EXPECT_EQ(target.updates, 2);
    EXPECT_EQ(target.last.dx, 4);
    EXPECT_EQ(target.last.kind, GESTURE_KIND_TRANSFORM);
}

TEST(GestureSink, AnUpdateWithoutABeginOnlyUpdates)
{
    GestureSink sink;
    CountingTarget target;
    // An update with no begin before it is delivered as an update, and the end still follows.
    sink.update(1, 2, 1, 0, 0, 0);
    sink.end();
    sink.deliver(target);
    EXPECT_EQ(target.begins, 0);
    EXPECT_EQ(target.updates, 1);
    EXPECT_EQ(target.ends, 1);
}

// A recogniser on a channel with a sink, driven by one finger pair.
struct GestureRig {
    GestureSink sink;
    CountingTarget target;
    TouchChannel channel;
    // Not owning: the channel owns the recogniser, and this pointer only lets tests read its
    // state.
    TransformRecognizer* recognizer = nullptr;
    double now = 0;
    GestureRig()
    {
        auto owned = std::make_unique<TransformRecognizer>(sink);
        recognizer = owned.get();
        channel.addRecognizer(std::move(owned));
        // With a direct target, some calls reach the target without waiting for deliver, as the
        // end in the suspension test shows.
        sink.directTarget = &target;
    }
    // Each event is posted and processed, and the clock moves on 6 ms, more than the 5 ms
    // coalescing interval, so every poll may send the newest pending update before delivery.
    void send(const TouchEvent& e)
    {
        channel.post(e);
        channel.runCycle();
        now += 0.006;
        sink.poll(now);
        sink.deliver(target);
    }
};

TEST(GestureSink, APressDuringAGestureEndsItOnceAndNothingPostedLaterRestartsIt)
{
    GestureRig rig;
    rig.send(touch(1, TOUCH_DOWN, 100, 100));
    rig.send(touch(2, TOUCH_DOWN, 200, 100));
    // At 0.25 mm a pixel, 20 pixels is 5 mm, enough to start the gesture.
    rig.send(touch(2, TOUCH_MOVE, 220, 100));  // 5 mm: starts
    rig.channel.post(touch(2, TOUCH_MOVE, 260, 100));
    rig.channel.runCycle();
    rig.now += 0.006;
    rig.sink.poll(rig.now);
    rig.sink.deliver(rig.target);
    // The steps above are those of send, written out; after this delivery one begin has arrived.
    ASSERT_EQ(rig.target.begins, 1);
    rig.sink.setPending(9, 9, 1, 0, 0, 0);  // measured, not yet sent
    rig.channel.suspend();                  // the pen or mouse went down
    // The end has been counted without any deliver call, so suspending sends it straight to the
    // target.
    EXPECT_EQ(rig.target.ends, 1);
    rig.send(touch(2, TOUCH_MOVE, 300, 100));  // lost while suspended
    rig.send(touch(1, TOUCH_UP, 100, 100));
    EXPECT_EQ(rig.target.ends, 1);
    EXPECT_EQ(rig.target.updates, 1);
    // Nothing posted while suspended gets through: the pending 9 is never sent, no second end
    // comes, and the sink has stopped running.
    EXPECT_FALSE(rig.sink.running());
    // After the release the fingers still down start afresh from their next events.
    rig.channel.resume();
    rig.send(touch(2, TOUCH_MOVE, 300, 100));
    // After resume, finger 2's first event counts as a single finger: the recogniser starts again
    // from nothing.
    EXPECT_EQ(rig.recognizer->state(), TransformRecognizer::State::OneFinger);
}

// ---- the recogniser -------------------------------------------------------------------
struct PairResult {
    bool started = false;
    int updates = 0;
    GestureRecord last;
};
// Two fingers at (300, 300) and (500, 300); the second moves 16 pixels (4 mm) and the
// gesture begins with the pair at (300, 300) and (516, 300). Then the pair spreads by
// `spread` and turns by `turnDegrees` about its midpoint, in `steps` moves.
PairResult transformPair(float spread, float turnDegrees, int steps = 60)
{
    GestureRig rig;
    rig.send(touch(1, TOUCH_DOWN, 300, 300));
    rig.send(touch(2, TOUCH_DOWN, 500, 300));
    rig.send(touch(2, TOUCH_MOVE, 516, 300));
    // The centre 408 is the midpoint of 300 and 516, and half is half their 216 pixel gap.
    const float cx = 408, cy = 300, half = 108;
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const float angle = turnDegrees * t * static_cast<float>(M_PI) / 180.0f;
        // The radius grows in steps from 108 to 108 times spread at the last step. For spread 2 it
        // ends at 216, putting the fingers at 192 and 624.
        const float r = half * (1 + (spread - 1) * t);
        // Finger 2 is finger 1 mirrored through the centre, so the midpoint stays at (408, 300)
        // throughout.
        const float ax = cx - r * std::cos(angle), ay = cy - r * std::sin(angle);
        rig.send(touch(1, TOUCH_MOVE, ax, ay));
        rig.send(touch(2, TOUCH_MOVE, 2 * cx - ax, 2 * cy - ay));
    }
    return {rig.target.begins > 0, rig.target.updates, rig.target.last};
}

TEST(TransformRecognizer, FingersFiveMillimetresApartNeverStartAGesture)
{
    // 20 pixels at 0.25 mm: 5 mm apart, spread far and wide afterwards.
    GestureRig rig;
    rig.send(touch(1, TOUCH_DOWN, 100, 100));
    rig.send(touch(2, TOUCH_DOWN, 120, 100));
    for (int i = 1; i <= 20; ++i) {
        // Each step moves finger 1 left 5 pixels and finger 2 right 15, so they end 420 pixels
        // apart, and the gesture still never starts.
        rig.send(touch(1, TOUCH_MOVE, 100.0f - 5.0f * static_cast<float>(i), 100));
        rig.send(touch(2, TOUCH_MOVE, 120.0f + 15.0f * static_cast<float>(i), 100));
    }
    EXPECT_FALSE(rig.recognizer->started());
    EXPECT_EQ(rig.target.begins + rig.target.updates, 0);
}

TEST(TransformRecognizer, ASecondFingerWithinSevenAndAHalfPixelsIsIgnored)
{
    GestureRig rig;
    rig.send(touch(1, TOUCH_DOWN, 100, 100));
    // The square root of 50 is 7.07, under the 7.5 pixel limit, so this finger is not taken as a
    // second one.
    rig.send(touch(2, TOUCH_DOWN, 105, 105));  // 7.07 pixels away
    EXPECT_EQ(rig.recognizer->state(), TransformRecognizer::State::OneFinger);
    rig.send(touch(3, TOUCH_DOWN, 300, 100));
    // A finger 200 pixels away is taken, even after an ignored one.
    EXPECT_EQ(rig.recognizer->state(), TransformRecognizer::State::TwoFinger);
}

TEST(TransformRecognizer, MeasuresScaleRotationAndTravelAsTheTableSays)
{
    struct Case {
        const char* what;
        float turn;  // degrees about the centre, or 0 for a pinch
        float spread;
        float expectScale;
        float expectRotation;
    };
    const Case cases[] = {
        {"pinch x2", 0, 2, 2, 0},
        {"quarter turn", 90, 1, 1, 90},
        {"178 degrees snaps to 180", 178, 1.5f, 1.5f, 180},
        {"3 degrees snaps to 0", 3, 1.5f, 1.5f, 0},
        {"half turn less 10", 170, 1, 1, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairResult r = transformPair(c.spread, c.turn);
        ASSERT_TRUE(r.started);
        // The scale tolerance is relative: the expected scale times SCALE_THRESHOLD.
        EXPECT_NEAR(r.last.scale, c.expectScale, c.expectScale * TransformTracker::SCALE_THRESHOLD);
        // The last update sent is within the thresholds of the last measurement.
        EXPECT_NEAR(r.last.rotation, c.expectRotation, TransformTracker::ROTATION_THRESHOLD);
        EXPECT_NEAR(r.last.dx, 0, TransformTracker::MOVE_THRESHOLD);  // about the midpoint: no travel
        EXPECT_NEAR(r.last.dy, 0, TransformTracker::MOVE_THRESHOLD);
        // The centre stays at the pivot, which is also the midpoint all along here.
        EXPECT_FLOAT_EQ(r.last.centreX, 408);
        EXPECT_FLOAT_EQ(r.last.centreY, 300);
    }
}

TEST(TransformRecognizer, RotationSnapsToZeroAndAHalfTurnWithinFiveDegrees)
{
    const std::pair<float, float> cases[] = {{0, 0},     {3, 0},     {4.9f, 0},  {5.5f, 5.5f}, {90, 90},
                                             {174, 174}, {178, 180}, {182, 180}, {270, 270}, {357, 0}};
    // Each case turns the unit vector (1, 0) by turn degrees. Results stay within 0 to 360: 270
    // stays 270, 4.9 snaps and 5.5 does not, 174 stays, 178 and 182 both become 180, and 357, 3
    // short of a full turn, becomes 0.
    for (auto [turn, expected] : cases) {
        const float radians = turn * static_cast<float>(M_PI) / 180.0f;
        EXPECT_NEAR(snappedRotationDegrees(1, 0, std::cos(radians), std::sin(radians)), expected, 0.01f) << turn;
    }
    // A turn of 3 degrees alone changes nothing the controller would see.
    EXPECT_FALSE(transformPair(1, 3).started);
}

TEST(TransformRecognizer, MovingBothFingersOnePixelSendsNothing)
{
    GestureRig rig;
    rig.send(touch(1, TOUCH_DOWN, 300, 300));
    rig.send(touch(2, TOUCH_DOWN, 500, 300));
    rig.send(touch(2, TOUCH_MOVE, 515, 300));  // 3.75 mm: the gesture begins here
    ASSERT_TRUE(rig.recognizer->started());
    rig.send(touch(1, TOUCH_MOVE, 301, 300));
    rig.send(touch(2, TOUCH_MOVE, 516, 300));
    // Moves of 0.25 mm each stay under every threshold, so nothing is sent.
    EXPECT_EQ(rig.target.updates, 0);
    EXPECT_EQ(rig.target.begins, 0);  // the begin waits for the first update
}

TEST(TransformRecognizer, LiftingAFingerEndsTheGestureAndANewOneHasANewPivot)
{
    GestureRig rig;
    rig.send(touch(1, TOUCH_DOWN, 300, 300));
    rig.send(touch(2, TOUCH_DOWN, 500, 300));
    rig.send(touch(2, TOUCH_MOVE, 520, 300));
    // This is the first update, and the begin is delivered with it.
    rig.send(touch(2, TOUCH_MOVE, 560, 300));
    ASSERT_EQ(rig.target.begins, 1);
    // 410 is the midpoint of 300 and 520, where the pair was when the gesture began, not 430 where
    // it is now: the centre is the pivot fixed at the start.
    EXPECT_FLOAT_EQ(rig.target.last.centreX, 410);
    rig.send(touch(2, TOUCH_UP, 560, 300));
    EXPECT_EQ(rig.target.ends, 1);
    // Lifting a finger ends the gesture and leaves finger 1 alone.
    EXPECT_EQ(rig.recognizer->state(), TransformRecognizer::State::OneFinger);
    rig.send(touch(3, TOUCH_DOWN, 300, 500));
    rig.send(touch(3, TOUCH_MOVE, 300, 520));
    // Finger 3 starts 200 pixels below finger 1, and the 20 pixel move starts a new gesture. Its
    // pivot (300, 410) is the midpoint of (300, 300) and (300, 520).
    rig.send(touch(3, TOUCH_MOVE, 300, 560));
    EXPECT_EQ(rig.target.begins, 2);
    EXPECT_FLOAT_EQ(rig.target.last.centreX, 300);
    EXPECT_FLOAT_EQ(rig.target.last.centreY, 410);
}

// ---- fingers ----------------------------------------------------------------------------
class RecordingDrawing : public FingerDrawing {
public:
    void fingerPress(const GfxSample& s) override { calls.push_back({'p', s}); }
    void fingerDrag(const GfxSample& s) override { calls.push_back({'d', s}); }
    void fingerRelease(const GfxSample& s) override { calls.push_back({'r', s}); }
    struct Call {
        char what;
        GfxSample sample;
    };
    std::vector<Call> calls;
    // Joins the call letters in order, so "pdr" means press, drag, release.
    std::string sequence() const
    {
        std::string s;
        for (const Call& c : calls) s += c.what;
        return s;
    }
};

struct FingerRig {
    ChannelRegistry channels;
    RecordingDrawing drawing;
    bool touchDrawing = true;
    RecordingRecognizer* gesture = nullptr;  // set while channelId is made: declared before it
    // Members are built in declaration order: channelId must be set before router, which takes it,
    // and gesture is declared before channelId so the factory's assignment to it is not
    // overwritten.
    int32_t channelId;
    FingerRouter router;
    FingerRig()
        : channelId(channels.createChannel([this] {
              std::vector<std::unique_ptr<GestureRecognizer>> list;
              auto owned = std::make_unique<RecordingRecognizer>();
              gesture = owned.get();
              list.push_back(std::move(owned));
              return list;
          })),
          router(channels, channelId, drawing, touchDrawing)
    {
    }
    // Runs the channels' cycles so queued events reach the recorder, then returns how many events
    // it has seen in all.
    size_t forwarded()
    {
        channels.runCycles();
        return gesture->seen.size();
    }
};

TEST(FingerRouter, ATapIsAPressAndAReleaseAtItsPosition)
{
    FingerRig rig;
    rig.router.handle(touch(1, TOUCH_DOWN, 100, 200));
    rig.router.handle(touch(1, TOUCH_MOVE, 104, 203));  // 5 pixels: still undecided
    rig.router.handle(touch(1, TOUCH_UP, 104, 203));
    // The press is at the down position, the drag at the move's position, and the release follows.
    ASSERT_EQ(rig.drawing.sequence(), "pdr");
    EXPECT_EQ(rig.drawing.calls[0].sample.x, 100);
    EXPECT_EQ(rig.drawing.calls[0].sample.y, 200);
    EXPECT_EQ(rig.drawing.calls[1].sample.x, 104);
    EXPECT_EQ(rig.forwarded(), 0u);
    // A tap sends nothing to the gesture channel and leaves the mode undecided.
    EXPECT_EQ(rig.router.mode(), FingerRouter::MODE_UNDECIDED);
}

TEST(FingerRouter, AFingerThatMovesFifteenPixelsDrawsFiveSamplesBehindWithSpeedPressure)
{
    FingerRig rig;
    rig.router.handle(touch(1, TOUCH_DOWN, 100, 100));
    // A 15 pixel move decides that the finger draws.
    rig.router.handle(touch(1, TOUCH_MOVE, 115, 100));
    EXPECT_EQ(rig.router.mode(), FingerRouter::MODE_DRAWING);
    // 39 more moves of 1 pixel each: with the down and the first move, 41 positions in all.
    for (int i = 2; i <= 40; ++i) rig.router.handle(touch(1, TOUCH_MOVE, 115.0f + static_cast<float>(i), 100));
    // 41 positions fed, the last four still held back.
    EXPECT_EQ(rig.drawing.calls.size(), 37u);
    EXPECT_EQ(rig.drawing.calls.front().what, 'p');
    // A slow, steady finger (1 pixel a step) reaches full pressure once the initial
    // spacing has left the average.
    EXPECT_FLOAT_EQ(rig.drawing.calls.back().sample.pressure, 1.0f);
    rig.router.handle(touch(1, TOUCH_UP, 155, 100));
    EXPECT_EQ(rig.drawing.calls.back().what, 'r');
    // The release carries the lift position, 155.
    EXPECT_EQ(rig.drawing.calls.back().sample.x, 155);
    EXPECT_EQ(rig.forwarded(), 0u);
}

TEST(FingerRouter, SpeedThinsTheStroke)
{
    // Feeds 30 positions spaced step pixels apart. feed returns true when it emits a sample, and
    // the pressure of the last one emitted is returned, or -1 if none came.
    auto steadyPressure = [](float step) {
        SpeedPressureFilter filter;
        GfxSample out{};
        float last = -1;
        for (int i = 0; i < 30; ++i) {
            if (filter.feed(step * static_cast<float>(i), 0, &out)) last = out.pressure;
        }
        return last;
    };
    // With 0.25 at 40 pixels a step, K is 10, so a 5 pixel step comes out as 1 rather than 10 / 5.
    EXPECT_FLOAT_EQ(steadyPressure(5), 1.0f);
    EXPECT_NEAR(steadyPressure(40), 0.25f, 1e-4f);  // K / 40
    EXPECT_LT(steadyPressure(80), steadyPressure(40));
}

TEST(FingerRouter, TwoFingersNeverDrawAndGoToTheGestureChannel)
{
    FingerRig rig;
    rig.router.handle(touch(1, TOUCH_DOWN, 100, 100));
    rig.router.handle(touch(1, TOUCH_MOVE, 105, 100));
    rig.router.handle(touch(2, TOUCH_DOWN, 300, 100));
    // A second finger down switches to gesture mode.
    EXPECT_EQ(rig.router.mode(), FingerRouter::MODE_GESTURE);
    rig.router.handle(touch(1, TOUCH_MOVE, 200, 100));  // far: still no drawing
    rig.router.handle(touch(2, TOUCH_MOVE, 400, 100));
    rig.router.handle(touch(1, TOUCH_UP, 200, 100));
    rig.router.handle(touch(2, TOUCH_UP, 400, 100));
    EXPECT_TRUE(rig.drawing.calls.empty());
    // All 7 events go to the channel, including finger 1's down and move from before the second
    // finger arrived.
    EXPECT_EQ(rig.forwarded(), 7u);
}

TEST(FingerRouter, AFingerWithinTheLastContactTimeAfterAGestureIsStillAGesture)
{
    FingerRig rig;
    rig.router.handle(touch(1, TOUCH_DOWN, 100, 100, 0.00));
    rig.router.handle(touch(2, TOUCH_DOWN, 300, 100, 0.01));
    rig.router.handle(touch(1, TOUCH_UP, 100, 100, 0.10));
    rig.router.handle(touch(2, TOUCH_UP, 300, 100, 0.12));
    // After the last lift, at 0.12, a timer runs.
    EXPECT_TRUE(rig.router.timerRunning());
    rig.router.poll(0.25);  // 130 ms after the last lift
    rig.router.handle(touch(3, TOUCH_DOWN, 200, 200, 0.25));
    // A 60 pixel move, which would draw in undecided mode, does not draw here.
    rig.router.handle(touch(3, TOUCH_MOVE, 260, 200, 0.26));
    rig.router.handle(touch(3, TOUCH_UP, 260, 200, 0.27));
    EXPECT_TRUE(rig.drawing.calls.empty());
    // 150 ms after that lift the next finger draws again.
    rig.router.poll(0.27 + 0.151);
    // 151 ms after finger 3's lift at 0.27, the mode is undecided again, so that lift restarted
    // the timer.
    EXPECT_EQ(rig.router.mode(), FingerRouter::MODE_UNDECIDED);
    rig.router.handle(touch(4, TOUCH_DOWN, 200, 200, 0.5));
    rig.router.handle(touch(4, TOUCH_MOVE, 260, 200, 0.51));
    EXPECT_EQ(rig.router.mode(), FingerRouter::MODE_DRAWING);
}

TEST(FingerRouter, WithFingerDrawingOffSingleFingersDoNothingButGesturesStillWork)
{
    FingerRig rig;
    // This is set after the router was made, and it still takes effect below.
    rig.touchDrawing = false;
    rig.router.handle(touch(1, TOUCH_DOWN, 100, 100));
    rig.router.handle(touch(1, TOUCH_MOVE, 200, 100));
    rig.router.handle(touch(1, TOUCH_UP, 200, 100));
    EXPECT_TRUE(rig.drawing.calls.empty());
    // A single finger with drawing off is not forwarded to the gesture channel either.
    EXPECT_EQ(rig.forwarded(), 0u);
    rig.router.handle(touch(2, TOUCH_DOWN, 100, 100));
    rig.router.handle(touch(3, TOUCH_DOWN, 300, 100));
    EXPECT_EQ(rig.router.mode(), FingerRouter::MODE_GESTURE);
    // Both downs are forwarded once a second finger makes it a gesture.
    EXPECT_EQ(rig.forwarded(), 2u);
}

}  // namespace
