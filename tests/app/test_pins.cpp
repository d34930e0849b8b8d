// Pins on a real controller and engine: the limit, numbering, navigation, mirrored
// views, window resizing, the pin map, list edits, file records and commands.
#include "CanvasProbe.h"
#include "Commands/CommandRegistry.h"
#include "ControllerFixture.h"
#include "App/Fatal.h"
#include "Canvas/Pins.h"
#include "App/Shell.h"

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace {

using probe::Matrix;

// Every test gets a real controller in an 800 x 600 window. Messages are cleared, and every pin
// notice is recorded with its index, so tests can check the order of notices.
class PinsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        controller = &create();
        // An 800 x 600 window puts the centre at (400, 300), the offset that pinnedView adds back
        // and that the pin checks use.
        resize(800, 600);
        // Clears anything already shown, so tests count only the messages their own steps produce.
        window_.messages.clear();
        controller->pins().list().listeners.add(
            [this](PinNotice notice, int32_t index) { notices.emplace_back(notice, index); });
    }
    void resize(int32_t width, int32_t height) { Shell(window_).reshape(width, height); }
    PinList& pins() { return controller->pins().list(); }
    std::vector<std::string> names()
    {
        std::vector<std::string> result;
        for (const Pin& pin : pins().pins) result.push_back(pin.name);
        return result;
    }
    // Pins `count` views, each panned 50 pixels from the one before.
    void pinViews(int count)
    {
        // Before each pin the view is panned by (50, 20), so pin i carries i + 1 such pans from
        // the starting view, and every pin has a distinct view.
        for (int i = 0; i < count; ++i) {
            probe::pan(*controller, 50, 20);
            controller->pins().createPin();
        }
    }
    // The view at pin `index`, as the user saw it when pinning (the window unchanged).
    Matrix pinnedView(int32_t index)
    {
        // A stored view keeps its translation relative to the window centre. Adding (400, 300)
        // rebuilds the on-screen matrix, which is only valid while the window is still 800 x 600.
        const Pin& pin = pins().pins[static_cast<size_t>(index)];
        Matrix m;
        std::copy(std::begin(pin.view), std::end(pin.view), m.begin());
        // Elements 12 and 13 are the x and y translation of the 4 x 4 matrix.
        m[12] += 400;
        m[13] += 300;
        return m;
    }

    DocumentController* controller = nullptr;
    std::vector<std::pair<PinNotice, int32_t>> notices;
};

void expectSameView(const Matrix& actual, const Matrix& expected, const std::string& when)
{
    // The scale and turn elements may differ by 1e-4 relative to their size; for example, an
    // expected 3 allows 4e-4. The translation may differ by 0.02 pixels. All other elements are
    // ignored.
    for (int i : {0, 1, 4, 5}) EXPECT_NEAR(actual[i], expected[i], 1e-4 * (1 + std::fabs(expected[i]))) << when << " [" << i << "]";
    for (int i : {12, 13}) EXPECT_NEAR(actual[i], expected[i], 0.02) << when << " [" << i << "]";
}

// ---------------------------------------------------------------------------------------
// Creation, the limit and the numbering
// ---------------------------------------------------------------------------------------

TEST_F(PinsTest, APinKeepsTheViewAndBecomesCurrent)
{
    probe::zoom(*controller, 2, 100, 100);
    probe::rotate(*controller, 30, 400, 300);
    const Matrix before = probe::view(*controller);
    // Marking clean first means the isClean check below shows that pinning makes the document
    // dirty.
    controller->markClean();
    controller->pins().createPin();
    ASSERT_EQ(pins().pins.size(), 1u);
    EXPECT_EQ(pins().pins[0].name, "Pin 1");
    EXPECT_EQ(pins().current, 0);
    EXPECT_FALSE(controller->isClean());
    expectSameView(probe::view(*controller), before, "after pinning");
    // Stored relative to the window centre.
    EXPECT_NEAR(pins().pins[0].view[12], before[12] - 400, 1e-3);
    EXPECT_NEAR(pins().pins[0].view[13], before[13] - 300, 1e-3);
    // Adding a pin sends Added before Current, both with the new index.
    EXPECT_EQ(notices, (std::vector<std::pair<PinNotice, int32_t>>{{PinNotice::Added, 0}, {PinNotice::Current, 0}}));
}

