// The menu commands on a real controller and canvas (scripted window layer, Mesa GL):
// the dispatch switch, the command table, window opacity, the interface and panel
// switches with their check marks, restore defaults, the boxes, the help pages, the
// developer shortcuts, the pop-up, and the shell's special-key road to all of them.
#include "Menus/MenuCommands.h"
#include "Commands/CommandRegistry.h"
#include "ControllerFixture.h"
#include "CrashHandler.h"
#include "Commands/KeyBindings.h"
#include "Canvas/LayerOperations.h"
#include "Menus/MenuModel.h"
#include "Canvas/Selection.h"
#include "App/Shell.h"
#include "GUI/HUD.h"
#include "Tools/ToolCommands.h"
#include "WindowKeys.h"

#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The client size and viewport of the test window. The flip test's centre is (400, 300).
constexpr int32_t WIDTH = 800;
constexpr int32_t HEIGHT = 600;

// Stroke count alone, without the layer packing used in the container tests.
int32_t strokeCount(GfxSketch* sketch)
{
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(sketch, &a);
    return a.stats.strokeCount;
}

int32_t layerCount(GfxSketch* sketch)
{
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_LAYER_COUNT;
    gfxGetSketchAttributes(sketch, &a);
    return a.layerCount;
}

class MenuCommandsTest : public ControllerTest {
protected:
    // The controller is made on a current GL context and sized before the viewport is set. The
    // commands are made global, given the controller, and counted on exit instead of leaving. Then
    // the bar is built, the full command table and default keys are registered, and check marks
    // are set last.
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(glTestContextMakeCurrent());
        DocumentController& c = create();
        c.windowState().clientWidth = WIDTH;
        c.windowState().clientHeight = HEIGHT;
        gfxSetViewport(c.canvas(), 0, 0, WIDTH, HEIGHT);
        setMenuCommands(&commands_);
        commands_.setController(&c);
        // Counts exit requests, so menuExit can be seen without ending the test process.
        commands_.requestExit = [this] { ++exitRequests_; };
        commands_.buildMenuBar();
        // The whole command table, as start-up registers it.
        registerToolCommands(registry_);
        registerLayerAndPinCommands(registry_);
        registerSelectionCommands(registry_);  // selection and image import, as the shell does
        commands_.registerCommands(registry_);
        addDefaultBindings(bindings_);
        commands_.updateCheckMarks();
        // Special keys go straight to dispatch with the key as the menu identifier; the shell
        // tests below rely on that path.
        window_.events.special = [this](int32_t key, int32_t, int32_t) { commands_.dispatch(key); };
    }
    void TearDown() override
    {
        // The global pointer is cleared before the controller goes away.
        setMenuCommands(nullptr);
        ControllerTest::TearDown();
    }

    DocumentController& controller() { return *controller_; }
    MenuModel& menus() { return controller_->windowState().menuBar; }
    // When the item is missing, a failure is recorded and a static empty item is returned, so
    // chained field reads stay defined.
    const MenuItem& item(int32_t id)
    {
        const MenuItem* found = menus().find(id);
        EXPECT_NE(found, nullptr) << "no item " << id;
        static const MenuItem none;
        return found ? *found : none;
    }
    // What the window shows of an item: the bar handed to the window layer.
    const MenuItem* shown(int32_t id)
    {
        // Searches the copy of the bar held by the window layer, going down into submenus.
        // Checking it next to item() shows that a change reached the window and not only the
        // model.
        std::function<const MenuItem*(const std::vector<MenuItem>&)> find = [&](const std::vector<MenuItem>& items)
            -> const MenuItem* {
            for (const MenuItem& entry : items) {
                if (entry.isSubmenu()) {
                    if (const MenuItem* inner = find(entry.submenu)) return inner;
                } else if (entry.id == id) {
                    return &entry;
                }
            }
            return nullptr;
        };
        return find(window_.menuBar);
    }
    void press(const char* combination)
    {
        // The combination must be bound; its binding then runs as a key press would.
        const KeyBinding* binding = bindings_.findByCombination(combination);
        ASSERT_NE(binding, nullptr) << combination;
        bindings_.runBinding(binding->combo);
    }

    MenuCommands commands_{window_};
    CommandRegistry registry_;
    // Declared after registry_, so the registry already exists when bindings_ is built with it.
    KeyBindings bindings_{registry_};
    int exitRequests_ = 0;
};

// ---- window opacity ------------------------------------------------------------------

TEST_F(MenuCommandsTest, CtrlWTwiceReturnsToOpaqueWithTheStepsGreyedAgain)
{
    // The first Ctrl+W switches opacity on at the kept value 0.5 and enables both step items.
    press("Ctrl+W");
    EXPECT_TRUE(window_.windowOpacityEnabled);
    EXPECT_FLOAT_EQ(window_.windowOpacity, 0.5f);
    EXPECT_EQ(item(MENU_TOGGLE_OPACITY).caption, "Deactivate Window Opacity\tCtrl+W");
    EXPECT_TRUE(item(MENU_INCREASE_OPACITY).enabled);
    EXPECT_TRUE(item(MENU_DECREASE_OPACITY).enabled);
    ASSERT_NE(shown(MENU_INCREASE_OPACITY), nullptr);
    EXPECT_TRUE(shown(MENU_INCREASE_OPACITY)->enabled);  // the window got the change too

    // The second Ctrl+W switches it off: the window goes back to 1.0, and the step items are
    // greyed both in the model and in the window's bar.
    press("Ctrl+W");
    EXPECT_FALSE(window_.windowOpacityEnabled);
    EXPECT_FLOAT_EQ(window_.windowOpacity, 1.0f);
    EXPECT_EQ(item(MENU_TOGGLE_OPACITY).caption, "Activate Window Opacity\tCtrl+W");
    EXPECT_FALSE(item(MENU_INCREASE_OPACITY).enabled);
    EXPECT_FALSE(item(MENU_DECREASE_OPACITY).enabled);
    EXPECT_FALSE(shown(MENU_DECREASE_OPACITY)->enabled);
    // The value is kept for the next time it is switched on.
    EXPECT_FLOAT_EQ(controller().windowState().opacity, 0.5f);
}

