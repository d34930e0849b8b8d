// The Preferences and Global Pen Scale dialogs: the Qt dialogs on Qt's offscreen
// platform, and what their answers do to the program through the menu commands.
#include "ControllerFixture.h"
#include "Commands/CommandRegistry.h"
#include "Commands/KeyBindings.h"
#include "Menus/MenuCommands.h"
#include "Menus/MenuModel.h"
#include "PenScaleDialog.h"
#include "PreferencesDialog.h"
#include "State/AppStateFile.h"
#include "State/AppStateStore.h"
#include "State/Preferences.h"
#include "Tools/ToolController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// Creates the process's single QApplication the first time a dialog test needs one and reuses it
// afterwards; Qt widgets cannot be built without it, and the early return keeps a second one from
// being made.
void ensureApplication()
{
    if (QApplication::instance()) return;
    // argc and argv are static because QApplication keeps references to them for its whole life,
    // and locals would be gone once this function returns.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    // The application object is never deleted here, so it lives until the process ends and every
    // later test finds it through QApplication::instance().
    new QApplication(argc, argv);
}

// ---- the pen scale dialog ---------------------------------------------------------------

TEST(PenScaleDialog, TheTrackbarMapsTheScaleBothWays)
{
    struct Case { float scale; int position; };
    // Scales below 0.2 or above 5.0 clamp to the trackbar's ends, as 0.1 and 9.0 show; 1.0 lands
    // on 16 because the way back rounds down: (1.0 - 0.2) / 0.048 = 16.67 becomes 16.
    const Case cases[] = {{0.2f, 0}, {1.0f, 16}, {2.6f, 50}, {5.0f, 100}, {0.1f, 0}, {9.0f, 100}};
    for (const Case& c : cases) EXPECT_EQ(PenScaleDialog::trackbarPosition(c.scale), c.position) << c.scale;
    // Positions 0, 50 and 100 give 0.2, 2.6 and 5.0, so each step adds 0.048; position 16
    // therefore reads back as 0.2 + 16 * 0.048 = 0.968, not the 1.0 it came from.
    EXPECT_FLOAT_EQ(PenScaleDialog::scaleAt(0), 0.2f);
    EXPECT_FLOAT_EQ(PenScaleDialog::scaleAt(16), 0.968f);
    EXPECT_FLOAT_EQ(PenScaleDialog::scaleAt(50), 2.6f);
    EXPECT_FLOAT_EQ(PenScaleDialog::scaleAt(100), 5.0f);
}

TEST(PenScaleDialog, ATypedValueIsClampedShownWithTwoDecimalsAndAppliedAtOnce)
{
    ensureApplication();
    std::vector<float> applied;
    // The callback records every scale the dialog applies while it is open, so the test sees what
    // reached the program and in which order.
    PenScaleDialog dialog(1.0f, [&](float s) { applied.push_back(s); });
    // The start value shows with two decimals, and the trackbar sits where trackbarPosition puts
    // 1.0.
    EXPECT_EQ(dialog.valueBox()->text(), "1.00");
    EXPECT_EQ(dialog.trackbar()->value(), 16);
    EXPECT_EQ(dialog.windowTitle(), "Global Pen Scale");
    struct Case { const char* typed; const char* shown; int position; };
    // "7" clamps down to 5.00 and "0.05" up to 0.20, " 2.6 " is read with its spaces trimmed, and
    // "abc" leaves the box and trackbar on the previous 2.60.
    const Case cases[] = {{"7", "5.00", 100}, {"0.05", "0.20", 0}, {" 2.6 ", "2.60", 50}, {"abc", "2.60", 50}};
    for (const Case& c : cases) {
        dialog.valueBox()->setText(QString::fromUtf8(c.typed));
        // setText alone does not emit editingFinished, so the signal is raised by hand, as when
        // the user leaves the box.
        emit dialog.valueBox()->editingFinished();
        EXPECT_EQ(dialog.valueBox()->text(), c.shown) << c.typed;
        EXPECT_EQ(dialog.trackbar()->value(), c.position) << c.typed;
    }
    // Not a number applies nothing; the others applied their clamped values.
    EXPECT_EQ(applied, (std::vector<float>{5.0f, 0.2f, 2.6f}));
    // After the rejected "abc", scale() still holds the last value that was applied.
    EXPECT_FLOAT_EQ(dialog.scale(), 2.6f);
}

