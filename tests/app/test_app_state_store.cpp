/*
 * Tests the state store through Shell. A first Shell starts on the scripted window, the test
 * changes settings through the controller, the libraries and the window, then quit closes it and
 * the state file is written. A second Shell started on the same window must bring those values
 * back from the file alone. Other tests write files directly to cover a truncated file and the
 * crash marker, and step window_.seconds between stateTick calls to check when writes happen. The
 * brush preset and swatch libraries live for the whole process, so TearDown restores them and
 * deletes the global controller.
 */
#include "ControllerFixture.h"
#include "Commands/CommandRegistry.h"
#include "Commands/KeyBindings.h"
#include "CrashHandler.h"
#include "App/ProductInfo.h"
#include "App/Shell.h"
#include "Document/DocumentFiles.h"
#include "GUI/BrushPresetLibrary.h"
#include "GUI/GUIPanel.h"
#include "GUI/SwatchLibrary.h"
#include "Gfx.h"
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
        // The test stops here unless the test GL context can be made current.
        ASSERT_TRUE(glTestContextMakeCurrent());
    }
    void TearDown() override
    {
        // The libraries are the process's: the next tests start from the factory.
        BrushPresetLibrary::instance().restoreFactory();
        SwatchLibrary::instance().reset();
        // The crash handler is uninstalled and the controller left in theController() is deleted
        // and cleared, so the next Shell starts with none.
        crash::uninstall();
        delete theController();
        setTheController(nullptr);
        ControllerTest::TearDown();
    }
    static void startUp(Shell& shell)
    {
        // argv holds the program path and a null end, with argc 1. It is static so the array
        // outlives this call.
        static char* argv[] = {program_, nullptr};
        shell.startUp(1, argv);
    }
    // Closes with nothing to save: the shell writes the state file and exits.
    static void quit(Shell& shell)
    {
        // Once the document is marked clean, closeRequested is expected to end by throwing
        // ScriptedExit; any other ending fails the test.
        theController()->markClean();
        EXPECT_THROW(shell.closeRequested(), ScriptedExit);
    }
    static appstate::AppState onDisk()
    {
        appstate::AppState state;
        // onDisk adds a failure unless the file at the store's path reads completely.
        EXPECT_TRUE(appstate::readFile(ProductInfo::instance().stateFilePath(), &state).complete);
        return state;
    }
    // The line of the bindings script that runs `command`.
    static std::string bindingLineOf(const std::string& script, const std::string& command)
    {
        std::istringstream lines(script);
        std::string line;
        // The first line holding a space followed by the command wins; e.g. " echo
        // state-file-binding" finds the Ctrl+Alt+J line. An empty string means no line matched.
        while (std::getline(lines, line))
            if (line.find(" " + command) != std::string::npos) return line;
        return "";
    }
    // The array is non-const char because argv needs char pointers.
    static inline char program_[] = VELLUMIN_RESOURCES "/../../vellumin";
};

TEST_F(AppStateStoreTest, WhatTheUserChangedIsThereAtTheNextStart)
{
    std::string bindLine;
    int32_t panelX = 0;
    int32_t panelY = 0;
    {
        // The first Shell lives only in this block, so it is destroyed before the second one
        // starts.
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
        // The line is taken from the binding table's own script, so the later checks compare
        // whatever form that script gives it, not the command text sent in.
        bindLine = bindingLineOf(keyBindings().bindingsScript(), "echo state-file-binding");
        ASSERT_FALSE(bindLine.empty());
        GUIPanel* brush = HUD::instance().panel(GUI_PANEL_BRUSH);
        ASSERT_NE(brush, nullptr);
        brush->moveTo(123, 77);
        // The position is read back after the move, and that position, not (123, 77), is what the
        // second start must restore.
        brush->getPosition(&panelX, &panelY);
        // The placement is set on the scripted window just before closing, so it is what the state
        // file records.
        window_.placed = WindowRect{30, 40, 900, 700};
        window_.maximised = false;
        quit(first);
    }
    const appstate::AppState written = onDisk();
    EXPECT_EQ(bindingLineOf(written.bindingsScript, "echo state-file-binding"), bindLine);

    // The window is emptied and marked maximised, so the placement and the unmaximised state
    // checked below can only come from the file.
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
    // The file added last comes first, and that order must survive the round trip.
    EXPECT_EQ(c.files().recentFiles()[0], root_ + "/newer.art");
    EXPECT_EQ(c.files().recentFiles()[1], root_ + "/older.art");
    int32_t x = 0;
    int32_t y = 0;
    HUD::instance().panel(GUI_PANEL_BRUSH)->getPosition(&x, &y);
    EXPECT_EQ(x, panelX);
    EXPECT_EQ(y, panelY);
    EXPECT_EQ(bindingLineOf(second.stateStore().state().bindingsScript, "echo state-file-binding"), bindLine);
}

