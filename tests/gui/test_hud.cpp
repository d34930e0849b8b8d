// The panel rules and the HUD: routing, placement, re-anchoring, saved layouts.
#include "GUI/GUINavigationPanel.h"
#include "GuiTestSupport.h"
#include "GUI/HUD.h"
#include "Tools/ToolState.h"

namespace {

class Hud : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // HUD is a single shared instance. forget runs before and after each test, so panels and
        // saved records do not carry over.
        HUD::instance().forget();
    }
    void TearDown() override
    {
        HUD::instance().forget();
        GuiTest::TearDown();
    }
    HUD& buildAt(int32_t scale, int32_t width, int32_t height)
    {
        HUD& hud = HUD::instance();
        // Builds at high density when scale is 2 and then lays the panels out over the whole
        // window.
        hud.build(nullptr, VELLUMIN_RESOURCES, scale == 2, fonts());
        hud.layout(0, 0, width, height);
        return hud;
    }
    static void position(GUIPanel* panel, int32_t* x, int32_t* y) { panel->getPosition(x, y); }
};

// A panel with two buttons side by side, each 40 × 30, for the event rules.
struct TwoButtons {
    // The panel takes -1, and leftClicks counts the left button's click handler.
    std::shared_ptr<GUIPanel> panel = std::make_shared<GUIPanel>(-1);
    GUIButtonRef left = std::make_shared<GUIButton>();
    GUIButtonRef right = std::make_shared<GUIButton>();
    int leftClicks = 0;

    TwoButtons()
    {
        // Only the right button gets a selected image. The panel is measured before it is placed,
        // so setPosition places the children using their final sizes.
        panel->loadFrameImages();
        auto row = std::make_shared<GUIContainer>(GUI_ROW);
        for (const GUIButtonRef& b : {left, right}) {
            b->setStateImages("/NavigationPanel/button_zoom.png", "/Widget/tool_button_pressed.png",
                              b == right ? "/Widget/tool_button_selected.png" : "", "/Widget/tool_button_hover.png");
            b->setSize(40, 30);
            row->addChild(b);
        }
        auto space = std::make_shared<GUIImage>();
        space->setSize(80, 40);  // empty panel space above the buttons
        space->pickable = false;
        panel->frame->addChild(row);
        panel->frame->addChild(space);
        panel->addHeader(GUI_HEADER_HANDLE_ONLY, 80);
        panel->measure();
        panel->setPosition(100, 100);
        left->addClickHandler([this](int32_t) { ++leftClicks; });
    }
    // Centres, in GUI coordinates.
    int32_t leftX() const { return left->x + 20; }
    int32_t rightX() const { return right->x + 20; }
    int32_t buttonY() const { return left->y + 15; }
    int32_t spaceY() const { return left->y + 30 + 20; }
};

TEST_F(Hud, APressReleasedOverEmptyPanelSpaceClicksNothing)
{
    TwoButtons t;
    EXPECT_TRUE(t.panel->mouseDown(false, t.leftX(), t.buttonY()));
    EXPECT_EQ(t.left->state, GUI_STATE_PRESSED);
    // Releasing over unpickable space returns false, clicks nothing, resets the button and clears
    // pressed.
    EXPECT_FALSE(t.panel->mouseUp(t.leftX(), t.spaceY()));
    EXPECT_EQ(t.leftClicks, 0);
    EXPECT_EQ(t.left->state, GUI_STATE_NORMAL);
    EXPECT_EQ(t.panel->pressed, nullptr);

    // Released outside the panel: Normal again, no click.
    t.panel->mouseDown(false, t.leftX(), t.buttonY());
    EXPECT_FALSE(t.panel->mouseUp(900, 700));
    EXPECT_EQ(t.left->state, GUI_STATE_NORMAL);
    EXPECT_EQ(t.leftClicks, 0);

    // Released over it: one click.
    t.panel->mouseDown(false, t.leftX(), t.buttonY());
    EXPECT_TRUE(t.panel->mouseUp(t.leftX(), t.buttonY()));
    EXPECT_EQ(t.leftClicks, 1);
    // A press outside the panel is not the panel's.
    EXPECT_FALSE(t.panel->mouseDown(false, 10, 10));
}