TEST(PenScaleDialog, TheTrackbarAndDefaultApplyAtOnce)
{
    ensureApplication();
    std::vector<float> applied;
    // Starting at 3.0 means both the trackbar move to 100 and the Default button are real changes,
    // so each must appear once in applied.
    PenScaleDialog dialog(3.0f, [&](float s) { applied.push_back(s); });
    // Setting the trackbar from code also emits its change signal, so the dialog applies 5.0 and
    // updates the box without any further event.
    dialog.trackbar()->setValue(100);
    EXPECT_EQ(dialog.valueBox()->text(), "5.00");
    dialog.defaultButton()->click();
    EXPECT_EQ(dialog.valueBox()->text(), "1.00");
    EXPECT_EQ(dialog.trackbar()->value(), 16);
    // Exactly two calls: one for the trackbar and one for Default, and none for the start value
    // given to the constructor.
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_FLOAT_EQ(applied[0], 5.0f);
    EXPECT_FLOAT_EQ(applied[1], 1.0f);
    // The buttons are "OK", "Cancel" and "Default"; Return in the box closes nothing.
    EXPECT_EQ(dialog.okButton()->text(), "OK");
    EXPECT_EQ(dialog.cancelButton()->text(), "Cancel");
    // An OK button that is not auto-default is not pressed by Return in the line edit, so
    // finishing a typed value does not close the dialog.
    EXPECT_FALSE(dialog.okButton()->autoDefault());
}

// ---- the preferences dialog -------------------------------------------------------------

TEST(PreferencesDialog, ItOpensOnTheCurrentChoicesAndDefaultsChecksTheStatedOnes)
{
    ensureApplication();
    // Each field is set away from its default, so the check after Defaults can tell that every
    // field was reset.
    PreferenceChoices current;
    current.cursor = 0;
    current.smoothing = 3;
    current.penScaleWithZoom = true;
    current.usageData = false;
    current.splash = false;
    current.touchInput = false;
    current.scaling = 2;
    PreferencesDialog dialog(current);
    // choices() reads the widgets back, so equality shows every field opened on the value it was
    // given.
    EXPECT_EQ(dialog.choices(), current);
    // choice(group, label) finds a button in a numbered group: in these cases cursor 0 shows as
    // "None" in group 0, and scaling 2 shows as "Use 2x" in group 6.
    EXPECT_TRUE(dialog.choice(0, "None")->isChecked());
    EXPECT_TRUE(dialog.choice(6, "Use 2x")->isChecked());
    // Defaults only sets the widgets; the values read back below are the dialog's stated defaults.
    dialog.defaultsButton()->click();
    const PreferenceChoices d = dialog.choices();
    EXPECT_EQ(d.cursor, 1);  // System
    EXPECT_EQ(d.smoothing, 0);
    EXPECT_FALSE(d.penScaleWithZoom);
    EXPECT_TRUE(d.usageData);
    EXPECT_TRUE(d.splash);
    EXPECT_TRUE(d.touchInput);
    EXPECT_EQ(d.scaling, 1);  // Auto
    // Clicking radio buttons moves the readings: "Crosshair" reads as cursor 2 and "Smoother" as
    // smoothing 2.
    dialog.choice(0, "Crosshair")->click();
    dialog.choice(1, "Smoother")->click();
    EXPECT_EQ(dialog.choices().cursor, 2);
    EXPECT_EQ(dialog.choices().smoothing, 2);
    // A mode the group does not list shows as "System".
    current.cursor = 7;
    // A second dialog is built because how a value is shown can only be seen at opening, and the
    // first dialog has been clicked since.
    PreferencesDialog other(current);
    EXPECT_TRUE(other.choice(0, "System")->isChecked());
    EXPECT_EQ(dialog.okButton()->text(), "OK");
    EXPECT_EQ(dialog.cancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog.defaultsButton()->text(), "Defaults");
}