// Every preset's seven fields, the pen and eraser chosen, the palettes, the colour and the paper.
TEST_F(AppStateStoreTest, PresetsSwatchesAndTheColourComeBack)
{
    const int32_t pen = presetId(PRESET_GROUP_BRUSHES, 1);
    const int32_t eraser = presetId(PRESET_GROUP_ERASERS, 0);
    // The seven values follow the field order checked after the restart, from penType to
    // opacitySensitivity.
    const BrushPreset changed{2, 0.375f, 3.25f, 17.5f, 0.625f, 0.4375f, 0.8125f};
    {
        Shell first{window_};
        startUp(first);
        DocumentController& c = *theController();
        BrushPresetLibrary& library = BrushPresetLibrary::instance();
        ASSERT_NE(library.find(pen), nullptr);
        ASSERT_NE(library.find(eraser), nullptr);
        // Only the current entry for brush 1 changes, and the factory table stays as it was.
        library.current[PRESET_GROUP_BRUSHES][1] = changed;
        c.tools().applyPreset(eraser);
        // Both presets are applied, so the tool state holds the pen and eraser ids that get saved.
        c.tools().applyPreset(pen);
        SwatchLibrary& swatches = SwatchLibrary::instance();
        swatches.setSlot(0, 4, GUIColor4{10, 20, 30, 255});
        // The new palette is at index 1, and palette 0 is chosen again afterwards, so the saved
        // current palette is 0, not the newest.
        ASSERT_TRUE(swatches.addPalette("Second"));
        swatches.setSlot(1, 17, GUIColor4{200, 100, 50, 255});
        swatches.setCurrentPalette(0);
        GfxSketchAttributes colour;
        // Only the pen colour flag is set, so only its red, green and blue values are written.
        colour.flags = GFX_SKETCH_PEN_COLOUR;
        colour.penColour[0] = 12;
        colour.penColour[1] = 34;
        colour.penColour[2] = 56;
        gfxSetSketchAttributes(c.canvas(), &colour);
        c.papers().selectPaper(3);
        c.papers().setPaperStrength(0.25f);
        c.papers().setPaperColour(240, 230, 200);
        quit(first);
    }
    // Poison what the process keeps, so only the file can bring the values back.
    BrushPresetLibrary::instance().current[PRESET_GROUP_BRUSHES][1] = BrushPreset{};
    SwatchLibrary::instance().reset();

    Shell second{window_};
    startUp(second);
    DocumentController& c = *theController();
    const BrushPreset* restored = BrushPresetLibrary::instance().find(pen);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->penType, changed.penType);
    EXPECT_EQ(restored->noise, changed.noise);
    EXPECT_EQ(restored->minimumWidth, changed.minimumWidth);
    EXPECT_EQ(restored->width, changed.width);
    EXPECT_EQ(restored->widthSensitivity, changed.widthSensitivity);
    EXPECT_EQ(restored->opacity, changed.opacity);
    EXPECT_EQ(restored->opacitySensitivity, changed.opacitySensitivity);
    EXPECT_EQ(c.tools().state().penPresetId, pen);
    EXPECT_EQ(c.tools().state().eraserPresetId, eraser);
    const SwatchLibrary& swatches = SwatchLibrary::instance();
    ASSERT_EQ(swatches.palettes.size(), 2u);
    EXPECT_EQ(swatches.palettes[1]->name, "Second");
    EXPECT_EQ(swatches.palettes[0]->slots[4], (GUIColor4{10, 20, 30, 255}));
    EXPECT_EQ(swatches.palettes[1]->slots[17], (GUIColor4{200, 100, 50, 255}));
    // Slot 5 was never set and must stay empty after the reload.
    EXPECT_FALSE(swatches.palettes[0]->filled(5));
    EXPECT_EQ(swatches.current, 0);
    GfxSketchAttributes colour;
    colour.flags = GFX_SKETCH_PEN_COLOUR;
    gfxGetSketchAttributes(c.canvas(), &colour);
    EXPECT_EQ(colour.penColour[0], 12);
    EXPECT_EQ(colour.penColour[1], 34);
    EXPECT_EQ(colour.penColour[2], 56);
    GfxSketchAttributes paper;
    paper.flags = GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TEXTURE_STRENGTH;
    gfxGetSketchAttributes(c.canvas(), &paper);
    EXPECT_EQ(c.papers().selected(), 3);
    EXPECT_FLOAT_EQ(paper.paperTextureStrength, 0.25f);
    EXPECT_EQ(paper.paperColour[0], 240);
    EXPECT_EQ(paper.paperColour[1], 230);
    EXPECT_EQ(paper.paperColour[2], 200);
    EXPECT_TRUE(c.isClean());  // the saved paper is no change to the new document
}

