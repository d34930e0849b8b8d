#include "ControllerFixture.h"
#include "Commands/CommandRegistry.h"
#include "Commands/KeyBindings.h"
#include "CrashHandler.h"
#include "App/ProductInfo.h"
#include "App/Shell.h"
#include "Document/DocumentFiles.h"
#include "GUI/GUIPanel.h"
#include "GUI/HUD.h"
#include "Paths.h"
#include "State/AppStateFile.h"
#include "Tools/ToolController.h"

#include <cstdio>
#include <sstream>

namespace {

// The state file between two runs of the shell on the scripted window layer.
class AppStateStoreTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(glTestContextMakeCurrent());
    }
    void TearDown() override
    {
        crash::uninstall();
        delete theController();
        setTheController(nullptr);
        ControllerTest::TearDown();
    }
    static void startUp(Shell& shell)
    {
        static char* argv[] = {program_, nullptr};
        shell.startUp(1, argv);
    }
    // Closes with nothing to save: the shell writes the state file and exits.
    static void quit(Shell& shell)
    {
        theController()->markClean();
        EXPECT_THROW(shell.closeRequested(), ScriptedExit);
    }
    static appstate::AppState onDisk()
    {
        appstate::AppState state;
        EXPECT_TRUE(appstate::readFile(ProductInfo::instance().stateFilePath(), &state).complete);
        return state;
    }
    // The line of the bindings script that runs `command`.
    static std::string bindingLineOf(const std::string& script, const std::string& command)
    {
        std::istringstream lines(script);
        std::string line;
        while (std::getline(lines, line))
            if (line.find(" " + command) != std::string::npos) return line;
        return "";
    }
    static inline char program_[] = VELLUMIN_RESOURCES "/../../vellumin";
};

TEST_F(AppStateStoreTest, WhatTheUserChangedIsThereAtTheNextStart)
{
    std::string bindLine;
    int32_t panelX = 0;
    int32_t panelY = 0;
    {
        Shell first{window_};
        startUp(first);
        DocumentController& c = *theController();
        c.windowState().showCursor = false;
        c.windowState().cursorMode = appstate::CURSOR_MODE_CROSSHAIR;
        c.interfaceState().smoothingPreference = 2;
        c.interfaceState().showSplash = false;
        c.tools().setPenScaleWithZoom(true);
        c.files().addRecentFile(root_ + "/older.art");
        c.files().addRecentFile(root_ + "/newer.art");
        commandRegistry().runScript("bind Ctrl+Alt+J echo state-file-binding\r\n");
        bindLine = bindingLineOf(keyBindings().bindingsScript(), "echo state-file-binding");
        ASSERT_FALSE(bindLine.empty());
        GUIPanel* brush = HUD::instance().panel(GUI_PANEL_BRUSH);
        ASSERT_NE(brush, nullptr);
        brush->moveTo(123, 77);
        brush->getPosition(&panelX, &panelY);
        window_.placed = WindowRect{30, 40, 900, 700};
        window_.maximised = false;
        quit(first);
    }
    const appstate::AppState written = onDisk();
    EXPECT_EQ(bindingLineOf(written.bindingsScript, "echo state-file-binding"), bindLine);

    window_.placed = WindowRect{};
    window_.maximised = true;
    Shell second{window_};
    startUp(second);
    DocumentController& c = *theController();
    EXPECT_EQ(window_.placed.left, 30);
    EXPECT_EQ(window_.placed.top, 40);
    EXPECT_EQ(window_.placed.width, 900);
    EXPECT_EQ(window_.placed.height, 700);
    EXPECT_FALSE(window_.maximised);
    EXPECT_FALSE(c.windowState().showCursor);
    EXPECT_EQ(c.windowState().cursorMode, appstate::CURSOR_MODE_CROSSHAIR);
    EXPECT_EQ(c.interfaceState().smoothingPreference, 2);
    EXPECT_FALSE(c.interfaceState().showSplash);
    EXPECT_TRUE(c.tools().penScalesWithZoom());
    ASSERT_EQ(c.files().recentFileCount(), 2);
    EXPECT_EQ(c.files().recentFiles()[0], root_ + "/newer.art");
    EXPECT_EQ(c.files().recentFiles()[1], root_ + "/older.art");
    int32_t x = 0;
    int32_t y = 0;
    HUD::instance().panel(GUI_PANEL_BRUSH)->getPosition(&x, &y);
    EXPECT_EQ(x, panelX);
    EXPECT_EQ(y, panelY);
    EXPECT_EQ(bindingLineOf(second.stateStore().state().bindingsScript, "echo state-file-binding"), bindLine);
}

// Written shortly after a change, never more than once a second.
TEST_F(AppStateStoreTest, AChangeIsWrittenWithinASecondAndWritesAreOneSecondApart)
{
    Shell shell{window_};
    startUp(shell);
    DocumentController& c = *theController();
    window_.seconds = 100.0;
    shell.stateTick();
    EXPECT_EQ(onDisk().smoothing, 0);
    c.interfaceState().smoothingPreference = 3;
    window_.seconds = 100.5;
    shell.stateTick();
    EXPECT_EQ(onDisk().smoothing, 0);  // too soon after the last write
    window_.seconds = 101.0;
    shell.stateTick();
    EXPECT_EQ(onDisk().smoothing, 3);
    // Nothing changed: nothing is written, and the next change goes at once.
    const std::string path = ProductInfo::instance().stateFilePath();
    std::remove(path.c_str());
    window_.seconds = 105.0;
    shell.stateTick();
    EXPECT_FALSE(paths::isRegularFile(path));
    c.interfaceState().smoothingPreference = 1;
    window_.seconds = 105.25;
    shell.stateTick();
    EXPECT_EQ(onDisk().smoothing, 1);
}

// A state file that crashed a start (the ".crash" marker beside it) is not read.
TEST_F(AppStateStoreTest, AFileMarkedAsCrashingIsSkipped)
{
    for (bool marked : {false, true}) {
        appstate::AppState state;
        state.cursorMode = appstate::CURSOR_MODE_CROSSHAIR;
        const std::string path = ProductInfo::instance().stateFilePath();
        ASSERT_TRUE(appstate::writeFile(path, state, appstate::versionCodeOf("2.1.0.1")));
        if (marked) {
            std::FILE* marker = std::fopen((path + ".crash").c_str(), "wb");
            ASSERT_NE(marker, nullptr);
            std::fclose(marker);
        }
        Shell shell{window_};
        startUp(shell);
        EXPECT_EQ(theController()->windowState().cursorMode,
                  marked ? appstate::CURSOR_MODE_PEN : appstate::CURSOR_MODE_CROSSHAIR) << marked;
        quit(shell);
        EXPECT_FALSE(paths::isRegularFile(path + ".crash"));  // the clean shutdown removes it
    }
}

TEST(InterfaceScaling, ThePreferenceDecidesTheLargeInterface)
{
    struct Case { int32_t scaling; bool automatic; bool large; };
    const Case cases[] = {{0, false, false}, {0, true, false}, {1, false, false}, {1, true, true},
                          {2, false, true}, {2, true, true}};
    for (const Case& c : cases) EXPECT_EQ(Shell::largeInterfaceFor(c.scaling, c.automatic), c.large) << c.scaling;
}

}  // namespace