TEST_F(MenuCommandsTest, OpacityStepsStopAtTheirLimitsAndWaitForTheSwitch)
{
    struct Case {
        const char* name;
        bool switchOn;
        const char* key;
        int presses;
        float opacity;   // the value kept
        float shownOnWindow;
    } cases[] = {
        {"decrease stops at 0.4", true, ",", 5, 0.4f, 0.4f},
        {"increase stops at 1.0", true, ".", 14, 1.0f, 1.0f},
        {"one step up", true, ".", 1, 0.55f, 0.55f},
        {"decrease while off", false, ",", 3, 0.5f, 1.0f},
        {"increase while off", false, ".", 3, 0.5f, 1.0f},
    };
    // Steps are 0.05. From 0.5, five decreases reach 0.4 after two and stay there; fourteen
    // increases reach 1.0 after ten; one increase gives 0.55. With the switch off, the keys change
    // neither the kept value nor the window's 1.0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from 0.5 with the switch off, then switches on if the case needs it.
        controller().windowState().opacity = 0.5f;
        if (controller().windowState().opacityEnabled) press("Ctrl+W");
        if (c.switchOn) press("Ctrl+W");
        std::vector<float> panel;
        // Set after switching, so the switch's own report is not counted.
        commands_.windowOpacity()->showOnPanel = [&](float value) { panel.push_back(value); };
        for (int i = 0; i < c.presses; ++i) press(c.key);
        EXPECT_FLOAT_EQ(controller().windowState().opacity, c.opacity);
        EXPECT_FLOAT_EQ(window_.windowOpacity, c.shownOnWindow);
        EXPECT_EQ(window_.windowOpacityEnabled, c.switchOn);
        // The panel hears of every step taken, and of nothing while the switch is off.
        EXPECT_EQ(panel.size(), c.switchOn ? static_cast<size_t>(c.presses) : 0u);
        if (!panel.empty()) { EXPECT_FLOAT_EQ(panel.back(), c.opacity); }
        // The lambda captures this case's vector, so it is removed before that vector goes away.
        commands_.windowOpacity()->showOnPanel = nullptr;
    }
}

TEST_F(MenuCommandsTest, ThePanelSwitchesOpacityOnWithItsValue)
{
    std::vector<float> panel;
    commands_.windowOpacity()->showOnPanel = [&](float value) { panel.push_back(value); };
    // The panel's value turns the switch on and updates the caption and items just as Ctrl+W does.
    commands_.windowOpacity()->switchOnWith(0.7f);
    EXPECT_TRUE(window_.windowOpacityEnabled);
    EXPECT_FLOAT_EQ(window_.windowOpacity, 0.7f);
    EXPECT_EQ(item(MENU_TOGGLE_OPACITY).caption, CAPTION_DEACTIVATE_OPACITY);
    EXPECT_TRUE(item(MENU_DECREASE_OPACITY).enabled);
    // 0.2 is raised to the lowest step, 0.4.
    commands_.windowOpacity()->switchOnWith(0.2f);  // below the slider's range
    EXPECT_FLOAT_EQ(window_.windowOpacity, 0.4f);
    press("Ctrl+W");
    // The panel hears each value, ending with 1.0 when Ctrl+W switches opacity off.
    EXPECT_EQ(panel, (std::vector<float>{0.7f, 0.4f, 1.0f}));
}

// ---- interface and panels --------------------------------------------------------------

TEST_F(MenuCommandsTest, TabTogglesTheInterfaceAndItsCaption)
{
    // Redraw requests before the press, to see that hiding asks for one.
    int redraws = window_.redisplayRequests;
    press("Tab");
    EXPECT_FALSE(commands_.panels().interfaceShown());
    EXPECT_EQ(item(MENU_TOGGLE_INTERFACE).caption, "Show Interface\tTab");
    EXPECT_GT(window_.redisplayRequests, redraws);
    press("Tab");
    EXPECT_TRUE(commands_.panels().interfaceShown());
    EXPECT_EQ(item(MENU_TOGGLE_INTERFACE).caption, "Hide Interface\tTab");
    EXPECT_EQ(shown(MENU_TOGGLE_INTERFACE)->caption, "Hide Interface\tTab");
}

