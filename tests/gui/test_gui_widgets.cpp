// The toolkit's rules: hit tests, stacking, picking, the button family and labels.
#include "GUI/GUIWidget.h"
#include "GuiTestSupport.h"

#include <filesystem>

namespace {

using Widgets = GuiTest;

GUIWidgetRef sized(int32_t w, int32_t h)
{
    // A GUIImage with only a size set serves as a plain widget for the layout and hit-test rules.
    auto widget = std::make_shared<GUIImage>();
    widget->setSize(w, h);
    return widget;
}

TEST_F(Widgets, HitTestCoversThePaddingInclusively)
{
    auto widget = sized(20, 20);
    widget->setPadding(4, 4);
    widget->setPosition(100, 100);
    struct Case {
        int32_t x, y;
        bool hit;
    } cases[] = {{96, 96, true}, {124, 124, true}, {95, 100, false}, {110, 125, false}, {100, 95, false}};
    for (const Case& c : cases) EXPECT_EQ(widget->hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    // A hidden widget is never hit, even at its centre.
    widget->visible = false;
    EXPECT_FALSE(widget->hitTest(110, 110));
}

TEST_F(Widgets, SizesAreLogicalAndStoredTimesTheScale)
{
    useScale(2);
    auto widget = sized(20, 10);
    widget->setPadding(4, 3);
    widget->setMargins(1, 2, 3, 4);
    // Scale 2 doubles every stored value. Width is 20 × 2 and height 10 × 2. The totals add
    // padding on both sides but no margins: (20 + 2·4) × 2 = 56 and (10 + 2·3) × 2 = 32. The
    // margins sum to (1 + 2 + 3 + 4) × 2 = 20.
    EXPECT_EQ(widget->width, 40);
    EXPECT_EQ(widget->height, 20);
    EXPECT_EQ(widget->totalWidth, 56);
    EXPECT_EQ(widget->totalHeight, 32);
    int32_t px = 0, py = 0;
    // getPadding returns the logical values, not the stored doubled ones.
    widget->getPadding(&px, &py);
    EXPECT_EQ(px, 4);
    EXPECT_EQ(py, 3);
    EXPECT_EQ(widget->marginLeft + widget->marginTop + widget->marginRight + widget->marginBottom, 20);
}

TEST_F(Widgets, ImagesAtScaleTwoAreLookedUpUnderTheirHighDensityNamesFirst)
{
    // At scale 2 the order is _2x, _x2, @2x and then the plain name. At scale 1 only the plain
    // name is tried.
    const std::vector<std::string> expected = {"/r/Panel/panel_top_mid_2x.png", "/r/Panel/panel_top_mid_x2.png",
                                               "/r/Panel/panel_top_mid@2x.png", "/r/Panel/panel_top_mid.png"};
    EXPECT_EQ(imageCandidates("/r", "/Panel/panel_top_mid.png", 2), expected);
    EXPECT_EQ(imageCandidates("/r", "/Panel/panel_top_mid.png", 1),
              std::vector<std::string>{"/r/Panel/panel_top_mid.png"});

    // The 2x file wins at scale 2; a name with no 2x file falls back to the plain one.
    char pattern[] = "/tmp/vellumin-images-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::filesystem::create_directories(folder + "/light/Test");
    const std::string source = std::string(VELLUMIN_RESOURCES) + "/light/Panel/panel_drag_handle";
    std::filesystem::copy_file(source + ".png", folder + "/light/Test/a.png");
    std::filesystem::copy_file(source + "_2x.png", folder + "/light/Test/a@2x.png");
    std::filesystem::copy_file(source + ".png", folder + "/light/Test/b.png");
    GUIResources::instance().fill(folder, true, fonts());
    GUITextureRef texture;
    ASSERT_TRUE(loadImage("/Test/a.png", &texture));
    EXPECT_EQ(texture->width, 20);
    ASSERT_TRUE(loadImage("/Test/b.png", &texture));
    EXPECT_EQ(texture->width, 10);
    // A missing image fails and also resets the texture to null.
    EXPECT_FALSE(loadImage("/Test/missing.png", &texture));
    EXPECT_EQ(texture, nullptr);
    std::filesystem::remove_all(folder);
}

TEST_F(Widgets, ContainersMeasureTheirVisibleChildrenWithMargins)
{
    struct Case {
        int32_t orientation;
        bool middleVisible;
        int32_t width, height;
    } cases[] = {
        {GUI_COLUMN, true, 1 + 30 + 2, (4 + 10 + 3) + (0 + 20 + 0) + (0 + 5 + 0)},
        {GUI_ROW, true, (1 + 30 + 2) + 12 + 8, std::max({4 + 10 + 3, 20, 5})},
        {GUI_COLUMN, false, 1 + 30 + 2, (4 + 10 + 3) + 5},
    };
    for (const Case& c : cases) {
        auto container = std::make_shared<GUIContainer>(c.orientation);
        auto a = sized(30, 10);
        a->setMargins(1, 3, 2, 4);  // left, top, right, bottom
        auto b = sized(12, 20);
        b->visible = c.middleVisible;
        auto d = sized(8, 5);
        container->addChild(a);
        container->addChild(b);
        container->addChild(d);
        container->measure();
        EXPECT_EQ(container->width, c.width) << c.orientation;
        EXPECT_EQ(container->height, c.height) << c.orientation;

        // Placing walks the visible children from the lower-left corner.
        container->setPosition(100, 200);
        EXPECT_EQ(a->x, 101);
        EXPECT_EQ(a->y, 204);
        if (c.orientation == GUI_COLUMN) {
            EXPECT_EQ(d->y, c.middleVisible ? 200 + 17 + 20 : 200 + 17);
            EXPECT_EQ(d->x, 100);
        } else {
            EXPECT_EQ(b->x, 100 + 33);
            EXPECT_EQ(d->x, 100 + 33 + 12);
            EXPECT_EQ(d->y, 200);
        }
    }
}

TEST_F(Widgets, AContainerOfInvisibleChildrenIsJustItsPadding)
{
    auto container = std::make_shared<GUIContainer>(GUI_COLUMN);
    container->setPadding(5, 7);
    auto hidden = sized(40, 40);
    hidden->visible = false;
    container->addChild(hidden);
    container->measure();
    // Invisible children add nothing, so the content is 0 × 0. The totals hold only the padding on
    // both sides: 2 × 5 and 2 × 7.
    EXPECT_EQ(container->width, 0);
    EXPECT_EQ(container->height, 0);
    EXPECT_EQ(container->totalWidth, 10);
    EXPECT_EQ(container->totalHeight, 14);
}

TEST_F(Widgets, PickOffersLowerPrioritiesFirstAndKeepsListOrderAmongEquals)
{
    auto container = std::make_shared<GUIContainer>(GUI_ROW);
    container->setSize(100, 100);
    std::vector<GUIWidgetRef> overlapping;
    // All five children overlap. Index 3 has the lowest priority, -1, so it wins first. Among the
    // zeros, index 1 is the first in list order, then index 2.
    for (int32_t priority : {1, 0, 0, -1, 0}) {
        auto widget = sized(100, 100);
        widget->pickPriority = priority;
        overlapping.push_back(widget);
        container->addChild(widget);
    }
    auto place = [&] {
        // Each child's position is set directly, so all five cover the same 100 × 100 spot.
        for (const GUIWidgetRef& w : overlapping) w->setPosition(0, 0);
    };
    place();
    GUIPickRecord record{50, 50};
    container->pick(record);
    EXPECT_EQ(record.target, overlapping[3]);
    overlapping[3]->pickable = false;
    // The record is rebuilt before each pick because pick writes its target and its searching
    // flag.
    record = GUIPickRecord{50, 50};
    container->pick(record);
    EXPECT_EQ(record.target, overlapping[1]);  // first of the equal priorities
    overlapping[1]->visible = false;
    record = GUIPickRecord{50, 50};
    container->pick(record);
    EXPECT_EQ(record.target, overlapping[2]);
    EXPECT_FALSE(record.searching);
    // A point outside every child leaves the target null and searching still true.
    record = GUIPickRecord{500, 50};
    container->pick(record);
    EXPECT_EQ(record.target, nullptr);
    EXPECT_TRUE(record.searching);
}

TEST_F(Widgets, ButtonClicksAndTheSelectedRule)
{
    for (bool withSelected : {false, true}) {
        auto button = std::make_shared<GUIButton>();
        button->id = 42;
        button->setStateImages("/NavigationPanel/button_zoom.png", "/Widget/tool_button_pressed.png",
                               withSelected ? "/Widget/tool_button_selected.png" : "", "/Widget/tool_button_hover.png");
        std::vector<int32_t> clicks;
        button->addClickHandler([&](int32_t id) { clicks.push_back(id); });
        button->mouseDown(false, 0, 0);
        EXPECT_EQ(button->state, GUI_STATE_PRESSED);
        EXPECT_EQ(button->image, button->stateImages[GUI_STATE_PRESSED]);
        button->mouseUp(0, 0);
        EXPECT_EQ(button->state, withSelected ? GUI_STATE_SELECTED : GUI_STATE_NORMAL);
        EXPECT_EQ(clicks, std::vector<int32_t>{42});
        // Pressing a Selected button keeps it Selected; the release returns it to Normal.
        button->mouseDown(false, 0, 0);
        EXPECT_EQ(button->state, withSelected ? GUI_STATE_SELECTED : GUI_STATE_PRESSED);
        button->mouseUp(0, 0);
        EXPECT_EQ(button->state, GUI_STATE_NORMAL);
        EXPECT_EQ(clicks.size(), 2u);
        // A press released elsewhere clicks nothing and does not stay pressed.
        button->mouseDown(false, 0, 0);
        // releaseOutside clears the press without counting a click.
        button->releaseOutside(0, 0);
        EXPECT_EQ(button->state, GUI_STATE_NORMAL);
        EXPECT_EQ(clicks.size(), 2u);
    }
}

TEST_F(Widgets, AButtonCentresItsContentAndKeepsItsImageForStatesItLacks)
{
    auto button = std::make_shared<GUIButton>();
    button->setStateImages("/NavigationPanel/button_zoom.png", "", "", "");
    button->setSize(36, 30);
    button->content->setSize(10, 7);
    button->setPosition(100, 50);
    // (36 − 10) / 2 = 13 and, by integer division, (30 − 7) / 2 = 11, so the content sits at (113,
    // 61).
    EXPECT_EQ(button->content->x, 100 + (36 - 10) / 2);
    EXPECT_EQ(button->content->y, 50 + (30 - 7) / 2);
    GUITextureRef normal = button->image;
    // The hover path is empty, so the normal image stays.
    button->setState(GUI_STATE_HOVER);
    EXPECT_EQ(button->image, normal);
}

TEST_F(Widgets, ToggleButtonFlipsOnReleaseAndShowsTheImageOfItsState)
{
    auto toggle = std::make_shared<GUIToggleButton>();
    toggle->setToggleImages("/BrushPanel/tab_brush_on.png", "/BrushPanel/tab_eraser_on.png", "/BrushPanel/brush.png",
                            "/BrushPanel/eraser.png");
    int clicks = 0;
    toggle->addClickHandler([&](int32_t) { ++clicks; });
    // The four images cover unchecked, checked and the hover form of each. The image follows both
    // the checked flag and the state.
    EXPECT_EQ(toggle->image, toggle->stateImages[GUI_TOGGLE_UNCHECKED]);
    toggle->setState(GUI_STATE_HOVER);
    EXPECT_EQ(toggle->image, toggle->stateImages[GUI_TOGGLE_HOVER_UNCHECKED]);
    // A release with no press before it neither flips the button nor clicks.
    toggle->mouseUp(0, 0);  // not pressed: nothing
    EXPECT_EQ(clicks, 0);
    toggle->mouseDown(false, 0, 0);
    // The press and release flip checked, set the state back to Normal and fire one click.
    toggle->mouseUp(0, 0);
    EXPECT_TRUE(toggle->checked);
    EXPECT_EQ(toggle->state, GUI_STATE_NORMAL);
    EXPECT_EQ(toggle->image, toggle->stateImages[GUI_TOGGLE_CHECKED]);
    toggle->setState(GUI_STATE_HOVER);
    EXPECT_EQ(toggle->image, toggle->stateImages[GUI_TOGGLE_HOVER_CHECKED]);
    toggle->setState(GUI_STATE_NORMAL);
    EXPECT_EQ(toggle->image, toggle->stateImages[GUI_TOGGLE_CHECKED]);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Widgets, ChoiceButtonStaysSelectedAndIgnoresEverythingWhileDisabled)
{
    auto choice = std::make_shared<GUIChoiceButton>();
    choice->payloadA = 7;
    choice->payloadB = 9;
    std::vector<std::pair<int32_t, int32_t>> calls;
    choice->addHandler([&](int32_t a, int32_t b) { calls.emplace_back(a, b); });
    choice->mouseDown(false, 0, 0);
    EXPECT_EQ(choice->state, GUI_STATE_PRESSED);
    choice->mouseUp(0, 0);
    // Once released, a choice button stays Selected, and resetOnLeave reports false.
    EXPECT_EQ(choice->state, GUI_STATE_SELECTED);
    EXPECT_FALSE(choice->resetOnLeave());
    choice->mouseDown(false, 0, 0);
    EXPECT_EQ(choice->state, GUI_STATE_SELECTED);
    choice->mouseUp(0, 0);
    // Each release, including one on an already Selected button, passes payloadA and payloadB to
    // the handler.
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{7, 9}, {7, 9}}));

    choice->enabled = false;
    // While disabled, setState leaves the button Selected, and both mouse calls return false
    // without calling the handler.
    choice->setState(GUI_STATE_NORMAL);
    EXPECT_EQ(choice->state, GUI_STATE_SELECTED);
    EXPECT_FALSE(choice->mouseDown(false, 0, 0));
    EXPECT_FALSE(choice->mouseUp(0, 0));
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Widgets, LabelReleasesApartByLessThanThreeTenthsMakeADoubleClick)
{
    double now = 10.0;
    // The injected clock lets the test choose the time of each release.
    setGuiClock([&] { return now; });
    auto label = std::make_shared<GUITextLabel>();
    label->setSize(50, 12);
    label->setPosition(0, 0);
    std::string events;
    label->addClickHandler([&](int32_t) { events += "c"; });
    label->addDoubleClickHandler([&](int32_t) { events += "d"; });
    // The releases fall at 10.0, 10.2, 10.4, 10.9 and 11.21. The gap of 0.2 before the second
    // makes it a double click. The third starts over as a single click. Gaps of 0.5 and 0.31 are
    // too long.
    for (double step : {0.0, 0.2, 0.2, 0.5, 0.31}) {
        now += step;
        label->mouseUp(10, 5);
    }
    // click, double click, click again (the double click starts over), click (0.5 s), click (0.31 s).
    EXPECT_EQ(events, "cdccc");
    // x = 200 lies beyond the label's width of 50.
    EXPECT_FALSE(label->mouseUp(200, 5));  // a release beside the label is no click
    EXPECT_EQ(events, "cdccc");
}

TEST_F(Widgets, ThreeSliceNeedsAllThreeImages)
{
    GUIDivider divider(false);
    // A divider built with false has all its slices loaded.
    EXPECT_TRUE(divider.ready);
    GUIThreeSlice broken;
    // One missing slice makes the whole load fail.
    EXPECT_FALSE(broken.load("/Widget/divider_left_edge.png", "/Widget/missing.png", "/Widget/divider_right_edge.png"));
}

}  // namespace