// ---- through the menu commands ------------------------------------------------------------

class PreferencesCommands : public ControllerTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first; create() needs the GL context current, and setController
        // needs controller_, which create() fills.
        ControllerTest::SetUp();
        ASSERT_TRUE(glTestContextMakeCurrent());
        create();
        setMenuCommands(&commands_);
        commands_.setController(controller_.get());
        // The hook counts interface rebuilds, so a test can tell whether a preferences change
        // asked for one.
        commands_.interfaceScalingChanged = [this] { ++scalingChanges_; };
        // Registration puts the menu command names, such as "menuPreferences", into registry_, so
        // a script line reaches the same commands as dispatch.
        commands_.registerCommands(registry_);
    }
    void TearDown() override
    {
        // The pointer passed to setMenuCommands in SetUp is cleared before the fixture, and
        // commands_ with it, goes away.
        setMenuCommands(nullptr);
        ControllerTest::TearDown();
    }
    DocumentController& c() { return *controller_; }
    // commands_ works on the fixture's window_, which records each dialog it is asked to show and
    // answers from the queued answer lists.
    MenuCommands commands_{window_};
    CommandRegistry registry_;
    int scalingChanges_ = 0;
};

TEST_F(PreferencesCommands, OkAppliesTheChoicesAndCancelChangesNothing)
{
    // An empty optional is a cancelled dialog: the dialog is recorded as shown, but nothing is
    // applied.
    window_.preferencesAnswers.push_back([](const PreferenceChoices&) { return std::nullopt; });
    commands_.dispatch(MENU_PREFERENCES);
    ASSERT_EQ(window_.preferencesShown.size(), 1u);
    // A fresh controller opens the dialog on the pen cursor mode and scaling 1, and
    // currentPreferences reads back exactly what the dialog was shown.
    EXPECT_EQ(window_.preferencesShown[0].cursor, appstate::CURSOR_MODE_PEN);
    EXPECT_EQ(window_.preferencesShown[0].scaling, 1);
    EXPECT_EQ(currentPreferences(c()), window_.preferencesShown[0]);

    // The second answer changes every field, so each check below follows one field from the dialog
    // into the controller's window, interface or tool state.
    window_.preferencesAnswers.push_back([](PreferenceChoices p) {
        p.cursor = appstate::CURSOR_MODE_CROSSHAIR;
        p.smoothing = 2;
        p.penScaleWithZoom = true;
        p.usageData = false;
        p.splash = false;
        p.touchInput = false;
        p.scaling = 0;
        return std::optional<PreferenceChoices>(p);
    });
    commands_.dispatch(MENU_PREFERENCES);
    // Choosing a visible cursor mode also turns showCursor on.
    EXPECT_TRUE(c().windowState().showCursor);
    EXPECT_EQ(c().windowState().cursorMode, appstate::CURSOR_MODE_CROSSHAIR);
    EXPECT_EQ(c().tools().cursor(), CursorKind::Crosshair);
    EXPECT_EQ(c().interfaceState().smoothingPreference, 2);
    EXPECT_TRUE(c().tools().penScalesWithZoom());
    EXPECT_FALSE(c().interfaceState().analyticsEnabled);
    EXPECT_FALSE(c().interfaceState().showSplash);
    EXPECT_FALSE(c().interfaceState().touchInputEnabled);
    EXPECT_EQ(c().interfaceState().interfaceScaling, 0);
    // Scaling went from 1 to 0, so the rebuild hook ran once.
    EXPECT_EQ(scalingChanges_, 1);
    // The same scaling again does not rebuild the interface.
    window_.preferencesAnswers.push_back([](const PreferenceChoices& p) { return std::optional<PreferenceChoices>(p); });
    commands_.dispatch(MENU_PREFERENCES);
    EXPECT_EQ(scalingChanges_, 1);
    // The command name reaches the same dialog.
    registry_.runLine("menuPreferences");
    // Four dialogs were shown: the cancelled one, the changed one, the unchanged one and the one
    // reached through runLine.
    EXPECT_EQ(window_.preferencesShown.size(), 4u);
}

