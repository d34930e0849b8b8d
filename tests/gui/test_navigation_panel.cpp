// The navigation panel on a real controller: tool buttons, the highlighting rules (a
// shape chosen by key lights its pop-up button), the shape and window-opacity pop-ups,
// undo and redo, and the sub-tool toggles.
#include "Commands/CommandRegistry.h"
#include "GUI/GUIBrushPanel.h"
#include "GUI/GUINavigationPanel.h"
#include "Menus/MenuCommands.h"
#include "PanelTestSupport.h"
#include "Tools/ToolCommands.h"

namespace {

// Fixture for the navigation toolbar. frame() stands in for the per-frame update the panel gets in
// use.
class NavigationPanel : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Registering the tool commands lets runLine run hotkeyShape and hotkeyPan.
        registerToolCommands(commandRegistry());
    }
    void TearDown() override
    {
        // Clears the menu pointer before teardown, since the opacity test registers a MenuCommands
        // that lives on its stack.
        setMenuCommands(nullptr);
        PanelTest::TearDown();
    }
    GUINavigationPanel& nav() { return *GUINavigationController::instance().navigation(); }
    // at() throws for an id the toolbar has no button for.
    GUIButton& button(int32_t id) { return *nav().buttons.at(id); }
    void frame()
    {
        // Document events come first, then followTool, so the highlight reads the tool the events
        // left in place.
        hud().deliverDocumentEvents(c());
        nav().followTool();
    }
};

TEST_F(NavigationPanel, ToolButtonsSelectTheirToolsAndTheHighlightFollows)
{
    startWithHud();
    struct Case {
        int32_t button;
        int32_t tool;
    } cases[] = {{NAV_ZOOM, TOOL_ZOOM_CANVAS},         {NAV_PAN, TOOL_PAN_CANVAS},  {NAV_ROTATE, TOOL_ROTATE_CANVAS},
                 {NAV_COLOR_PICKER, TOOL_COLOUR_PICKER}, {NAV_SELECTION, TOOL_MARQUEE}, {NAV_BRUSH, TOOL_BRUSH}};
    // Each click selects a tool and moves the highlight. The brush comes last, so after the loop
    // it alone is lit.
    for (const Case& k : cases) {
        click(button(k.button));
        EXPECT_EQ(c().tools().tool(), k.tool) << k.button;
        EXPECT_EQ(button(k.button).state, GUI_STATE_SELECTED) << k.button;
        EXPECT_EQ(nav().highlighted.get(), &button(k.button));
    }
    for (const Case& k : cases) {
        if (k.button == NAV_BRUSH) continue;
        EXPECT_EQ(button(k.button).state, GUI_STATE_NORMAL) << k.button;
    }
    // The eraser: the eraser preset with the brush tool; the brush panel shows erasers.
    click(button(NAV_ERASER));
    EXPECT_EQ(c().tools().tool(), TOOL_BRUSH);
    EXPECT_TRUE(c().tools().state().eraserInUse);
    EXPECT_EQ(button(NAV_ERASER).state, GUI_STATE_SELECTED);
    EXPECT_EQ(button(NAV_BRUSH).state, GUI_STATE_NORMAL);
    frame();
    EXPECT_TRUE(GUIBrushPanelController::instance().erasersShown());
    // Going back to the brush clears the flag and restores the default pen preset.
    click(button(NAV_BRUSH));
    EXPECT_FALSE(c().tools().state().eraserInUse);
    EXPECT_EQ(c().tools().state().penPresetId, DEFAULT_PEN_PRESET_ID);
}

TEST_F(NavigationPanel, ACircleChosenByKeyLightsTheCircleButtonUntilANonShapeTool)
{
    startWithHud();
    // hotkeyShape: the last shape (the line), then on round to the circle.
    for (int i = 0; i < 5; ++i) commandRegistry().runLine("hotkeyShape");
    ASSERT_EQ(c().tools().tool(), TOOL_CIRCLE);
    // hotkeyShape changes only the tool; frame() must run before the buttons show it.
    frame();
    EXPECT_EQ(button(SHAPE_CIRCLE).state, GUI_STATE_SELECTED);
    EXPECT_EQ(button(NAV_SHAPE).state, GUI_STATE_SELECTED) << "the shape family stays lit";
    // Inside the pop-up only the chosen shape is lit, and the family button stays lit with it.
    for (int32_t other : {SHAPE_LINE, SHAPE_MULTI_LINE, SHAPE_POLYGON, SHAPE_SQUARE, NAV_BRUSH})
        EXPECT_EQ(button(other).state, GUI_STATE_NORMAL) << other;
    EXPECT_FALSE(nav().shapePopupShown()) << "the key opens no pop-up";
    // Another shape keeps the shape button lit; a non-shape tool puts it out.
    commandRegistry().runLine("hotkeyShape");
    frame();
    EXPECT_EQ(button(SHAPE_LINE).state, GUI_STATE_SELECTED);
    EXPECT_EQ(button(SHAPE_CIRCLE).state, GUI_STATE_NORMAL);
    EXPECT_EQ(button(NAV_SHAPE).state, GUI_STATE_SELECTED);
    commandRegistry().runLine("hotkeyPan");
    frame();
    EXPECT_EQ(button(NAV_SHAPE).state, GUI_STATE_NORMAL);
    EXPECT_EQ(button(SHAPE_LINE).state, GUI_STATE_NORMAL);
    EXPECT_EQ(button(NAV_PAN).state, GUI_STATE_SELECTED);
    // A layer tool has no button: nothing is lit.
    c().tools().setTool(TOOL_PAN_LAYER, false);
    frame();
    EXPECT_EQ(nav().highlighted, nullptr);
    EXPECT_EQ(button(NAV_PAN).state, GUI_STATE_NORMAL);
}