TEST_F(MenuCommandsTest, EveryPanelItemIsCheckedWhilePanelIsShown)
{
    // Each panel item with its panel; all start shown and checked.
    const std::pair<int32_t, InterfacePanel> items[] = {
        {MENU_COLOUR_PANEL, InterfacePanel::Colour},      {MENU_BRUSH_PANEL, InterfacePanel::Brush},
        {MENU_TOOLBAR, InterfacePanel::Toolbar},     {MENU_OPACITY_TOOL, InterfacePanel::OpacityTool},
        {MENU_UNDO_REDO_TOOL, InterfacePanel::UndoRedoTool},
    };
    for (const auto& [id, panel] : items) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(item(id).checked) << "checked at start";
        // Each dispatch flips both the panel and its check mark.
        commands_.dispatch(id);
        EXPECT_FALSE(commands_.panels().panelShown(panel));
        EXPECT_FALSE(item(id).checked);
        commands_.dispatch(id);
        EXPECT_TRUE(commands_.panels().panelShown(panel));
        EXPECT_TRUE(item(id).checked);
    }
    // The shape tool and layers panel have identifiers but no item in this bar.
    commands_.dispatch(MENU_LAYERS_PANEL);
    // After their dispatch, these two panels read as hidden.
    EXPECT_FALSE(commands_.panels().panelShown(InterfacePanel::Layers));
    commands_.dispatch(MENU_SHAPE_TOOL);
    EXPECT_FALSE(commands_.panels().panelShown(InterfacePanel::ShapeTool));
}

TEST_F(MenuCommandsTest, HidingTheToolbarGreysItsWindowOpacityAndUndoRedoItems)
{
    // Hiding the toolbar greys the window opacity and undo/redo items, and the window's bar shows
    // the same.
    commands_.dispatch(MENU_TOOLBAR);
    EXPECT_FALSE(item(MENU_TOOLBAR).checked);
    EXPECT_FALSE(item(MENU_OPACITY_TOOL).enabled);
    EXPECT_FALSE(item(MENU_UNDO_REDO_TOOL).enabled);
    EXPECT_TRUE(item(MENU_COLOUR_PANEL).enabled);  // other panels are not the toolbar's
    EXPECT_FALSE(shown(MENU_OPACITY_TOOL)->enabled);
    commands_.dispatch(MENU_TOOLBAR);
    EXPECT_TRUE(item(MENU_OPACITY_TOOL).enabled);
    EXPECT_TRUE(item(MENU_UNDO_REDO_TOOL).enabled);
}

TEST_F(MenuCommandsTest, ResetLayoutBringsThePanelsBackAndRechecksThem)
{
    commands_.dispatch(MENU_COLOUR_PANEL);
    commands_.dispatch(MENU_TOOLBAR);
    // Reset Layout shows the panels again, rechecks their items, re-enables the toolbar's items
    // and lays the panels out.
    commands_.dispatch(MENU_RESET_LAYOUT);
    EXPECT_TRUE(item(MENU_COLOUR_PANEL).checked);
    EXPECT_TRUE(item(MENU_TOOLBAR).checked);
    EXPECT_TRUE(item(MENU_OPACITY_TOOL).enabled);
    EXPECT_TRUE(commands_.panels().laidOut());
}

TEST_F(MenuCommandsTest, RestoreLayoutAlsoShowsAHiddenInterface)
{
    press("Tab");
    // Restore Layout brings the hidden interface back. Reset Layout, run after hiding it again,
    // leaves it hidden.
    commands_.dispatch(MENU_RESTORE_LAYOUT);
    EXPECT_TRUE(commands_.panels().interfaceShown());
    EXPECT_EQ(item(MENU_TOGGLE_INTERFACE).caption, CAPTION_HIDE_INTERFACE);
    press("Tab");
    commands_.dispatch(MENU_RESET_LAYOUT);  // Reset Layout leaves the interface as it is
    EXPECT_FALSE(commands_.panels().interfaceShown());
}

TEST_F(MenuCommandsTest, ToolbarSideGoesToTheInterfaceAndLaysItOutOnceLaidOut)
{
    // A recording panel set, attached for this test only and detached at its end.
    InterfacePanelRecord panels;
    commands_.setInterfacePanels(&panels);
    registry_.runLine("menuToolbarRight");
    EXPECT_TRUE(controller().interfaceState().toolbarOnRight);
    // Choosing a side before any layout only records it in the interface state.
    EXPECT_EQ(panels.layoutCount(), 0);  // never laid out: nothing to move yet
    panels.layOut();
    registry_.runLine("menuToolbarLeft");
    EXPECT_FALSE(controller().interfaceState().toolbarOnRight);
    // Two layouts: the test's own layOut, and the one the side change makes now that the panels
    // have been laid out.
    EXPECT_EQ(panels.layoutCount(), 2);
    commands_.setInterfacePanels(nullptr);
}

// ---- restore defaults --------------------------------------------------------------------

TEST_F(MenuCommandsTest, RestoreDefaultsCallsEveryListenerTwiceInRegistrationOrder)
{
    std::vector<std::string> calls;
    for (const char* name : {"colour", "brush", "layers"}) {
        // Three listeners in order, each logging its name, the kind and the phase.
        commands_.addDefaultsListener([&calls, name](int32_t kind, DefaultsPhase phase) {
            calls.push_back(std::string(name) + " " + std::to_string(kind) +
                            (phase == DefaultsPhase::Restore ? " restore" : " after"));
        });
    }
    // Each command with the kind the listeners receive: pens 0, paper 2, both layouts 3,
    // everything 4.
    const std::pair<int32_t, int32_t> commands[] = {{MENU_RESTORE_PENS, 0}, {MENU_RESTORE_PAPER, 2}, {MENU_RESTORE_LAYOUT, 3}, {MENU_RESTORE_ALL, 4}, {MENU_RESET_LAYOUT, 3}};
    for (const auto& [id, kind] : commands) {
        SCOPED_TRACE(id);
        calls.clear();
        commands_.dispatch(id);
        const std::string k = std::to_string(kind);
        // Every listener hears Restore in registration order, and only then does every listener
        // hear After, six calls in all.
        EXPECT_EQ(calls, (std::vector<std::string>{"colour " + k + " restore", "brush " + k + " restore",
                                                   "layers " + k + " restore", "colour " + k + " after",
                                                   "brush " + k + " after", "layers " + k + " after"}));
    }
}