TEST_F(PinsTest, TheNinetyNinthPinIsAcceptedAndTheHundredthRefused)
{
    // All MAX_PINS creations succeed without a warning; the asserts below fix that limit at 99.
    for (int i = 0; i < MAX_PINS; ++i) controller->pins().createPin();
    EXPECT_TRUE(window_.messages.empty());
    ASSERT_EQ(pins().pins.size(), 99u);
    EXPECT_EQ(pins().pins.back().name, "Pin 99");

    controller->markClean();
    notices.clear();
    // The hundredth pin is refused with a single warning. The list, the current index 98, the
    // clean state and the listeners are all left untouched.
    controller->pins().createPin();
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "The number of available pins has been exceeded");
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    EXPECT_EQ(window_.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(pins().pins.size(), 99u);
    EXPECT_EQ(pins().current, 98);
    EXPECT_TRUE(controller->isClean());
    EXPECT_TRUE(notices.empty());
}

TEST_F(PinsTest, PinsAreNumberedFromOneAgainAfterNewAndOpen)
{
    pinViews(3);
    // Answering No to the save prompt lets newDocument discard the pins without saving.
    window_.messageAnswers = {MessageAnswer::No};  // "Save changes?"
    controller->files().newDocument();
    EXPECT_TRUE(pins().pins.empty());
    EXPECT_EQ(pins().current, -1);
    controller->pins().createPin();
    EXPECT_EQ(names(), (std::vector<std::string>{"Pin 1"}));

    // Opening resets the list and loads the document's pins (none here).
    pinViews(2);
    // Resetting and then loading an empty record list is the same path that opening a document
    // takes.
    controller->pins().reset();
    controller->pins().loadFileRecords({});
    controller->pins().createPin();
    EXPECT_EQ(names(), (std::vector<std::string>{"Pin 1"}));
}

TEST_F(PinsTest, ResetTellsTheListenersEveryPinFromTheLastAndNoCurrentPin)
{
    pinViews(3);
    notices.clear();
    controller->pins().reset();
    // Reset clears the current pin first and then removes pins from last to first, so each
    // reported index still exists when its notice is sent. Numbering starts again from 1.
    EXPECT_EQ(notices, (std::vector<std::pair<PinNotice, int32_t>>{
                           {PinNotice::Current, -1}, {PinNotice::Removed, 2}, {PinNotice::Removed, 1}, {PinNotice::Removed, 0}}));
    EXPECT_EQ(pins().nextNumber, 1);
}

// ---------------------------------------------------------------------------------------
// Navigation
// ---------------------------------------------------------------------------------------