TEST_F(NavigationPanel, TheShapePopupOpensBesideItsButtonAndChoosesAShape)
{
    startWithHud();
    click(button(NAV_SHAPE));
    ASSERT_TRUE(nav().shapePopupShown());
    GUIPanel& popup = *nav().shapePopup;
    // The toolbar starts at the right edge, so the pop-up opens to its left with its right edge
    // touching the toolbar. The centres match within a pixel because halving odd heights rounds.
    EXPECT_EQ(popup.x + popup.width, nav().x) << "left of a toolbar at the right edge";
    EXPECT_NEAR(popup.y + popup.height / 2, button(NAV_SHAPE).y + button(NAV_SHAPE).height / 2, 1);
    // Dragged by its handle, the toolbar takes the pop-up along.
    const int32_t hx = nav().dragHandle->x + 5;
    const int32_t hy = nav().dragHandle->y + 5;
    // Dragging 300 left and 100 down leaves room on the right, so the pop-up moves there and stays
    // centred on its button.
    drag(hx, hy, hx - 300, hy - 100);
    EXPECT_EQ(popup.x, nav().x + nav().width) << "room on the right now: it goes there";
    EXPECT_NEAR(popup.y + popup.height / 2, button(NAV_SHAPE).y + button(NAV_SHAPE).height / 2, 1);
    // Choosing a shape closes the pop-up and lights both the shape and its family button.
    click(button(SHAPE_SQUARE));
    EXPECT_EQ(c().tools().tool(), TOOL_SQUARE);
    EXPECT_FALSE(nav().shapePopupShown());
    EXPECT_EQ(button(SHAPE_SQUARE).state, GUI_STATE_SELECTED);
    EXPECT_EQ(button(NAV_SHAPE).state, GUI_STATE_SELECTED);
    // A second click closes it; a press on the canvas does too.
    click(button(NAV_SHAPE));
    EXPECT_TRUE(nav().shapePopupShown());
    click(button(NAV_SHAPE));
    EXPECT_FALSE(nav().shapePopupShown());
    click(button(NAV_SHAPE));
    // mouseDown's false return shows the HUD did not take the press on the canvas, yet the press
    // still closes the pop-up.
    EXPECT_FALSE(hud().mouseDown(false, 20, 400));
    hud().mouseUp(20, 400);
    EXPECT_FALSE(nav().shapePopupShown());
    EXPECT_EQ(button(NAV_SHAPE).state, GUI_STATE_SELECTED) << "the square is still the tool";
}

TEST_F(NavigationPanel, TheOpacityButtonShowsAndHidesTheWindowOpacitySlider)
{
    startWithHud();
    // The menus are wired to the fake window so opacity changes reach window_, which the checks
    // below read.
    MenuCommands menus(window_);
    setMenuCommands(&menus);
    menus.setController(&c());
    menus.buildMenuBar();
    click(button(NAV_WINDOW_OPACITY));
    ASSERT_TRUE(nav().opacityPopupShown());
    EXPECT_EQ(button(NAV_WINDOW_OPACITY).state, GUI_STATE_SELECTED);
    GUISlider& slider = *nav().opacityPopup->slider;
    // The slider shows a percentage, and it reads 100 while the opacity switch is off.
    EXPECT_FLOAT_EQ(slider.getValue(), 100) << "opaque while the switch is off";
    // Dragging to 70 % makes the window see-through at 0.7.
    drag(slider.thumb->x + slider.thumb->width / 2, slider.y + slider.height / 2, slider.x + slider.width * 7 / 10,
         slider.y + slider.height / 2);
    EXPECT_TRUE(c().windowState().opacityEnabled);
    EXPECT_NEAR(c().windowState().opacity, 0.7f, 0.01f);
    EXPECT_TRUE(window_.windowOpacityEnabled);
    EXPECT_NEAR(window_.windowOpacity, 0.7f, 0.01f);
    // Never below 40 %.
    drag(slider.thumb->x + slider.thumb->width / 2, slider.y + slider.height / 2, slider.x - 50, slider.y + slider.height / 2);
    EXPECT_FLOAT_EQ(c().windowState().opacity, 0.4f);
    EXPECT_FLOAT_EQ(slider.getValue(), 40);
    EXPECT_EQ(nav().opacityPopup->percent->text, "40%");
    // The menu's steps show on the slider.
    menus.dispatch(MENU_INCREASE_OPACITY);
    nav().followTool();
    EXPECT_FLOAT_EQ(slider.getValue(), 45);
    menus.dispatch(MENU_TOGGLE_OPACITY);  // off: opaque
    nav().followTool();
    EXPECT_FLOAT_EQ(slider.getValue(), 100);
    // A second click hides it.
    click(button(NAV_WINDOW_OPACITY));
    EXPECT_FALSE(nav().opacityPopupShown());
    EXPECT_EQ(button(NAV_WINDOW_OPACITY).state, GUI_STATE_NORMAL);
}