TEST_F(MenuCommandsTest, RestoreAllResetsTheControllersSettings)
{
    // Another eraser in use at another width, pen scaling on, another tool, a shown
    // marquee, another paper colour, the cursor hidden.
    BrushPresetLibrary::instance().setWidth(0x0301, 7);
    controller().tools().selectPreset(0x0301);  // group 1, index 3: an eraser
    controller().tools().setPenScaleWithZoom(true);
    controller().tools().setTool(TOOL_PAN_CANVAS, false);
    controller().tools().state().marquee.shown = true;
    GfxSketchAttributes changed;
    changed.flags = GFX_SKETCH_PAPER_COLOUR;
    changed.paperColour[0] = 10;
    gfxSetSketchAttributes(controller().canvas(), &changed);
    controller().windowState().showCursor = false;
    controller().windowState().cursorMode = 15;
    commands_.dispatch(MENU_TOOLBAR);  // toolbar hidden
    // Marked clean, so the changed state after Restore All comes from the restore itself.
    controller().markClean();

    commands_.dispatch(MENU_RESTORE_ALL);

    GfxSketchAttributes now;
    now.flags = GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_PEN_OPACITY | GFX_SKETCH_ERASE_MODE | GFX_SKETCH_PAPER_COLOUR |
                GFX_SKETCH_LAYER_COUNT;
    gfxGetSketchAttributes(controller().canvas(), &now);
    // The default pen preset (514) in use, the default eraser (771) waiting.
    EXPECT_EQ(controller().tools().state().penPresetId, DEFAULT_PEN_PRESET_ID);
    EXPECT_EQ(controller().tools().state().eraserPresetId, DEFAULT_ERASER_PRESET_ID);
    const BrushPresetLibrary& presets = BrushPresetLibrary::instance();
    EXPECT_FLOAT_EQ(presets.find(DEFAULT_ERASER_PRESET_ID)->width, 12);  // docked eraser 3
    EXPECT_FLOAT_EQ(now.penWidth, presets.find(DEFAULT_PEN_PRESET_ID)->width);
    EXPECT_FLOAT_EQ(now.penWidth, 40);  // docked brush 2
    EXPECT_FLOAT_EQ(now.penOpacity, 0.2f);
    EXPECT_EQ(now.eraseMode, 0);
    EXPECT_FALSE(controller().tools().penScalesWithZoom());
    EXPECT_EQ(controller().tools().tool(), TOOL_BRUSH);
    EXPECT_FALSE(controller().tools().state().marquee.shown);
    EXPECT_EQ(now.paperColour[0], 255);
    EXPECT_EQ(now.layerCount, 1);  // the drawing is not a setting
    EXPECT_TRUE(controller().windowState().showCursor);
    EXPECT_EQ(controller().windowState().cursorMode, 1);
    EXPECT_EQ(window_.cursor, CursorKind::Arrow);
    EXPECT_TRUE(commands_.panels().panelShown(InterfacePanel::Toolbar));
    EXPECT_TRUE(item(MENU_TOOLBAR).checked);
    // Restore All leaves the document changed, unlike restoring pens or paper in the next test.
    EXPECT_FALSE(controller().isClean());
}

TEST_F(MenuCommandsTest, RestoringPensOrPaperLeavesTheControllersSettings)
{
    controller().windowState().cursorMode = 15;
    commands_.dispatch(MENU_TOOLBAR);
    // Both restores leave cursor mode 15, the hidden toolbar and the clean state alone.
    for (int32_t id : {MENU_RESTORE_PENS, MENU_RESTORE_PAPER}) commands_.dispatch(id);
    EXPECT_EQ(controller().windowState().cursorMode, 15);
    EXPECT_FALSE(commands_.panels().panelShown(InterfacePanel::Toolbar));
    EXPECT_TRUE(controller().isClean());
}

// ---- dispatch and the command table ---------------------------------------------------

TEST_F(MenuCommandsTest, AnIdentifierWithoutAnActionDoesNothing)
{
    commands_.dispatch(MENU_CLEAR_CANVAS);  // something on the canvas history to compare
    // The bar, its update count and the clean state are taken after the clear, as the reference
    // the unknown ids are compared against.
    const MenuBar bar = window_.menuBar;
    const int updates = window_.menuBarUpdates;
    const bool clean = controller().isClean();
    // Identifiers inside and beyond the menu range, and -1, none of them with an action.
    for (int32_t id : {10000, 10003, 10007, 10009, 10010, 10018, 10025, 10047, 10058, 10062, 10066, 10099, 20000, -1}) {
        SCOPED_TRACE(id);
        commands_.dispatch(id);
    }
    // Nothing reaches the window: no bar update, message, dialog, page or file dialog, and no exit
    // request.
    EXPECT_EQ(window_.menuBarUpdates, updates);
    EXPECT_EQ(window_.menuBar.size(), bar.size());
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_TRUE(window_.imageDialogs.empty());
    EXPECT_TRUE(window_.webAddresses.empty());
    EXPECT_TRUE(window_.fileDialogs.empty());
    EXPECT_EQ(controller().isClean(), clean);
    EXPECT_EQ(exitRequests_, 0);
}