TEST_F(Hud, HoverMovesFromButtonToButtonButASelectedButtonKeepsItsState)
{
    TwoButtons t;
    EXPECT_TRUE(t.panel->mouseMove(t.leftX(), t.buttonY()));
    EXPECT_EQ(t.left->state, GUI_STATE_HOVER);
    EXPECT_EQ(t.left->image, t.left->stateImages[GUI_STATE_HOVER]);
    EXPECT_TRUE(t.panel->mouseMove(t.rightX(), t.buttonY()));
    // Moving onto the right button returns the left one to Normal.
    EXPECT_EQ(t.left->state, GUI_STATE_NORMAL);
    EXPECT_EQ(t.right->state, GUI_STATE_HOVER);
    // Leaving the panel ends the hover.
    EXPECT_TRUE(t.panel->mouseMove(900, 700));
    EXPECT_EQ(t.right->state, GUI_STATE_NORMAL);
    EXPECT_FALSE(t.panel->mouseMove(900, 700));

    t.right->setState(GUI_STATE_SELECTED);
    t.panel->mouseMove(t.rightX(), t.buttonY());
    // Hover does not replace Selected.
    EXPECT_EQ(t.right->state, GUI_STATE_SELECTED);
}

TEST_F(Hud, DraggingTheHandleStopsAtTheWindowEdges)
{
    // The window is 1000 × 800 at scale 1.
    useScale(1, 1000, 800);
    TwoButtons t;
    const int32_t handleX = t.panel->dragHandle->x + 10;
    const int32_t handleY = t.panel->dragHandle->y + 5;
    ASSERT_TRUE(t.panel->mouseDown(false, handleX, handleY));
    EXPECT_EQ(t.panel->pressed, t.panel->dragHandle);
    // The drag shifts the panel by the pointer's offset: (100, 100) becomes (150, 80).
    t.panel->mouseDrag(handleX + 50, handleY - 20);
    EXPECT_EQ(t.panel->x, 150);
    EXPECT_EQ(t.panel->y, 80);
    // Positions are clamped to 0..1000 − width and 0..800 − height.
    t.panel->mouseDrag(handleX + 5000, handleY + 5000);
    EXPECT_EQ(t.panel->x, 1000 - t.panel->width);
    EXPECT_EQ(t.panel->y, 800 - t.panel->height);
    t.panel->mouseDrag(handleX - 5000, handleY - 5000);
    EXPECT_EQ(t.panel->x, 0);
    EXPECT_EQ(t.panel->y, 0);
    // The content moved with the panel.
    EXPECT_EQ(t.left->x, t.panel->frame->x);
}

TEST_F(Hud, DefaultLayoutPutsThePanelsInTheCorners)
{
    HUD& hud = buildAt(1, 1000, 800);
    struct Case {
        int32_t id;
        bool right, top;
    } cases[] = {{GUI_PANEL_NAVIGATION, true, true}, {GUI_PANEL_LAYERS, true, false},
                 {GUI_PANEL_BRUSH, false, false}, {GUI_PANEL_COLOR, false, true}};
    for (const Case& c : cases) {
        GUIPanel* p = hud.panel(c.id);
        ASSERT_NE(p, nullptr);
        int32_t x = 0, y = 0, w = 0, h = 0;
        p->getPosition(&x, &y);
        p->getSize(&w, &h);
        EXPECT_EQ(x, c.right ? 1000 - w : 0) << c.id;
        EXPECT_EQ(y, c.top ? 800 - h : 0) << c.id;
    }
    EXPECT_TRUE(hud.laidOut());
}