// A file that fails to read gives the factory presets and the default pen.
TEST_F(AppStateStoreTest, AFailedReadGivesTheFactoryPresets)
{
    const int32_t pen = presetId(PRESET_GROUP_BRUSHES, 1);
    appstate::AppState state;
    state.penPresetId = pen;
    // The value 99 is the preset's width, so reading it back would show a width of 99 instead of
    // the factory one.
    state.presets = {appstate::StoredPreset{pen, 2, 0, 1, 99, 1, 1, 1, ""}};
    std::vector<uint8_t> bytes = appstate::encode(state, appstate::versionCodeOf("2.1.0.1"));
    // Dropping the last three bytes leaves the final section incomplete, so the whole read fails.
    bytes.resize(bytes.size() - 3);  // cut inside the last section
    const std::string path = ProductInfo::instance().stateFilePath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // The factory value is copied before start-up, so the check does not depend on what start-up
    // does to the library.
    const BrushPreset factory = BrushPresetLibrary::instance().factory[PRESET_GROUP_BRUSHES][1];
    Shell shell{window_};
    startUp(shell);
    EXPECT_FALSE(shell.stateStore().outcome().complete);
    EXPECT_EQ(BrushPresetLibrary::instance().find(pen)->width, factory.width);
    // The pen id saved in the cut file is not used, and the default pen is chosen instead.
    EXPECT_EQ(theController()->tools().state().penPresetId, DEFAULT_PEN_PRESET_ID);
}

// Written shortly after a change, never more than once a second.
TEST_F(AppStateStoreTest, AChangeIsWrittenWithinASecondAndWritesAreOneSecondApart)
{
    Shell shell{window_};
    startUp(shell);
    DocumentController& c = *theController();
    window_.seconds = 100.0;
    // The first tick at 100.0 writes the file, since onDisk needs a complete read and smoothing is
    // still 0.
    shell.stateTick();
    EXPECT_EQ(onDisk().smoothing, 0);
    c.interfaceState().smoothingPreference = 3;
    window_.seconds = 100.5;
    // The change at 100.5 is half a second after the write at 100.0, so nothing is written yet.
    shell.stateTick();
    EXPECT_EQ(onDisk().smoothing, 0);  // too soon after the last write
    window_.seconds = 101.0;
    // At 101.0 a full second has passed, so the pending change is written.
    shell.stateTick();
    EXPECT_EQ(onDisk().smoothing, 3);
    // Nothing changed: nothing is written, and the next change goes at once.
    const std::string path = ProductInfo::instance().stateFilePath();
    // With the file removed, a tick that wrote anything would bring the file back.
    std::remove(path.c_str());
    window_.seconds = 105.0;
    shell.stateTick();
    EXPECT_FALSE(paths::isRegularFile(path));
    c.interfaceState().smoothingPreference = 1;
    window_.seconds = 105.25;
    // The last write was at 101.0, more than a second before 105.25, so this change is written on
    // this tick.
    shell.stateTick();
    EXPECT_EQ(onDisk().smoothing, 1);
}

// A state file that crashed a start (the ".crash" marker beside it) is not read.
TEST_F(AppStateStoreTest, AFileMarkedAsCrashingIsSkipped)
{
    // The unmarked pass comes first. Each pass writes a fresh file with the crosshair cursor
    // before starting a shell.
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
        // With the marker present, the file is skipped and the cursor mode is CURSOR_MODE_PEN
        // rather than the saved crosshair.
        EXPECT_EQ(theController()->windowState().cursorMode,
                  marked ? appstate::CURSOR_MODE_PEN : appstate::CURSOR_MODE_CROSSHAIR) << marked;
        quit(shell);
        // Both passes end with no marker, including the pass that created one.
        EXPECT_FALSE(paths::isRegularFile(path + ".crash"));  // the clean shutdown removes it
    }
}

TEST(InterfaceScaling, ThePreferenceDecidesTheLargeInterface)
{
    struct Case { int32_t scaling; bool automatic; bool large; };
    // Scaling 0 is never large and scaling 2 is always large. Scaling 1 is large only when
    // automatic is true.
    const Case cases[] = {{0, false, false}, {0, true, false}, {1, false, false}, {1, true, true},
                          {2, false, true}, {2, true, true}};
    for (const Case& c : cases) EXPECT_EQ(Shell::largeInterfaceFor(c.scaling, c.automatic), c.large) << c.scaling;
}

}  // namespace