TEST_F(MenuCommandsTest, EveryMenuCommandOfTheTableIsRegistered)
{
    const char* names[] = {
        "menuNewDocument", "menuOpenDocument", "menuOpenRecent1", "menuOpenRecent2", "menuOpenRecent3",
        "menuOpenRecent4", "menuOpenRecent5", "menuSaveDocument", "menuSaveDocumentAs", "menuImportImage",
        "menuExport", "menuExit", "menuUndo", "menuRedo", "menuClearCanvas", "menuResetCanvasTransform",
        "menuDisplayCanvasInfo", "menuCenterAndScale", "menuFlipCanvasHorizontally", "menuFlipCanvasVertically",
        "menuDeselectSelection", "menuCutSelection", "menuCopySelection", "menuPasteSelection",
        "menuTransformSelection", "menuPreferences", "menuRestorePens", "menuRestorePaper", "menuRestoreLayout",
        "menuRestoreAll", "menuNewLayer", "menuDeleteLayer", "menuFlipLayerHorizontally", "menuFlipLayerVertically",
        "menuMoveLayerUp", "menuMoveLayerDown", "menuMergeLayerDown", "menuToggleOpacity", "menuIncreaseOpacity",
        "menuDecreaseOpacity", "menuToggleToolPanel", "menuToolbarLeft", "menuToolbarRight", "menuGUIReset",
        "menuGUIColour", "menuGUIBrushes", "menuGUINavigation", "menuGUIShape", "menuGUIOpacity", "menuGUIUndoRedo",
        "menuGUILayers", "menuAboutSketch", "menuHelpTips", "menuHelpHelp", "menuHelpSupport", "menuHelpSamples",
        "menuGUIColourSwatches", "menuGUIFrameGuides", "menuHelpSystemInfo", "menuHelpWhatsNew"};
    for (const char* name : names) {
        const CommandEntry* entry = registry_.findCommand(name);
        ASSERT_NE(entry, nullptr) << name;
        // Every table name must be registered, and none of them carries a description.
        EXPECT_TRUE(entry->description.empty()) << name;
    }
    // Key only: the binding exists, nothing handles it.
    EXPECT_EQ(registry_.findCommand("playbackDrawing"), nullptr);
    EXPECT_NE(bindings_.findByCommand("playbackDrawing"), nullptr);
    // The inert commands run without effect.
    const int updates = window_.menuBarUpdates;
    // A four-line script, one inert command per line.
    registry_.runScript("menuGUIColourSwatches\nmenuGUIFrameGuides\nmenuHelpSystemInfo\nmenuHelpWhatsNew\n");
    EXPECT_EQ(window_.menuBarUpdates, updates);
}

TEST_F(MenuCommandsTest, TheCommandsRunTheirIdentifiers)
{
    struct Case {
        const char* command;
        std::function<bool()> happened;
    } cases[] = {
        {"menuHelpTips", [&] { return window_.imageDialogs.size() == 1 && window_.imageDialogs[0].picture == "hotkeys/win/free"; }},
        {"menuAboutSketch", [&] { return window_.imageDialogs.size() == 2 && window_.imageDialogs[1].picture == "about/free"; }},
        {"menuHelpSupport", [&] { return window_.webAddresses.size() == 1; }},
        {"menuDisplayCanvasInfo", [&] { return window_.messages.size() == 1; }},
        {"menuExit", [&] { return exitRequests_ == 1; }},
        {"menuGUIReset", [&] { return commands_.panels().laidOut(); }},
    };
    // The cases run in order against one window, so the dialog counts add up: the tips page is the
    // first image dialog and the about box the second.
    for (const Case& c : cases) {
        registry_.runLine(c.command);
        EXPECT_TRUE(c.happened()) << c.command;
    }
}

TEST_F(MenuCommandsTest, DispatchClosesAnOpenOverlayFirstAndStillRunsTheCommand)
{
    InterfaceState& interface = controller().interfaceState();
    // Overlay 1 is open before the command.
    interface.overlayOpen[1] = true;
    bool overlayOpenWhenRestoring = true;
    // This listener notes whether the overlay was still open during the Restore phase.
    commands_.addDefaultsListener([&](int32_t, DefaultsPhase phase) {
        if (phase == DefaultsPhase::Restore) overlayOpenWhenRestoring = interface.overlayOpen[1];
    });
    window_.cursorHistory.clear();
    // Dispatch first closes the overlay and sets its dismiss flag, then runs the command, and the
    // tool's cursor is set again.
    commands_.dispatch(MENU_RESTORE_PENS);
    EXPECT_FALSE(interface.overlayOpen[1]);
    EXPECT_TRUE(interface.dismissOverlay[1]);
    EXPECT_FALSE(overlayOpenWhenRestoring);       // closed before the command ran
    EXPECT_FALSE(window_.cursorHistory.empty());  // the tool's cursor came back
}