// "None" hides the cursor and keeps the mode, also through the state file.
TEST_F(PreferencesCommands, NoneSavedAndReadBackKeepsThePreviousCursorMode)
{
    // The mode is set to crosshair first, so the test can see that None keeps it rather than
    // overwriting it.
    c().windowState().cursorMode = appstate::CURSOR_MODE_CROSSHAIR;
    PreferenceChoices none = currentPreferences(c());
    none.cursor = appstate::CURSOR_MODE_NONE;
    // Applying None only hides the cursor; cursorMode keeps the crosshair underneath.
    applyPreferences(c(), none);
    EXPECT_FALSE(c().windowState().showCursor);
    EXPECT_EQ(c().windowState().cursorMode, appstate::CURSOR_MODE_CROSSHAIR);

    AppStateStore saved;
    saved.capture(c(), window_);
    // The captured state is encoded to bytes and decoded into a second store, as a save of the
    // state file and a later start would do.
    const std::vector<uint8_t> bytes = appstate::encode(saved.state(), 0x20101);
    AppStateStore read;
    // The decode must report complete, or the checks below would be reading a partly filled state.
    ASSERT_TRUE(appstate::decode(bytes.data(), bytes.size(), &read.state()).complete);
    // The controller is put in the opposite state, shown and pen, so only applyToProgram can bring
    // back the hidden crosshair.
    c().windowState().showCursor = true;
    c().windowState().cursorMode = appstate::CURSOR_MODE_PEN;
    read.applyToProgram(c());
    EXPECT_FALSE(c().windowState().showCursor);
    EXPECT_EQ(c().windowState().cursorMode, appstate::CURSOR_MODE_CROSSHAIR);
    // currentPreferences reports None while the cursor is hidden, even though cursorMode holds the
    // crosshair.
    EXPECT_EQ(currentPreferences(c()).cursor, appstate::CURSOR_MODE_NONE);
}

TEST_F(PreferencesCommands, TheGlobalPenScaleAppliesEveryChangeAndCancelPutsTheFirstBack)
{
    // Marking the document clean makes isClean below show whether the scale command changed it.
    c().markClean();
    // Cancel after a change: the scale goes back.
    window_.penScaleAnswers.push_back([this](float start, const std::function<void(float)>& apply) {
        EXPECT_FLOAT_EQ(start, 1.0f);
        apply(2.6f);
        EXPECT_FLOAT_EQ(c().tools().globalPenScale(), 2.6f);
        EXPECT_TRUE(c().interfaceState().penChanged);
        return std::optional<float>();
    });
    registry_.runLine("menuGlobalPenScale");
    // Cancel puts back the scale the dialog opened with, even though 2.6 had already been applied.
    EXPECT_FLOAT_EQ(c().tools().globalPenScale(), 1.0f);
    // OK keeps the last value, and the document is changed.
    c().markClean();
    // OK returns the last applied value, which the scale keeps.
    window_.penScaleAnswers.push_back([](float, const std::function<void(float)>& apply) {
        apply(5.0f);
        return std::optional<float>(5.0f);
    });
    registry_.runLine("menuGlobalPenScale");
    EXPECT_FLOAT_EQ(c().tools().globalPenScale(), 5.0f);
    EXPECT_FALSE(c().isClean());
    // Opened and cancelled without a change: nothing changes.
    c().markClean();
    // No answer is queued for this third opening; the checks below show it is still recorded as
    // shown and left the document clean.
    registry_.runLine("menuGlobalPenScale");
    EXPECT_EQ(window_.penScaleShown.size(), 3u);
    EXPECT_TRUE(c().isClean());
}

}  // namespace
