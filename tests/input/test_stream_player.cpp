// Recorded pen and touch streams through the X decoder into a real controller and
// canvas, checked on the rendered canvas and the view.
#include "../app/ControllerFixture.h"
#include "StreamPlayer.h"

#include <GL/glew.h>

#include <cmath>
#include <memory>

namespace {

// Shared by the client size, the viewport, the framebuffer and inked's indexing.
constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

class StreamTest : public ControllerTest {
protected:
    // The player is made last, so it registers with a controller whose size and viewport are
    // already set.
    DocumentController& start()
    {
        DocumentController& c = create();
        c.windowState().clientWidth = WIDTH;
        c.windowState().clientHeight = HEIGHT;
        gfxSetViewport(c.canvas(), 0, 0, WIDTH, HEIGHT);
        frame_ = std::make_unique<GlTestFramebuffer>(WIDTH, HEIGHT);
        EXPECT_TRUE(frame_->complete());
        player_ = std::make_unique<StreamPlayer>(c);
        return c;
    }
    void TearDown() override
    {
        // The player goes first so its destructor unregisters its devices while the controller
        // still exists.
        player_.reset();
        ControllerTest::TearDown();
    }
    void play(const char* fixture)
    {
        std::string error;
        ASSERT_TRUE(player_->playFile(std::string(VELLUMIN_FIXTURES) + "/input/" + fixture, &error)) << error;
    }
    void render()
    {
        frame_->bind();
        gfxRenderSketch(controller_->canvas());
        ASSERT_EQ(gfxGetLastError(controller_->engine()), GFX_OK);
        pixels_ = frame_->readPixels();
    }
    // Stream positions are top-down window pixels.
    // The default pencil is grey, and lighter where the pressure is low.
    bool inked(int x, int topDownY, int lighterThan = 235) const
    {
        // readPixels rows are bottom-up, so top-down row y is row HEIGHT - 1 - y. Only the red
        // byte is tested. For (650, 300): (299 * 800 + 650) * 4 = 959400.
        const size_t at = (static_cast<size_t>(HEIGHT - 1 - topDownY) * WIDTH + static_cast<size_t>(x)) * 4;
        return pixels_[at] < lighterThan;
    }
    // The stroke's thickness in column x: inked pixels in rows yFrom..yTo (top-down).
    int thickness(int x, int yFrom, int yTo) const
    {
        int count = 0;
        for (int y = yFrom; y <= yTo; ++y) count += inked(x, y) ? 1 : 0;
        return count;
    }
    int32_t strokes()
    {
        GfxSketchAttributes a;
        // Only the stats are requested; strokeCount is read from them.
        a.flags = GFX_SKETCH_STATS;
        gfxGetSketchAttributes(controller_->canvas(), &a);
        return a.stats.strokeCount;
    }