TEST_F(MenuCommandsTest, TheEditMenusFlipsMirrorTheViewAboutTheWindowCentre)
{
    struct Case {
        int32_t id;
        float xScale, yScale;
    } cases[] = {{MENU_FLIP_CANVAS_HORIZONTALLY, -1, 1}, {MENU_FLIP_CANVAS_VERTICALLY, 1, -1}};
    // A horizontal flip negates the x scale and a vertical flip the y scale.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Cleaned before each flip, so the changed state checked below belongs to the flip.
        controller().markClean();
        commands_.dispatch(c.id);
        float matrix[16], scale = 0;
        gfxGetView(controller().canvas(), matrix, &scale);
        EXPECT_NEAR(matrix[0], c.xScale, 1e-5);
        EXPECT_NEAR(matrix[5], c.yScale, 1e-5);
        // The window centre stays where it is.
        const float cx = WIDTH / 2.0f, cy = HEIGHT / 2.0f;
        // For the centre to stay put under the horizontal flip, -1 * 400 + matrix[12] must equal
        // 400, so the x translation is 800. The vertical flip gives 600 in the same way.
        EXPECT_NEAR(matrix[0] * cx + matrix[12], cx, 1e-3);
        EXPECT_NEAR(matrix[5] * cy + matrix[13], cy, 1e-3);
        EXPECT_FALSE(controller().isClean());
        commands_.dispatch(c.id);  // twice: as it was
        gfxGetView(controller().canvas(), matrix, &scale);
        EXPECT_NEAR(matrix[0], 1, 1e-5);
        EXPECT_NEAR(matrix[5], 1, 1e-5);
    }
}

TEST_F(MenuCommandsTest, TheEmptyRecentEntriesOpenNothing)
{
    // The five recent entries, with no files recorded, open nothing and ask nothing, and the
    // document stays clean.
    for (int32_t id = MENU_OPEN_RECENT_1; id <= MENU_OPEN_RECENT_1 + 4; ++id) commands_.dispatch(id);
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_TRUE(window_.fileDialogs.empty());
    EXPECT_TRUE(controller().isClean());
}

TEST_F(MenuCommandsTest, NewDocumentTitlesTheWindowUntitled)
{
    window_.windowTitle.clear();
    press("Ctrl+N");
    // Ctrl+N sets the window title to the application name followed by " - Untitled".
    EXPECT_EQ(window_.windowTitle, "Vellumin-Free - Untitled");
}

// ---- boxes, pages and dialogs ------------------------------------------------------------

TEST_F(MenuCommandsTest, HelpItemsOpenTheirPagesInTheBrowser)
{
    // The guide page is the address set here. Support and samples use fixed addresses, in the
    // order dispatched.
    commands_.setUserGuideAddress("https://example.test/guide.pdf");
    for (int32_t id : {MENU_HELP, MENU_SUPPORT, MENU_SAMPLES}) commands_.dispatch(id);
    EXPECT_EQ(window_.webAddresses,
              (std::vector<std::string>{"https://example.test/guide.pdf", SUPPORT_ADDRESS, SAMPLES_ADDRESS}));
}

TEST_F(MenuCommandsTest, TheShortcutSheetAndAboutBoxAreImageDialogsFollowedByAFrame)
{
    // Both shortcut items open the same picture. Each of the three dialogs is followed by one
    // frame drawn at once, and the cursor goes back to the tool's.
    for (int32_t id : {MENU_SHORTCUT_KEYS, MENU_SHORTCUT_LIST, MENU_ABOUT}) commands_.dispatch(id);
    ASSERT_EQ(window_.imageDialogs.size(), 3u);
    EXPECT_EQ(window_.imageDialogs[0].title, "Shortcut Keys");
    EXPECT_EQ(window_.imageDialogs[0].picture, "hotkeys/win/free");
    EXPECT_EQ(window_.imageDialogs[1].picture, "hotkeys/win/free");
    EXPECT_EQ(window_.imageDialogs[2].title, "About Vellumin");
    EXPECT_EQ(window_.imageDialogs[2].picture, "about/free");
    EXPECT_EQ(window_.framesDrawnNow, 3);
    EXPECT_EQ(window_.cursor, controller().tools().cursor());
}

TEST_F(MenuCommandsTest, CanvasInfoCountsTheStrokes)
{
    commands_.developerShortcut(6);  // 200 lines
    commands_.dispatch(MENU_CANVAS_INFO);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].caption, "Canvas Info");
    EXPECT_FALSE(window_.messages[0].yesNo);
    EXPECT_EQ(window_.messages[0].icon, MessageIcon::NoIcon);
    const std::string text = window_.messages[0].text;
    // rfind with position 0 tests that the text starts with the prefix. The count of 200 comes
    // from the shortcut above.
    EXPECT_EQ(text.rfind("Canvas Data:\n\nNumber of strokes in canvas = 200 \nCanvas system memory in use = ", 0), 0u)
        << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(MenuCommandsTest, ClearCanvasEmptiesEveryLayerInOneUndoableStep)
{
    // Shortcut 7 adds the third geometry test's shapes.
    commands_.developerShortcut(7);
    ASSERT_EQ(strokeCount(controller().canvas()), GEOMETRY_TEST_3_SHAPES);
    controller().markClean();
    commands_.dispatch(MENU_CLEAR_CANVAS);
    EXPECT_EQ(strokeCount(controller().canvas()), 0);
    EXPECT_FALSE(controller().isClean());
    // One undo brings every stroke back, so the clear was a single step.
    gfxUndo(controller().canvas());
    EXPECT_EQ(strokeCount(controller().canvas()), GEOMETRY_TEST_3_SHAPES);
}

// ---- developer shortcuts -----------------------------------------------------------------