TEST_F(NavigationPanel, UndoAndRedoButtonsAndTheSubToolToggles)
{
    startWithHud();
    // A freehand stroke becomes the undo kind. Undo moves it to redo, and redo brings it back.
    c().tools().press(0, false, GfxSample{100, 100, 1});
    GfxSample to{300, 200, 1};
    c().tools().drag(0, &to, 1);
    c().tools().release(0, to);
    const int32_t stroke = GFX_ELEMENT_FREEHAND + 1;
    ASSERT_EQ(attributes(GFX_SKETCH_UNDO_KIND).undoKind, stroke);
    click(button(NAV_UNDO));
    EXPECT_NE(attributes(GFX_SKETCH_UNDO_KIND).undoKind, stroke);
    EXPECT_EQ(attributes(GFX_SKETCH_REDO_KIND).redoKind, stroke);
    click(button(NAV_REDO));
    EXPECT_EQ(attributes(GFX_SKETCH_UNDO_KIND).undoKind, stroke);

    // Hiding a group closes the pop-ups and keeps the top edge.
    GUINavigationController& controller = GUINavigationController::instance();
    click(button(NAV_SHAPE));
    // With y upward the top edge is y + height. The shape pop-up is opened first so the test can
    // show that hiding a group closes it.
    const int32_t top = nav().y + nav().height;
    controller.toggleUndoRedoTool();
    EXPECT_FALSE(controller.undoRedoShown());
    EXPECT_FALSE(nav().shapePopupShown());
    EXPECT_EQ(nav().y + nav().height, top);
    EXPECT_FALSE(button(NAV_UNDO).visible);
    controller.toggleOpacityTool();
    EXPECT_FALSE(controller.opacityToolShown());
    EXPECT_EQ(nav().y + nav().height, top);
    controller.toggleShapeTool();
    EXPECT_FALSE(controller.shapeToolShown());
    EXPECT_EQ(nav().y + nav().height, top);
    // Restoring the layout defaults shows all three groups again and keeps the same top edge.
    controller.restoreDefaults(DEFAULTS_LAYOUT, true);
    EXPECT_TRUE(controller.undoRedoShown() && controller.opacityToolShown() && controller.shapeToolShown());
    EXPECT_EQ(nav().y + nav().height, top);
}

TEST_F(NavigationPanel, PicturesWithEachPopupInBothThemesAndScales)
{
    for (int32_t theme : {GUI_THEME_LIGHT, GUI_THEME_DARK}) {
        for (int32_t scale : {1, 2}) {
            GUIResources::instance().theme = theme;
            if (!controller_) startWithHud(scale);
            hud().reset();
            hud().build(&c(), VELLUMIN_RESOURCES, scale == 2, guiTestFonts());
            hud().layOut();
            // Once frame() has run, the circle tool lights the shape buttons in the pictures.
            c().tools().setTool(TOOL_CIRCLE, false);
            frame();
            const std::string suffix = themeName() + "_" + std::to_string(scale) + "x";
            GUIResources::instance().clientWidth = 0;  // the pop-ups go right of the picture's panel
            // The shape pop-up is open for one picture, and the opacity pop-up at 0.65 for the
            // next. Toggling the opacity pop-up again and laying out closes it before the next
            // pass.
            nav().toggleShapePopup();
            keepPanel(nav(), "navigation_shapes_" + suffix);
            nav().toggleOpacityPopup();
            nav().setWindowOpacity(0.65f);
            keepPanel(nav(), "navigation_opacity_" + suffix);
            nav().toggleOpacityPopup();
            hud().layOut();
        }
    }
}

}  // namespace
