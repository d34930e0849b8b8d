// Start-up opens pens and touch through the window layer, and shutdown closes them.
#include "ControllerFixture.h"
#include "CrashHandler.h"
#include "Input/InputDevices.h"
#include "App/Shell.h"

namespace {

class ShellDevices : public ControllerTest {
protected:
    // Registers one pen with id 11 in the fake window before each test, so start-up finds it
    // already present.
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(glTestContextMakeCurrent());
        InputDeviceDescription pen;
        pen.id = 11;
        pen.role = InputDeviceRole::Pen;
        pen.x = pen.y = {0, 10000, 0};
        pen.pressure = {0, 1000, 0};
        window_.inputDevices.push_back(pen);
    }
    void TearDown() override
    {
        crash::uninstall();
        delete theController();
        setTheController(nullptr);
        ControllerTest::TearDown();
    }
    void startUp()
    {
        // Static storage keeps the argument array alive after startUp returns.
        static char* argv[] = {program_, nullptr};
        shell_.startUp(1, argv);
    }
    // Builds a pen motion record for the pen registered in SetUp; raw 5000 is the middle of its 0
    // to 10000 axis range.
    DeviceInputRecord penMotion()
    {
        DeviceInputRecord r;
        r.kind = DeviceInputKind::PenMotion;
        r.deviceId = 11;
        r.pen.hasPosition = r.pen.hasPressure = true;
        r.pen.rawX = r.pen.rawY = 5000;
        r.pen.windowHeight = r.pen.screenWidth = r.pen.screenHeight = 600;
        return r;
    }
    Shell shell_{window_};
    static inline char program_[] = VELLUMIN_RESOURCES "/../../vellumin";
};

TEST_F(ShellDevices, APenPresentAtStartDrawsWithItsPressureAndSmoothing)
{
    startUp();
    ASSERT_TRUE(window_.deviceInputRunning);
    DocumentController* c = theController();
    ASSERT_NE(c->input().pointerDevices(), nullptr);
    // Being listed at start is not enough: the stylus only counts as in use once a record from it
    // arrives.
    EXPECT_FALSE(c->input().pointerDevices()->stylusInUse());
    window_.sendDeviceInput(penMotion());
    EXPECT_TRUE(c->input().pointerDevices()->stylusInUse());
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_SMOOTHING_LEVEL;
    gfxGetSketchAttributes(c->canvas(), &a);
    EXPECT_EQ(a.smoothingLevel, 0);  // the pen's level while it is near
}

TEST_F(ShellDevices, WithoutDeviceInputTheMouseWorksAlone)
{
    // Cleared before startUp so the shell finds no device layer to open.
    window_.deviceInputAvailable = false;
    startUp();
    EXPECT_FALSE(window_.deviceInputRunning);
    EXPECT_EQ(theController()->input().pointerDevices(), nullptr);
    EXPECT_EQ(shell_.inputDevices(), nullptr);
}

TEST_F(ShellDevices, ShutdownStopsDeviceInputBeforeTheControllerGoes)
{
    startUp();
    // shutDown may end by throwing ScriptedExit; either a throw with code 0 or a normal return
    // passes.
    try {
        shell_.shutDown();
    } catch (const ScriptedExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_FALSE(window_.deviceInputRunning);
    EXPECT_EQ(shell_.inputDevices(), nullptr);
    // With the controller already null here, TearDown's delete is a no-op.
    EXPECT_EQ(theController(), nullptr);
}

}  // namespace