TEST_F(MenuCommandsTest, ImageImportShortcutAsksForAnImageAndCancelChangesNothing)
{
    // The scripted answer cancels the dialog.
    window_.fileAnswers = {""};
    // The shortcut reports it was handled even though the import is cancelled. The canvas keeps
    // one layer, stays clean, and the tool's cursor returns.
    EXPECT_TRUE(commands_.developerShortcut(8));
    ASSERT_EQ(window_.fileDialogs.size(), 1u);
    EXPECT_EQ(window_.fileDialogs[0].request.title, "Open Image");
    EXPECT_FALSE(window_.fileDialogs[0].save);
    EXPECT_EQ(layerCount(controller().canvas()), 1);
    EXPECT_TRUE(controller().isClean());
    EXPECT_EQ(window_.cursor, controller().tools().cursor());
}

TEST_F(MenuCommandsTest, GeometryTestsAddTheirElementsInsideTheWindow)
{
    GfxSketch* sketch = controller().canvas();
    // Shortcuts 5, 6 and 7 each add their own count, all on the one layer.
    EXPECT_TRUE(commands_.developerShortcut(5));
    EXPECT_EQ(strokeCount(sketch), GEOMETRY_TEST_1_STROKES);
    EXPECT_TRUE(commands_.developerShortcut(6));
    EXPECT_EQ(strokeCount(sketch), GEOMETRY_TEST_1_STROKES + GEOMETRY_TEST_2_LINES);
    EXPECT_TRUE(commands_.developerShortcut(7));
    EXPECT_EQ(strokeCount(sketch), GEOMETRY_TEST_1_STROKES + GEOMETRY_TEST_2_LINES + GEOMETRY_TEST_3_SHAPES);
    EXPECT_FALSE(controller().isClean());
    EXPECT_EQ(layerCount(sketch), 1);
    // Each element is one undoable step.
    controller().history().undo();
    EXPECT_EQ(strokeCount(sketch), GEOMETRY_TEST_1_STROKES + GEOMETRY_TEST_2_LINES + GEOMETRY_TEST_3_SHAPES - 1);
    // Everything added lies inside the window.
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(sketch, &a);
    // The bounds must reach past the window's middle (bounds[2] above 400) and stop within 40 of
    // its right edge (bounds[0] + bounds[2] below 840).
    EXPECT_GT(a.stats.bounds[2], WIDTH / 2);
    EXPECT_LT(a.stats.bounds[0] + a.stats.bounds[2], WIDTH + 40);
}

TEST_F(MenuCommandsTest, DeveloperInformationReportsTheBuildAndTheCanvas)
{
    commands_.developerShortcut(6);
    // Shortcut 4 shows the build line, the GL version, the 200 strokes from shortcut 6, the canvas
    // bounding box, and the list of shortcuts from Shift+F1 to Shift+F8.
    EXPECT_TRUE(commands_.developerShortcut(4));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].caption, "Developer Information");
    const std::string& text = window_.messages[0].text;
    EXPECT_EQ(text.rfind("Canvas Data:\n\nBuild number = 05.22.2014.001 \nOpenGL version number = ", 0), 0u) << text;
    EXPECT_NE(text.find("\nNumber of strokes in canvas = 200 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCanvas bounding box = ("), std::string::npos);
    EXPECT_NE(text.find(" \n\n\nDeveloper shortcuts:\nShift+F1"), std::string::npos);
    EXPECT_NE(text.find("Shift+F8"), std::string::npos);
}

TEST_F(MenuCommandsTest, OnlyF4ToF9AreTheMenusDeveloperShortcuts)
{
    // F1 to F3 are the undo flow's (the controller's special keys).
    for (int32_t key : {0, 1, 2, 3, 10, 100, static_cast<int32_t>(MENU_TOGGLE_INTERFACE)})
        EXPECT_FALSE(commands_.developerShortcut(key)) << key;
    // None of these keys shows a message or draws anything.
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_EQ(strokeCount(controller().canvas()), 0);
    // Shift+F9 crashes on purpose (in a child here, so the test goes on).
    const pid_t child = fork();
    // In the child the SIGSEGV handler is reset to the default, so the crash kills it with that
    // signal. Reaching _exit(0) instead would fail the WIFSIGNALED check.
    if (child == 0) {
        signal(SIGSEGV, SIG_DFL);
        commands_.developerShortcut(WINDOW_KEY_F9);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

// ---- the pop-up ------------------------------------------------------------------------

TEST_F(MenuCommandsTest, RightClickPopUpHoldsTheFourMenusAndDeliversTheChoice)
{
    // The scripted choice is what the window returns from the pop-up.
    window_.popupChoices = {MENU_TOGGLE_INTERFACE};
    commands_.showContextMenu(120, 340);
    ASSERT_EQ(window_.popupMenus.size(), 1u);
    const auto& popup = window_.popupMenus[0];
    EXPECT_EQ(popup.x, 120);
    EXPECT_EQ(popup.y, 340);
    ASSERT_EQ(popup.menus.size(), 4u);
    EXPECT_EQ(popup.menus[0].caption, "&File");
    EXPECT_EQ(popup.menus[3].caption, "&Help");
    // The same submenus, so the recent files and the check marks are there too.
    EXPECT_EQ(popup.menus[2].submenu.size(), window_.menuBar[2].submenu.size());
    // The chosen identifier was dispatched, so the interface is now hidden.
    EXPECT_FALSE(commands_.panels().interfaceShown());
}

// ---- through the shell -------------------------------------------------------------------

class ShellMenus : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(glTestContextMakeCurrent());
        // The program path, under the resources folder given at build time, is the only argument.
        static char* argv[] = {program_, nullptr};
        shell_.startUp(1, argv);
    }
    void TearDown() override
    {
        // The crash handler is removed, and the global controller is freed here with its pointer
        // cleared, so the next test starts without one.
        crash::uninstall();
        delete theController();
        setTheController(nullptr);
        ControllerTest::TearDown();
    }
    Shell shell_{window_};
    static inline char program_[] = VELLUMIN_RESOURCES "/../../vellumin";
};

