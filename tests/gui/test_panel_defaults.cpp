// Restore defaults reaches every panel through the one listener the HUD registers:
// pens, paper, layout and all, as the Edit menu's items run them.
#include "Canvas/Papers.h"
#include "Canvas/Pins.h"
#include "GUI/GUIBrushPanel.h"
#include "GUI/GUIColorPanel.h"
#include "GUI/GUILayersPanel.h"
#include "GUI/GUINavigationPanel.h"
#include "Menus/MenuCommands.h"
#include "PanelTestSupport.h"

namespace {

// Fixture that wires the menus and the HUD's defaults listener so restore items run as they would
// in the shell.
class PanelDefaults : public PanelTest {
protected:
    void TearDown() override
    {
        // Cleared before the fixture's menus_ member is destroyed, so no registered pointer
        // outlives it.
        setMenuCommands(nullptr);
        PanelTest::TearDown();
    }
    // The menus as the shell wires them.
    MenuCommands& menus()
    {
        // Built once per test on first use. listenForDefaults ties the HUD to these menus, so
        // restore items reach the panels.
        if (!menus_) {
            menus_ = std::make_unique<MenuCommands>(window_);
            setMenuCommands(menus_.get());
            menus_->setController(&c());
            menus_->setInterfacePanels(&hud());
            menus_->buildMenuBar();
            hud().listenForDefaults(*menus_);
        }
        return *menus_;
    }
    // Every panel away from its defaults.
    void changeEverything()
    {
        // Each line moves one thing off its default: colour, swatches, pen width 90, panel modes,
        // the pins page and map, paper 5 and its panel, the undo and redo group, the shape pop-up
        // and the colour panel's place.
        GUIColorPanelController::instance().setMode(GUI_DOCK_RICH);
        GUIColorPanelController::instance().setSwatchesShown(true);
        GUIColorPanelController::instance().chooseColor({200, 10, 10, 255});
        GUIBrushPanelController::instance().setWidth(90, DEFAULT_PEN_PRESET_ID);
        GUIBrushPanelController::instance().setMode(GUI_DOCK_RICH);
        GUILayersPanelController::instance().setMode(GUI_DOCK_RICH);
        GUILayersPanelController::instance().showPage(true);
        c().pins().createPin();
        c().pins().list().mapShown = true;
        c().papers().selectPaper(5);
        GUILayersPanelController::instance().togglePaperPanel();
        GUINavigationPanel& nav = *GUINavigationController::instance().navigation();
        nav.setGroupShown(NavigationGroup::UndoRedo, false);
        nav.toggleShapePopup();
        GUIPanel* colour = hud().panel(GUI_PANEL_COLOR);
        colour->moveTo(300, 200);
    }
    std::unique_ptr<MenuCommands> menus_;
};

TEST_F(PanelDefaults, RestoreAllReachesEveryPanel)
{
    startWithHud();
    changeEverything();
    // Restore all runs, and every change made above is then checked as undone.
    menus().dispatch(MENU_RESTORE_ALL);

    GUIColorPanelController& colour = GUIColorPanelController::instance();
    EXPECT_EQ(colour.mode(), GUI_DOCK_MINI);
    EXPECT_FALSE(colour.swatchesShown());
    EXPECT_EQ(colour.color(), (GUIColor4{0, 0, 0, 255})) << "the engine's default pen colour";
    EXPECT_EQ(GUIBrushPanelController::instance().mode(), GUI_DOCK_MINI);
    // Pen width 40 is checked in both the preset library and the engine's sketch attributes.
    EXPECT_FLOAT_EQ(BrushPresetLibrary::instance().find(DEFAULT_PEN_PRESET_ID)->width, 40);
    GfxSketchAttributes pen = attributes(GFX_SKETCH_PEN_WIDTH);
    EXPECT_FLOAT_EQ(pen.penWidth, 40);
    GUILayersPanelController& layers = GUILayersPanelController::instance();
    EXPECT_EQ(layers.mode(), GUI_DOCK_MINI);
    EXPECT_FALSE(layers.pinsPage());
    EXPECT_FALSE(c().pins().list().mapShown);
    EXPECT_FALSE(layers.rich.paper->visible);
    EXPECT_EQ(c().papers().selected(), 0);
    EXPECT_EQ(layers.rich.paper->chosen(), 0);
    EXPECT_FALSE(c().interfaceState().paperColourTarget);
    GUINavigationController& navigation = GUINavigationController::instance();
    EXPECT_TRUE(navigation.undoRedoShown());
    EXPECT_FALSE(navigation.navigation()->shapePopupShown());
    // And the layout: the colour panel back in its corner.
    int32_t x = 0, y = 0, w = 0, h = 0;
    hud().panel(GUI_PANEL_COLOR)->getPosition(&x, &y);
    hud().panel(GUI_PANEL_COLOR)->getSize(&w, &h);
    // With y upward, x 0 and y + h equal to HEIGHT put the panel's top-left corner at the window's
    // top-left.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y + h, HEIGHT);
}

TEST_F(PanelDefaults, EachKindRestoresOnlyItsOwn)
{
    startWithHud();
    changeEverything();
    // Restoring pens resets only the width, so the rich brush panel and paper 5 remain.
    menus().dispatch(MENU_RESTORE_PENS);
    EXPECT_FLOAT_EQ(BrushPresetLibrary::instance().find(DEFAULT_PEN_PRESET_ID)->width, 40);
    EXPECT_EQ(GUIBrushPanelController::instance().mode(), GUI_DOCK_RICH) << "pens leave the layout";
    EXPECT_EQ(c().papers().selected(), 5) << "and the paper";

    // Restoring paper resets the selection and the engine's texture mode, leaving the colour
    // panel's mode and the red pen colour.
    menus().dispatch(MENU_RESTORE_PAPER);
    EXPECT_EQ(c().papers().selected(), 0);
    GfxSketchAttributes paper = attributes(GFX_SKETCH_PAPER_TEXTURE_MODE);
    EXPECT_EQ(paper.paperTextureMode, 0);
    EXPECT_EQ(GUIColorPanelController::instance().mode(), GUI_DOCK_RICH) << "paper leaves the layout";
    EXPECT_EQ(GUIColorPanelController::instance().color(), (GUIColor4{200, 10, 10, 255})) << "and the pen colour";

    // Restoring the layout brings back the mini modes and the undo group, leaving the red colour.
    menus().dispatch(MENU_RESTORE_LAYOUT);
    EXPECT_EQ(GUIColorPanelController::instance().mode(), GUI_DOCK_MINI);
    EXPECT_EQ(GUILayersPanelController::instance().mode(), GUI_DOCK_MINI);
    EXPECT_TRUE(GUINavigationController::instance().undoRedoShown());
    EXPECT_EQ(GUIColorPanelController::instance().color(), (GUIColor4{200, 10, 10, 255}))
        << "the layout leaves the colour";
}

}  // namespace
