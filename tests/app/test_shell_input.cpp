// The shell's start-up registers the commands and default keys, and its window
// callbacks reach the tools: keys through the bindings, the wheel and the mouse.
#include "Commands/CommandRegistry.h"
#include "ControllerFixture.h"
#include "CrashHandler.h"
#include "GlTestContext.h"
#include "Commands/KeyBindings.h"
#include "Commands/KeyCombos.h"
#include "Commands/ScriptConsole.h"
#include "App/Shell.h"
#include "WindowKeys.h"

#include <string>

namespace {

// Fixture for driving a shell built inside each test. TearDown takes back what start-up set up
// globally, the crash handler, the console's exit hook and the global controller, so the next test
// starts without them.
class ShellInput : public ControllerTest {
protected:
    void TearDown() override
    {
        crash::uninstall();
        scriptConsole().requestExit = nullptr;  // it points at this test's shell
        // The global is taken into a unique_ptr and cleared first, and only then is the controller
        // destroyed, so theController() is already null while it is being torn down.
        std::unique_ptr<DocumentController> owned(theController());
        setTheController(nullptr);
        owned.reset();
        ControllerTest::TearDown();
    }
};

// Starts a real shell on the scripted window and drives its input callbacks: plain keys, the
// wheel, a mouse stroke, Ctrl+Z through the bindings, and the Space and Shift temporary tools.
TEST_F(ShellInput, StartUpWiresKeysWheelAndMouseToTheController)
{
    ASSERT_TRUE(glTestContextMakeCurrent());
    // An 800 by 600 test framebuffer for start-up to draw into, checked complete before anything
    // renders.
    GlTestFramebuffer frame(800, 600);
    ASSERT_TRUE(frame.complete());
    // The program's own path, so the resources are found beside it.
    std::string program = std::string(VELLUMIN_RESOURCES) + "/../../vellumin";
    // A single entry with argc 1, so start-up sees only the program path.
    char* argv[] = {program.data()};
    Shell shell(window_);
    shell.startUp(1, argv);
    DocumentController* c = theController();
    ASSERT_NE(c, nullptr);
    // The streamed text is evaluated only when the expectation fails, which is when messages is
    // non-empty, so indexing [0] does not run on an empty list.
    EXPECT_TRUE(window_.messages.empty()) << window_.messages[0].text;
    EXPECT_NE(commandRegistry().findCommand("menuUndo"), nullptr);
    EXPECT_NE(commandRegistry().findCommand("bind"), nullptr);
    // One of the numbered pen-opacity hotkeys, checked as evidence that the hotkey commands were
    // registered along with the menu and console commands.
    EXPECT_NE(commandRegistry().findCommand("hotkeyPenOpacity9"), nullptr);
    ASSERT_NE(keyBindings().findByCombination("Ctrl+Z"), nullptr);
    EXPECT_EQ(keyBindings().findByCombination("Ctrl+Z")->command, "menuUndo");
    EXPECT_EQ(window_.cursor, CursorKind::BrushOutline);

    // 'z' picks the zoom tool. A wheel event of 240 in that tool then leaves the view scale at
    // 2.25.
    window_.events.keyboard('z', 0, 0);
    EXPECT_EQ(c->tools().tool(), TOOL_ZOOM_CANVAS);
    window_.events.special(WINDOW_KEY_WHEEL, 240, 0);
    float scale = 0;
    gfxGetView(c->canvas(), nullptr, &scale);
    EXPECT_FLOAT_EQ(scale, 2.25f);

    // 'b' returns to the brush. A press, a motion and a release together give exactly one stroke.
    window_.events.keyboard('b', 0, 0);
    window_.events.mouse(WINDOW_BUTTON_LEFT, WINDOW_BUTTON_DOWN, 100, 100);
    window_.events.motion(150, 120);
    window_.events.mouse(WINDOW_BUTTON_LEFT, WINDOW_BUTTON_UP, 200, 140);
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(c->canvas(), &a);
    EXPECT_EQ(a.stats.strokeCount, 1);

    // With Ctrl held, 'z' is looked up as Ctrl+Z, runs menuUndo, and removes the stroke, bringing
    // the count back to 0.
    window_.modifiers = WINDOW_MODIFIER_CTRL;
    window_.events.keyboard('z', 0, 0);
    gfxGetSketchAttributes(c->canvas(), &a);
    EXPECT_EQ(a.stats.strokeCount, 0);

    // Space held with Shift, from the keyboard callbacks.
    window_.modifiers = 0;
    // Space picks the canvas pan tool. Adding Shift turns it into canvas rotate, and releasing
    // both returns to the brush that was in use before.
    window_.events.keyboard(' ', 0, 0);
    EXPECT_EQ(c->tools().tool(), TOOL_PAN_CANVAS);
    window_.events.special(WINDOW_KEY_SHIFT, 0, 0);
    EXPECT_EQ(c->tools().tool(), TOOL_ROTATE_CANVAS);
    window_.events.specialUp(WINDOW_KEY_SHIFT, 0, 0);
    window_.events.keyboardUp(' ', 0, 0);
    EXPECT_EQ(c->tools().tool(), TOOL_BRUSH);
}

}  // namespace