    std::unique_ptr<GlTestFramebuffer> frame_;
    std::unique_ptr<StreamPlayer> player_;
    std::vector<uint8_t> pixels_;
};

TEST_F(StreamTest, APressureRampDrawsAStrokeThatWidensWithThePressure)
{
    start();
    play("pressure_ramp.xistream");
    EXPECT_EQ(strokes(), 1);
    EXPECT_EQ(controller_->tools().interaction(), INTERACTION_IDLE);
    render();
    // The stroke runs along y = 300 from x = 100 to 700.
    const int early = thickness(300, 270, 330);
    const int middle = thickness(480, 270, 330);
    const int late = thickness(660, 270, 330);
    EXPECT_GT(early, 0);
    EXPECT_GT(middle, early + 2);
    EXPECT_GT(late, middle + 2);
    EXPECT_FALSE(inked(120, 300));  // the lightest touch leaves next to nothing
    EXPECT_TRUE(inked(650, 300));
}

TEST_F(StreamTest, AFastStrokeKeepsEveryPenSampleNotOnlyThoseOfTheMotionEvents)
{
    start();
    play("fast_scribble.xistream");
    EXPECT_EQ(strokes(), 1);
    render();
    // Every zig and zag is drawn, although the window saw one motion event in four.
    int missing = 0;
    // Sixty points at x 110 to 700, step 10, with y 240 for odd i and 160 for even i.
    for (int i = 1; i <= 60; ++i) {
        const int x = 100 + i * 10;
        const int y = 200 + (i % 2 ? 40 : -40);
        if (!inked(x, y)) ++missing;
    }
    EXPECT_EQ(missing, 0);
}

TEST_F(StreamTest, TheEraserEndErasesAndTheTipBringsThePenBack)
{
    DocumentController& c = start();
    play("eraser_flip.xistream");
    // At the end the tip is near again: the pen preset and the pen's smoothing.
    EXPECT_FALSE(c.tools().state().eraserInUse);
    EXPECT_FALSE(c.tools().state().stylusEraser);
    EXPECT_FALSE(c.tools().state().eraserChosen);
    GfxSketchAttributes a;
    // After the tip returns, smoothing is back to the pen's level, 0.
    a.flags = GFX_SKETCH_SMOOTHING_LEVEL;
    gfxGetSketchAttributes(c.canvas(), &a);
    EXPECT_EQ(a.smoothingLevel, 0);
    render();
    EXPECT_TRUE(inked(250, 300));
    EXPECT_FALSE(inked(400, 300));  // where the eraser crossed the line
    EXPECT_TRUE(inked(550, 300));
}

TEST_F(StreamTest, TheEraserEndSwitchesToTheEraserWhileItIsNear)
{
    DocumentController& c = start();
    const std::string stream = R"(
        screen 1280 800
        window 0 0 800 600
        pen 11 "Pen stylus" 31496 19685 2047
        pen 12 "Pen eraser" 31496 19685 2047
        mouse 9 "Mouse"
        motion 12 10 5000 5000 0
    )";
    std::string error;
    ASSERT_TRUE(player_->play(stream, &error)) << error;
    EXPECT_TRUE(c.tools().state().eraserInUse);
    EXPECT_TRUE(c.tools().state().stylusEraser);
    EXPECT_FALSE(c.tools().state().eraserChosen);  // the stylus chose it, not the user
    // The mouse takes over: smoothing for the mouse, the eraser stays until the tip comes.
    ASSERT_TRUE(player_->play("mousemove 9 20 700 700", &error)) << error;
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_SMOOTHING_LEVEL;
    gfxGetSketchAttributes(c.canvas(), &a);
    // A mouse motion switches smoothing to the mouse's level, 4, without dropping the eraser.
    EXPECT_EQ(a.smoothingLevel, 4);
    EXPECT_TRUE(c.tools().state().eraserInUse);
    ASSERT_TRUE(player_->play("motion 11 30 5000 5000 0", &error)) << error;
    EXPECT_FALSE(c.tools().state().eraserInUse);
}