TEST_F(ShellMenus, StartUpShowsTheBarWithItsCheckMarksAndRegistersTheCommands)
{
    // Start-up builds a four-menu bar with check marks, makes the shell's commands the global
    // ones, and registers the menu commands, the bind command and the default keys.
    ASSERT_EQ(window_.menuBar.size(), 4u);
    EXPECT_EQ(window_.menuBar[1].caption, "&Edit");
    const MenuItem* colour = theController()->windowState().menuBar.find(MENU_COLOUR_PANEL);
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->checked);
    EXPECT_EQ(menuCommands(), &shell_.menuCommands());
    EXPECT_NE(commandRegistry().findCommand("menuToggleOpacity"), nullptr);
    EXPECT_NE(commandRegistry().findCommand("bind"), nullptr);
    EXPECT_NE(keyBindings().findByCombination("Ctrl+W"), nullptr);
}

TEST_F(ShellMenus, PanelToggleCommandsShowAndHideThePanelsWithTheirCheckMarks)
{
    const struct {
        const char* command;
        InterfacePanel panel;
        int32_t item;
    } cases[] = {{"color.toggle", InterfacePanel::Colour, MENU_COLOUR_PANEL},
                 {"brush.toggle", InterfacePanel::Brush, MENU_BRUSH_PANEL},
                 {"layer.toggle", InterfacePanel::Layers, 0},  // no menu item of its own
                 {"undoredo.toggle", InterfacePanel::UndoRedoTool, MENU_UNDO_REDO_TOOL}};
    InterfacePanels& panels = shell_.menuCommands().panels();
    MenuModel& menus = theController()->windowState().menuBar;
    for (const auto& c : cases) {
        // "layer.toggle" has no item, so only its panel is checked for it.
        const MenuItem* item = c.item ? menus.find(c.item) : nullptr;
        ASSERT_TRUE(c.item == 0 || item) << c.command;
        ASSERT_TRUE(panels.panelShown(c.panel)) << c.command;
        // Each toggle command hides its panel and unchecks its item; the second run restores both.
        commandRegistry().runLine(c.command);
        EXPECT_FALSE(panels.panelShown(c.panel)) << c.command;
        if (item) {
            EXPECT_FALSE(item->checked) << c.command;
        }
        commandRegistry().runLine(c.command);
        EXPECT_TRUE(panels.panelShown(c.panel)) << c.command;
        if (item) {
            EXPECT_TRUE(item->checked) << c.command;
        }
    }
    // The panels the menus switch are the interface's own.
    EXPECT_EQ(&panels, static_cast<InterfacePanels*>(&HUD::instance()));
}

TEST_F(ShellMenus, SpecialKeysCarryMenuCommandsAndShiftedFunctionKeys)
{
    // A menu identifier arriving as a special key hides the interface.
    window_.events.special(MENU_TOGGLE_INTERFACE, 0, 0);
    EXPECT_EQ(theController()->windowState().menuBar.find(MENU_TOGGLE_INTERFACE)->caption, CAPTION_SHOW_INTERFACE);
    window_.events.special(5, 10, 10);  // F5 without Shift: not a developer shortcut
    EXPECT_EQ(strokeCount(theController()->canvas()), 0);
    // With Shift held, function keys reach the shortcuts: 6 draws the second geometry test, 1
    // undoes everything and 2 redoes it.
    window_.modifiers = WINDOW_MODIFIER_SHIFT;
    window_.events.special(6, 10, 10);
    EXPECT_EQ(strokeCount(theController()->canvas()), GEOMETRY_TEST_2_LINES);
    window_.events.special(1, 10, 10);  // Shift+F1: undo everything, by the undo flow
    EXPECT_EQ(strokeCount(theController()->canvas()), 0);
    EXPECT_EQ(layerCount(theController()->canvas()), 1);
    window_.events.special(2, 10, 10);  // Shift+F2: redo everything
    EXPECT_EQ(strokeCount(theController()->canvas()), GEOMETRY_TEST_2_LINES);
    // Shift is released again.
    window_.modifiers = 0;
}

TEST_F(ShellMenus, TheRightButtonOpensThePopUpUnlessItClosesAnOverlay)
{
    theController()->interfaceState().overlayOpen[0] = true;
    // Button 2 with state 0 is the press and state 1 the release, as the calls below show. With an
    // overlay open, the press only closes it.
    window_.events.mouse(2, 0, 30, 40);
    EXPECT_TRUE(window_.popupMenus.empty());
    window_.events.mouse(2, 1, 30, 40);
    // The next press opens the pop-up at the pointer. The release after it opens nothing, and no
    // stroke is drawn.
    window_.events.mouse(2, 0, 30, 40);
    ASSERT_EQ(window_.popupMenus.size(), 1u);
    EXPECT_EQ(window_.popupMenus[0].x, 30);
    EXPECT_EQ(window_.popupMenus[0].y, 40);
    window_.events.mouse(2, 1, 30, 40);  // the release opens nothing
    EXPECT_EQ(window_.popupMenus.size(), 1u);
    EXPECT_EQ(strokeCount(theController()->canvas()), 0);
}

}  // namespace