TEST_F(PinsTest, NavigationFollowsTheRulesAtEveryEnd)
{
    struct Case {
        const char* name;
        int pinCount;
        int32_t start;
        // go points to the Pins navigation method under test, which is called through the pointer
        // below.
        void (Pins::*go)();
        int32_t expected;
    };
    const Case cases[] = {
        {"next from none", 3, -1, &Pins::gotoNextPin, 0},
        {"next", 3, 0, &Pins::gotoNextPin, 1},
        {"next at the last", 3, 2, &Pins::gotoNextPin, 2},
        {"previous from none", 3, -1, &Pins::gotoPreviousPin, 2},
        {"previous", 3, 2, &Pins::gotoPreviousPin, 1},
        {"previous at the first", 3, 0, &Pins::gotoPreviousPin, 0},
        {"last", 3, 0, &Pins::gotoLastPin, 2},
        {"first", 3, 2, &Pins::gotoFirstPin, 0},
        {"next with no pins", 0, -1, &Pins::gotoNextPin, -1},
        {"previous with no pins", 0, -1, &Pins::gotoPreviousPin, -1},
        {"last with no pins", 0, -1, &Pins::gotoLastPin, -1},
        {"first with no pins", 0, -1, &Pins::gotoFirstPin, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->pins().reset();
        // Resetting the view makes every case pin the same views, so pinnedView matches what was
        // pinned.
        gfxResetView(controller->canvas());
        pinViews(c.pinCount);
        // A start of -1 means no pin is current before navigating.
        if (c.start < 0) controller->pins().clearCurrentPin();
        else ASSERT_TRUE(controller->pins().gotoPin(c.start));
        // Panning without creating pins means a jump must really move the view. In the cases with
        // no pins, the view must stay at away.
        probe::pan(*controller, -500, 70);  // move away without telling the pins
        const Matrix away = probe::view(*controller);
        notices.clear();

        (controller->pins().*c.go)();
        EXPECT_EQ(pins().current, c.expected);
        ASSERT_FALSE(notices.empty());
        // Every navigation ends with a Current notice, even when the index does not change, as at
        // the last pin, or is -1 because there are no pins.
        EXPECT_EQ(notices.back(), std::make_pair(PinNotice::Current, c.expected));
        if (c.expected >= 0) expectSameView(probe::view(*controller), pinnedView(c.expected), "at the pin");
        else expectSameView(probe::view(*controller), away, "no pin: the view stays");
    }
    EXPECT_TRUE(window_.messages.empty());
}

TEST_F(PinsTest, AMirroredPinReturnsToTheSameMirroredView)
{
    struct Case {
        const char* name;
        std::function<void(DocumentController&)> shape;
    };
    // Covers a flip on each axis, both together, a flip with a turn, a flip after zoom, turn and
    // pan, and a flip about a point away from the window centre.
    const Case cases[] = {
        {"left-right", [](DocumentController& c) { probe::mirror(c, -1, 1, 400, 300); }},
        {"top-bottom", [](DocumentController& c) { probe::mirror(c, 1, -1, 400, 300); }},
        {"both (a half turn)", [](DocumentController& c) { probe::mirror(c, -1, -1, 400, 300); }},
        {"left-right then a quarter turn", [](DocumentController& c) {
             probe::mirror(c, -1, 1, 400, 300);
             probe::rotate(c, 90, 400, 300);
         }},
        {"zoomed, turned and panned, then top-bottom", [](DocumentController& c) {
             probe::zoom(c, 3, 120, 80);
             probe::rotate(c, 30, 400, 300);
             probe::pan(c, -70, 45);
             probe::mirror(c, 1, -1, 400, 300);
         }},
        {"mirrored off-centre", [](DocumentController& c) { probe::mirror(c, -1, 1, 250, 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->pins().reset();
        gfxResetView(controller->canvas());
        c.shape(*controller);
        const Matrix mirrored = probe::view(*controller);
        controller->pins().createPin();
        // Resetting and panning away means gotoPin must rebuild the mirrored view from the stored
        // pin alone.
        gfxResetView(controller->canvas());
        probe::pan(*controller, 33, -12);

        ASSERT_TRUE(controller->pins().gotoPin(0));
        ASSERT_EQ(gfxGetLastError(controller->engine()), GFX_OK);
        expectSameView(probe::view(*controller), mirrored, c.name);
    }
}

TEST_F(PinsTest, AMirrorTurnedByExactlyAQuarterIsStillAMirror)
{
    // Both diagonal terms are exactly 0, as a stored pin can hold them.
    PinFileRecord record;
    // The scale and turn elements (0, -1, -1, 0) give a determinant of 0 * 0 - (-1) * (-1) = -1,
    // so the matrix reflects. The translation (-100, 50) is relative to the centre and lands at
    // (300, 350) on screen.
    const float view[16] = {0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -100, 50, 0, 1};
    std::copy(std::begin(view), std::end(view), record.view);
    record.name = "Quarter";
    controller->pins().loadFileRecords({record});
    ASSERT_TRUE(controller->pins().gotoPin(0));
    Matrix expected;
    std::copy(std::begin(view), std::end(view), expected.begin());
    expected[12] += 400;
    expected[13] += 300;
    expectSameView(probe::view(*controller), expected, "quarter-turned mirror");
}

TEST_F(PinsTest, ResizingBetweenPinningAndReturningKeepsThePinnedPointInTheCentre)
{
    probe::zoom(*controller, 2.5f, 130, 90);
    probe::rotate(*controller, -40, 400, 300);
    probe::pan(*controller, 60, -25);
    const Matrix pinned = probe::view(*controller);
    // The canvas point shown at the window centre when pinning is the point that the pin must
    // bring back to the centre.
    const auto centrePoint = probe::unapply(pinned, 400, 300);  // the canvas point in the window centre
    controller->pins().createPin();

    const struct {
        int32_t width, height;
    } sizes[] = {{1000, 500}, {640, 900}, {800, 600}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        resize(size.width, size.height);
        // Panning after each resize means gotoPin has to move the view every time.
        probe::pan(*controller, -300, 200);
        ASSERT_TRUE(controller->pins().gotoPin(0));
        const Matrix back = probe::view(*controller);
        const auto onScreen = probe::apply(back, centrePoint[0], centrePoint[1]);
        // For 1000 x 500, for example, the pinned point must land at (500, 250).
        EXPECT_NEAR(onScreen[0], size.width / 2.0, 0.05);
        EXPECT_NEAR(onScreen[1], size.height / 2.0, 0.05);
        // Only the translation adapts to the window size; the zoom and turn are restored
        // unchanged.
        for (int i : {0, 1, 4, 5}) EXPECT_NEAR(back[i], pinned[i], 1e-4);  // same zoom and turn
    }
}

TEST_F(PinsTest, JumpsUseTheNavigationsResetAndReportTheScale)
{
    int resets = 0;
    std::vector<float> ratios;
    // Creating a pin calls the reset hook once and reports the scale ratio of the view. After a 4x
    // zoom, that ratio is 4.
    pins().hooks.resetView = [&] {
        ++resets;
        gfxResetView(controller->canvas());
    };
    pins().hooks.viewScaled = [&](float ratio) { ratios.push_back(ratio); };
    probe::zoom(*controller, 4, 400, 300);
    controller->pins().createPin();
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(ratios.size(), 1u);
    EXPECT_NEAR(ratios[0], 4, 1e-4);
}

// ---------------------------------------------------------------------------------------
// The pin map
// ---------------------------------------------------------------------------------------

TEST_F(PinsTest, ThePinMapFitsEveryPinIntoTheWindow)
{
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> pans;  // the view is panned by each before pinning
    };
    const Case cases[] = {
        {"spread", {{0, 0}, {-2000, -300}, {900, -1800}}},
        {"in a row", {{0, 0}, {-3000, 0}, {-1000, 0}}},
        {"in a column", {{0, 0}, {0, 2500}}},
        {"close together", {{0, 0}, {3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->pins().reset();
        gfxResetView(controller->canvas());
        // The canvas point at the window centre for each pin, which the map must place on screen.
        std::vector<std::array<double, 2>> canvasPoints;
        for (const auto& [dx, dy] : c.pans) {
            probe::pan(*controller, dx, dy);
            canvasPoints.push_back(probe::unapply(probe::view(*controller), 400, 300));
            controller->pins().createPin();
        }
        window_.messages.clear();
        // Clearing messages and marking clean lets the checks below see only what pinMap does.
        controller->markClean();

        controller->pins().pinMap();
        EXPECT_TRUE(window_.messages.empty());
        EXPECT_TRUE(pins().mapShown);
        // Showing the map leaves no pin current and makes the document dirty.
        EXPECT_EQ(pins().current, -1);
        EXPECT_FALSE(controller->isClean());
        const Matrix view = probe::view(*controller);
        double left = 1e30, right = -1e30, bottom = 1e30, top = -1e30;
        for (size_t i = 0; i < canvasPoints.size(); ++i) {
            const auto p = probe::apply(view, canvasPoints[i][0], canvasPoints[i][1]);
            float x = 0, y = 0;
            // screenPosition must agree with where the map view puts each pin's centre point, to
            // within 0.05 pixels.
            ASSERT_TRUE(controller->pins().screenPosition(static_cast<int32_t>(i), &x, &y));
            EXPECT_NEAR(x, p[0], 0.05);
            EXPECT_NEAR(y, p[1], 0.05);
            left = std::min(left, p[0]);
            right = std::max(right, p[0]);
            bottom = std::min(bottom, p[1]);
            top = std::max(top, p[1]);
        }
        // Centred, and filling the window in its tighter direction.
        EXPECT_NEAR((left + right) / 2, 400, 0.5);
        EXPECT_NEAR((bottom + top) / 2, 300, 0.5);
        const bool fillsWidth = std::fabs((right - left) - 800) < 0.5;
        const bool fillsHeight = std::fabs((top - bottom) - 600) < 0.5;
        EXPECT_TRUE(fillsWidth || fillsHeight) << right - left << " x " << top - bottom;
        EXPECT_LE(right - left, 800.5);
        EXPECT_LE(top - bottom, 600.5);
    }
}

TEST_F(PinsTest, ThePinMapOfOnePinShowsItWithoutMovingAndOfNoPinsDoesNothing)
{
    // With no pins, pinMap does nothing and no map is shown.
    controller->pins().pinMap();
    EXPECT_FALSE(pins().mapShown);

    probe::pan(*controller, 10, 10);
    controller->pins().createPin();
    const Matrix before = probe::view(*controller);
    // A single pin is shown on the map without moving the view and without a message.
    controller->pins().pinMap();
    EXPECT_TRUE(pins().mapShown);
    expectSameView(probe::view(*controller), before, "one pin");
    EXPECT_TRUE(window_.messages.empty());
}

TEST_F(PinsTest, ThePinMapWarnsAtTheScaleLimit)
{
    controller->pins().createPin();
    probe::pan(*controller, 0.01f, 0);  // the pins 0.01 canvas pixels apart: 80000 times to fit
    controller->pins().createPin();
    // Past the scale limit the map is still shown, but with exactly one warning.
    controller->pins().pinMap();
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "Maximum point reached. Pan around to find pins or choose a pin from the list.");
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    EXPECT_TRUE(pins().mapShown);
}

// ---------------------------------------------------------------------------------------
// Editing the list
// ---------------------------------------------------------------------------------------

TEST_F(PinsTest, DeletingAndMovingKeepTheCurrentPinOnTheSamePin)
{
    struct Case {
        const char* name;
        std::function<bool(DocumentController&)> edit;
        std::vector<std::string> names;
        int32_t current;
    };
    // Pin 2, at index 1, is current before each edit. Deleting it leaves no current pin. Deleting
    // a pin before it shifts the current index down to 0, and deleting one after it leaves the
    // index at 1. After a move, the current index is the destination of the moved pin.
    const Case cases[] = {
        {"delete the current", [](DocumentController& c) { return c.pins().deletePin(1); }, {"Pin 1", "Pin 3"}, -1},
        {"delete one before", [](DocumentController& c) { return c.pins().deletePin(0); }, {"Pin 2", "Pin 3"}, 0},
        {"delete one after", [](DocumentController& c) { return c.pins().deletePin(2); }, {"Pin 1", "Pin 2"}, 1},
        {"move to the end", [](DocumentController& c) { return c.pins().movePin(0, 2); }, {"Pin 2", "Pin 3", "Pin 1"}, 2},
        {"move to the front", [](DocumentController& c) { return c.pins().movePin(2, 0); }, {"Pin 3", "Pin 1", "Pin 2"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->pins().reset();
        pinViews(3);
        ASSERT_TRUE(controller->pins().gotoPin(1));
        controller->markClean();
        EXPECT_TRUE(c.edit(*controller));
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(pins().current, c.current);
        EXPECT_FALSE(controller->isClean());
    }
    controller->markClean();
    // Out-of-range indices, including a move destination of 3, are rejected with false and leave
    // the document clean.
    EXPECT_FALSE(controller->pins().deletePin(3));
    EXPECT_FALSE(controller->pins().deletePin(-1));
    EXPECT_FALSE(controller->pins().movePin(0, 3));
    EXPECT_FALSE(controller->pins().renamePin(3, "x"));
    EXPECT_FALSE(controller->pins().gotoPin(3));
    EXPECT_TRUE(controller->isClean());
}

TEST_F(PinsTest, RenamingKeepsAtMost256WholeCharacters)
{
    controller->pins().createPin();
    controller->markClean();
    EXPECT_TRUE(controller->pins().renamePin(0, "Harbour"));
    EXPECT_EQ(pins().pins[0].name, "Harbour");
    EXPECT_FALSE(controller->isClean());
    std::string longName;
    for (int i = 0; i < 300; ++i) longName += "\xE2\x82\xAC";  // the euro sign, three bytes
    EXPECT_TRUE(controller->pins().renamePin(0, longName));
    // The limit counts whole characters, not bytes: 300 three-byte characters are cut to 256 of
    // them, which is 768 bytes, without splitting a character.
    EXPECT_EQ(pins().pins[0].name, longName.substr(0, 256 * 3));
}

// ---------------------------------------------------------------------------------------
// File records
// ---------------------------------------------------------------------------------------

TEST_F(PinsTest, FileRecordsRoundTripAndBadRecordsAreLeftOut)
{
    // Zooming about (0, 0) and then flipping gives the two pins distinct views, one of them
    // mirrored.
    probe::zoom(*controller, 2, 0, 0);
    controller->pins().createPin();
    probe::mirror(*controller, -1, 1, 400, 300);
    controller->pins().createPin();
    controller->pins().renamePin(1, "Sky");
    const std::vector<PinFileRecord> saved = pinFileRecords(pins());
    ASSERT_EQ(saved.size(), 2u);

    // Poison the list, then load what was saved, with bad records in between.
    controller->pins().reset();
    // Four pins are present before loading, so the test shows that loading replaces the list
    // rather than adding to it.
    pinViews(4);
    std::vector<PinFileRecord> file = saved;
    PinFileRecord notANumber = saved[0];
    // A NaN in the matrix makes this record invalid.
    notANumber.view[5] = std::numeric_limits<float>::quiet_NaN();
    PinFileRecord flat = saved[0];
    // Zero scale and turn elements give a determinant of 0, so this record is invalid too.
    flat.view[0] = flat.view[1] = flat.view[4] = flat.view[5] = 0;
    // The bad records sit between the two good ones, so the test also checks that the surviving
    // records keep their order.
    file.insert(file.begin() + 1, {notANumber, flat});
    controller->pins().loadFileRecords(file);

    // Only the two good records remain, no pin is current after loading, and the views come back
    // bit for bit, since EXPECT_EQ is used rather than NEAR.
    EXPECT_EQ(names(), (std::vector<std::string>{"Pin 1", "Sky"}));
    EXPECT_EQ(pins().current, -1);
    for (size_t i = 0; i < 2; ++i)
        for (int k = 0; k < 16; ++k) EXPECT_EQ(pins().pins[i].view[k], saved[i].view[k]) << i << " " << k;
    ASSERT_TRUE(controller->pins().gotoPin(1));
    // A negative first element after the jump shows that the reflection survived saving and
    // loading.
    EXPECT_LT(probe::view(*controller)[0], 0);  // the mirrored pin still mirrors
}

TEST_F(PinsTest, LoadedPinsKeepTheLimitAndNewNamesGoOnAfterThem)
{
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::string next;
    };
    // The cases fit the larger of one past the highest plain "Pin N" number and one past the
    // count. For example, {"Sky", "Pin 7"} gives max(8, 3) = 8, while three names with no plain
    // number give 4.
    const Case cases[] = {
        {"default names", {"Pin 1", "Pin 2"}, "Pin 3"},
        {"renamed and numbered high", {"Sky", "Pin 7"}, "Pin 8"},
        {"renamed only", {"Sky", "Sea", "Hill"}, "Pin 4"},
        {"not quite default", {"Pin 9a", "Pin -3", "Pin "}, "Pin 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PinFileRecord> records;
        for (const std::string& name : c.names) {
            PinFileRecord record;
            // An identity diagonal makes the record's view valid.
            record.view[0] = record.view[5] = record.view[10] = record.view[15] = 1;
            record.name = name;
            records.push_back(record);
        }
        controller->pins().loadFileRecords(records);
        controller->pins().createPin();
        EXPECT_EQ(pins().pins.back().name, c.next);
    }

    std::vector<PinFileRecord> tooMany(120);
    // Setting elements 0 and 5 to 1 gives each record an invertible view. The 120 records are
    // loaded only up to the 99-pin limit.
    for (PinFileRecord& record : tooMany) record.view[0] = record.view[5] = 1;
    controller->pins().loadFileRecords(tooMany);
    EXPECT_EQ(pins().pins.size(), 99u);
}

TEST_F(PinsTest, AnyRecordTypeWithAViewAndANameConverts)
{
    // A struct with members named view and name is enough for the conversion templates to read and
    // write it.
    struct OtherPin {
        float view[16];
        std::string name;
    };
    controller->pins().createPin();
    std::vector<OtherPin> records = pinFileRecordsAs<OtherPin>(pins());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Pin 1");
    records[0].name = "Moved";
    // Loading the converted records replaces the list, so the renamed pin is the only one left.
    loadPinFileRecordsFrom(controller->pins(), records);
    EXPECT_EQ(names(), (std::vector<std::string>{"Moved"}));
}

// ---------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------

TEST_F(PinsTest, HotkeyCommandsRunThePinOperations)
{
    CommandRegistry registry;
    // The pin commands are registered by name, and runLine runs them, as a hotkey would, without
    // going through the Pins calls directly.
    registerPinCommands(registry);
    registry.runLine("hotkeyCreatePin");
    probe::pan(*controller, 100, 0);
    registry.runLine("hotkeyCreatePin");
    EXPECT_EQ(names(), (std::vector<std::string>{"Pin 1", "Pin 2"}));
    registry.runLine("hotkeyGotoFirstPin");
    EXPECT_EQ(pins().current, 0);
    registry.runLine("hotkeyGotoNextPin");
    EXPECT_EQ(pins().current, 1);
    registry.runLine("hotkeyGotoPreviousPin");
    EXPECT_EQ(pins().current, 0);
    registry.runLine("hotkeyGotoLastPin");
    EXPECT_EQ(pins().current, 1);
    registry.runLine("hotkeyPinMap");
    EXPECT_TRUE(pins().mapShown);
}

}  // namespace