TEST_F(StreamTest, APenUnpluggedWhileNearLeavesTheMouseDrawingAtFullPressure)
{
    DocumentController& c = start();
    std::string error;
    ASSERT_TRUE(player_->play(R"(
        screen 1280 800
        window 0 0 800 600
        pen 11 "Pen stylus" 31496 19685 2047
        motion 11 10 5000 5000 0
        unplug 11
    )", &error)) << error;
    // After the unplug nothing counts as a stylus, so the mouse calls below draw on their own.
    EXPECT_FALSE(c.input().pointerDevices()->stylusInUse());
    c.input().mouseButton(WINDOW_BUTTON_LEFT, WINDOW_BUTTON_DOWN, 100, 100, 0);
    const GfxSample s{200, 100, 1};
    c.tools().drag(0, &s, 1);
    c.input().mouseButton(WINDOW_BUTTON_LEFT, WINDOW_BUTTON_UP, 300, 100, 0);
    EXPECT_EQ(strokes(), 1);
}

// The rotation comes from the view matrix's first column, atan2(m[1], m[0]); the scale is returned
// through `scale`.
float viewAngleDegrees(GfxSketch* sketch, float* scale)
{
    float matrix[16] = {};
    gfxGetView(sketch, matrix, scale);
    return std::atan2(matrix[1], matrix[0]) * 180.0f / static_cast<float>(M_PI);
}

TEST_F(StreamTest, APinchZoomsTheViewByTheFingersSpread)
{
    DocumentController& c = start();
    play("pinch.xistream");
    float scale = 0;
    const float angle = viewAngleDegrees(c.canvas(), &scale);
    EXPECT_NEAR(scale, 2.0f, 0.05f);
    EXPECT_NEAR(angle, 0.0f, 0.5f);
    EXPECT_EQ(c.tools().interaction(), INTERACTION_IDLE);
    EXPECT_EQ(strokes(), 0);  // two fingers never draw
}

TEST_F(StreamTest, TwoFingersTurningAQuarterTurnTheView)
{
    DocumentController& c = start();
    play("rotate.xistream");
    float scale = 0;
    const float angle = viewAngleDegrees(c.canvas(), &scale);
    EXPECT_NEAR(std::fabs(angle), 90.0f, 1.5f);
    EXPECT_NEAR(scale, 1.0f, 0.02f);
    EXPECT_EQ(strokes(), 0);
}

TEST_F(StreamTest, AMousePressDuringAPinchEndsItAndTheFingersAfterwardsChangeNothing)
{
    DocumentController& c = start();
    std::string error;
    // The gesture begins at 116 ms with the fingers at 350 and 462, 112 apart; by 148 ms they are
    // at 310 and 502, 192 apart.
    ASSERT_TRUE(player_->play(R"(
        screen 1280 800
        window 0 0 800 600
        touchscreen 14 "Touchscreen" 4095 4095 12000
        touch begin 14 100 1 350 300
        touch begin 14 108 2 450 300
        touch update 14 116 2 462 300
        touch update 14 124 1 330 300
        touch update 14 132 2 482 300
        touch update 14 140 1 310 300
        touch update 14 148 2 502 300
        wait 200
    )", &error)) << error;
    ASSERT_EQ(c.tools().interaction(), INTERACTION_TOUCH_GESTURE);
    c.input().mouseButton(WINDOW_BUTTON_LEFT, WINDOW_BUTTON_DOWN, 100, 100, 0);
    EXPECT_EQ(c.tools().interaction(), INTERACTION_FREEHAND);  // the gesture ended, the press drew
    // Ended where the fingers were: 112 pixels apart when it began, 192 at the press.
    float ended = 0;
    viewAngleDegrees(c.canvas(), &ended);
    // Expected scale 192 / 112, about 1.714.
    EXPECT_NEAR(ended, 192.0f / 112.0f, 0.02f);
    // The fingers move on while the mouse is still down; the view must not follow.
    ASSERT_TRUE(player_->play(R"(
        touch update 14 260 1 250 300
        touch update 14 268 2 560 300
        wait 400
    )", &error)) << error;
    c.input().mouseButton(WINDOW_BUTTON_LEFT, WINDOW_BUTTON_UP, 120, 100, 0);
    ASSERT_TRUE(player_->play(R"(
        touch update 14 420 1 240 300
        touch end 14 430 1 240 300
        touch end 14 430 2 560 300
        wait 800
    )", &error)) << error;
    float after = 0;
    viewAngleDegrees(c.canvas(), &after);
    EXPECT_FLOAT_EQ(after, ended);
    EXPECT_EQ(c.tools().interaction(), INTERACTION_IDLE);
    // The single stroke is the mouse press's; the fingers drew nothing.
    EXPECT_EQ(strokes(), 1);
}

TEST_F(StreamTest, OneFingerOnTheTouchScreenDraws)
{
    start();
    std::string error;
    ASSERT_TRUE(player_->play(R"(
        screen 1280 800
        window 0 0 800 600
        touchscreen 14 "Touchscreen" 4095 4095 12000
        touch begin 14 100 1 100 300
        touch update 14 110 1 130 300
        touch update 14 120 1 160 300
        touch update 14 130 1 190 300
        touch update 14 140 1 220 300
        touch update 14 150 1 250 300
        touch update 14 160 1 280 300
        touch end 14 170 1 280 300
        wait 400
    )", &error)) << error;
    // One finger moving from x 100 to 280 draws exactly one stroke.
    EXPECT_EQ(strokes(), 1);
}

TEST_F(StreamTest, BadStreamsAreRefusedWithTheirLine)
{
    start();
    std::string error;
    EXPECT_FALSE(player_->play("screen 10 10\nfly 3\n", &error));
    EXPECT_EQ(error, "line 2: unknown item \"fly\"");
    // Refused because the name is not quoted.
    EXPECT_FALSE(player_->play("pen 3 nameless 1 2 3\n", &error));
    EXPECT_FALSE(player_->playFile("/nonexistent.xistream", &error));
}

}  // namespace