TEST_F(Hud, AResizeKeepsRightAndTopPanelsFlushAndLeavesTheOthers)
{
    HUD& hud = buildAt(1, 1000, 800);
    GUIPanel* navigation = hud.panel(GUI_PANEL_NAVIGATION);
    GUIPanel* brush = hud.panel(GUI_PANEL_BRUSH);
    GUIPanel* colour = hud.panel(GUI_PANEL_COLOR);
    colour->moveTo(400, 300);  // in the middle
    // After growing to 1200 × 900, the right and top panels keep touching those edges. Brush stays
    // at the origin, and colour, moved by hand, stays at (400, 300).
    hud.layout(0, 0, 1200, 900);
    int32_t x = 0, y = 0;
    position(navigation, &x, &y);
    EXPECT_EQ(x + navigation->width, 1200);
    EXPECT_EQ(y + navigation->height, 900);
    position(brush, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    position(colour, &x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);
    GUIPanel* layers = hud.panel(GUI_PANEL_LAYERS);
    int32_t w = 0, h = 0;
    position(layers, &x, &y);
    layers->getSize(&w, &h);
    EXPECT_EQ(x + w, 1200);
    EXPECT_EQ(y, 0);
    // Shrinking clamps whatever no longer fits.
    hud.layout(0, 0, 300, 200);
    position(colour, &x, &y);
    EXPECT_LE(x + colour->width, 300);
    EXPECT_LE(y + colour->height, 200);
}

TEST_F(Hud, ALayoutSavedAtScaleTwoIsHalvedAtScaleOne)
{
    {
        HUD& hud = buildAt(2, 2000, 1600);
        hud.panel(GUI_PANEL_COLOR)->moveTo(600, 400);
        hud.panel(GUI_PANEL_BRUSH)->setVisible(false);
        hud.navigation()->setGroupShown(NavigationGroup::UndoRedo, false);
        std::vector<uint8_t> saved;
        ASSERT_TRUE(hud.saveLayout(&saved));
        // Opening record, scale, four panels, closing record.
        ASSERT_GE(saved.size(), 7u);
        // Tags are read as little-endian 16-bit values. The closing tag is expected to start seven
        // bytes before the end.
        EXPECT_EQ(saved[0] | (saved[1] << 8), LAYOUT_TAG_OPEN);
        EXPECT_EQ(saved[saved.size() - 7] | (saved[saved.size() - 6] << 8), LAYOUT_TAG_CLOSE);

        hud.forget();
        // The load skips the first seven bytes and must report every remaining byte as consumed.
        EXPECT_EQ(hud.loadLayoutRecords(saved.data() + 7, saved.size() - 7), saved.size() - 7);
    }
    HUD& hud = HUD::instance();
    EXPECT_EQ(hud.savedScale, 2);
    hud.build(nullptr, VELLUMIN_RESOURCES, false, fonts());
    hud.layout(0, 0, 1000, 800);
    int32_t x = 0, y = 0;
    hud.panel(GUI_PANEL_COLOR)->getPosition(&x, &y);
    // The position saved at scale 2, (600, 400), comes back halved at scale 1.
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    EXPECT_FALSE(hud.panel(GUI_PANEL_BRUSH)->isVisible());
    EXPECT_FALSE(hud.navigation()->groupShown(NavigationGroup::UndoRedo));
    EXPECT_TRUE(hud.navigation()->groupShown(NavigationGroup::Shape));
    GUIPanel* navigation = hud.panel(GUI_PANEL_NAVIGATION);
    navigation->getPosition(&x, &y);
    EXPECT_EQ(x + navigation->width, 1000);  // 2000 - w at scale 2 is 1000 - w/2 at 1
}

TEST_F(Hud, AnUnknownTagEndsTheLayoutGroup)
{
    HUD& hud = HUD::instance();
    std::vector<uint8_t> data = {137, 0, 4, 0, 0, 0, 1, 0, 0, 0,  // scale 1
                                 200, 0, 0, 0, 0, 0,              // unknown: ends the group
                                 140, 0, 16, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    // 16 is the length of the first two rows, 10 + 6, so reading stops there and the brush record
    // stays invalid.
    EXPECT_EQ(hud.loadLayoutRecords(data.data(), data.size()), 16u);
    EXPECT_FALSE(hud.record(GUI_PANEL_BRUSH).valid);
    // A record running past the end is not read.
    std::vector<uint8_t> cut = {140, 0, 16, 0, 0, 0, 5, 0};
    // Eight bytes are too short for this record, so nothing is consumed.
    EXPECT_EQ(hud.loadLayoutRecords(cut.data(), cut.size()), 0u);
    EXPECT_FALSE(hud.record(GUI_PANEL_BRUSH).valid);
}

// Records what reached the overlay: the pin map stands behind the panels.
struct RecordingOverlay : GUIOverlay {
    std::vector<std::string>* log;
    explicit RecordingOverlay(std::vector<std::string>* l) : log(l) {}
    void draw() override {}
    bool mouseDown(bool, int32_t, int32_t) override { log->push_back("down"); return false; }
    bool mouseUp(int32_t, int32_t) override { log->push_back("up"); return false; }
    bool mouseDrag(int32_t, int32_t) override { log->push_back("drag"); return false; }
    // Returning false everywhere means the overlay never claims the pointer, and only its logs
    // show what reached it.
    bool contains(int32_t, int32_t) const override { return false; }
    bool mouseMove(int32_t, int32_t) override { return false; }
};

TEST_F(Hud, PanelsTakeThePointerFirstAndAHiddenInterfaceTakesNothing)
{
    HUD& hud = buildAt(1, 1000, 800);
    std::vector<std::string> log;
    hud.setPinMap(std::make_unique<RecordingOverlay>(&log));
    GUINavigationPanel* navigation = hud.navigation();
    GUIButtonRef zoom = navigation->buttons[NAV_ZOOM];
    const int32_t x = zoom->x + 5;
    const int32_t y = zoom->y + 5;
    EXPECT_TRUE(hud.mouseMove(x, y));
    EXPECT_TRUE(hud.overGui());
    EXPECT_EQ(zoom->state, GUI_STATE_HOVER);
    EXPECT_TRUE(hud.mouseDown(false, x, y));
    EXPECT_TRUE(hud.mouseUp(x, y));
    // The HUD was built with a null controller. The click then only highlights the zoom button,
    // and the overlay logs nothing.
    EXPECT_EQ(navigation->highlighted, zoom);  // without a controller the click highlights
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(hud.mouseMove(500, 400));  // leaving: once true, to restore the cursor
    EXPECT_FALSE(hud.mouseMove(500, 400));
    // The canvas press returns false and reaches the overlay as "down".
    EXPECT_FALSE(hud.mouseDown(false, 500, 400));  // the canvas: to the tools
    EXPECT_EQ(log, std::vector<std::string>{"down"});

    // With the interface hidden, every call returns false and reaches the overlay. The move is not
    // logged because this overlay's mouseMove records nothing.
    hud.setInterfaceShown(false);
    EXPECT_FALSE(hud.mouseDown(false, x, y));
    EXPECT_FALSE(hud.mouseDrag(x, y));
    EXPECT_FALSE(hud.mouseUp(x, y));
    EXPECT_FALSE(hud.mouseMove(x, y));
    EXPECT_EQ(log, (std::vector<std::string>{"down", "down", "drag", "up"}));
}

TEST_F(Hud, SwitchingADockKeepsItsCornerAndHidingAGroupKeepsTheTopEdge)
{
    HUD& hud = buildAt(1, 1000, 800);
    GUIPanelDock* colour = hud.dock(GUI_PANEL_COLOR);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->mode(), GUI_DOCK_MINI);
    // A press and release on the header switches the colour dock from mini to rich. It stays at x
    // = 0 with its top at 800.
    colour->mini->headerButton->mouseDown(false, 0, 0);
    colour->mini->headerButton->mouseUp(0, 0);
    EXPECT_EQ(colour->mode(), GUI_DOCK_RICH);
    int32_t x = 0, y = 0, w = 0, h = 0;
    colour->getPosition(&x, &y);
    colour->getSize(&w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y + h, 800);

    GUINavigationPanel* navigation = hud.navigation();
    const int32_t top = navigation->y + navigation->height;
    const int32_t height = navigation->height;
    // Hiding the undo/redo group shrinks the navigation panel by two button heights, while y +
    // height, its top edge, stays put.
    hud.setPanelShown(InterfacePanel::UndoRedoTool, false);
    EXPECT_FALSE(hud.panelShown(InterfacePanel::UndoRedoTool));
    EXPECT_EQ(navigation->height, height - 2 * GUINavigationPanel::BUTTON_HEIGHT);
    EXPECT_EQ(navigation->y + navigation->height, top);
    hud.restoreDefaultVisibility();
    EXPECT_EQ(navigation->height, height);
    EXPECT_EQ(navigation->y + navigation->height, top);
}

TEST_F(Hud, ToolButtonsShowTheToolOfTheController)
{
    EXPECT_EQ(GUINavigationPanel::buttonForTool(TOOL_BRUSH, false), NAV_BRUSH);
    EXPECT_EQ(GUINavigationPanel::buttonForTool(TOOL_BRUSH, true), NAV_ERASER);
    // A shape tool maps to the button of the shape pop-up, and TOOL_PAN_LAYER has no button, so
    // -1.
    EXPECT_EQ(GUINavigationPanel::buttonForTool(TOOL_CIRCLE, false), SHAPE_CIRCLE) << "the shape pop-up's button";
    EXPECT_EQ(GUINavigationPanel::buttonForTool(TOOL_PAN_LAYER, false), -1);
}

}  // namespace
