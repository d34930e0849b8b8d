// The brush panel: the preset tables as stored floats, preset scaling, the random draw,
// the slider arithmetic, the pictures the engine draws, and the panel on a controller
// (presets reach the tools and the engine; keys that change the pen show here).
#include "Commands/CommandRegistry.h"
#include "GUI/BrushPresetLibrary.h"
#include "GUI/BrushPresetPreview.h"
#include "GUI/GUIBrushPanel.h"
#include "GUI/InterfaceCommands.h"
#include "Menus/MenuCommands.h"
#include "PanelTestSupport.h"
#include "Tools/ToolCommands.h"

#include <cstdlib>

namespace {

// ---- the library -------------------------------------------------------------------------

struct Row {
    int32_t type;
    float noise, minimum, width, widthSensitivity, opacity, opacitySensitivity;
};

// Builds a fresh library for each call and reads every preset raw (second argument true), so pen
// scaling never enters the comparison. The size check is an ASSERT, so a short group ends the
// function before the loop reads past its end.
void expectGroup(int32_t group, const std::vector<Row>& rows)
{
    BrushPresetLibrary library;
    library.fill();
    ASSERT_EQ(library.groupSize(group), static_cast<int32_t>(rows.size())) << group;
    for (size_t i = 0; i < rows.size(); ++i) {
        BrushPreset p;
        // Group numbers used in this file: 0 holds the brushes, 1 the erasers, 2 the docked
        // brushes and 3 the docked erasers.
        ASSERT_TRUE(library.getPreset(presetId(group, static_cast<int32_t>(i)), true, &p));
        // Each stored value must be exactly the float the literal in the row becomes. This is why
        // the rows write 0.2f rather than 0.2.
        const Row& r = rows[i];
        // Exactly the nearest float of each decimal: EXPECT_EQ, not NEAR.
        EXPECT_EQ(p.penType, r.type) << group << "/" << i;
        EXPECT_EQ(p.noise, r.noise) << group << "/" << i;
        EXPECT_EQ(p.minimumWidth, r.minimum) << group << "/" << i;
        EXPECT_EQ(p.width, r.width) << group << "/" << i;
        EXPECT_EQ(p.widthSensitivity, r.widthSensitivity) << group << "/" << i;
        EXPECT_EQ(p.opacity, r.opacity) << group << "/" << i;
        EXPECT_EQ(p.opacitySensitivity, r.opacitySensitivity) << group << "/" << i;
    }
}

// Fifteen rows shared by the brush and eraser groups, which hold the same table. Row 3 (width 40,
// opacity 0.05) and row 11 (width 60, opacity 0.75) are the ones the later tests read back.
const std::vector<Row> BUILT_IN = {
    {1, 0.2f, 0, 5, 1, 0.2f, 1},      {1, 0.25f, 8, 15, 0.47f, 0.3f, 1}, {1, 0.4f, 20, 40, 0.5f, 0.4f, 1},
    {1, 0.1f, 0, 40, 1, 0.05f, 1},    {1, 0.2f, 0, 40, 1, 0.2f, 1},      {1, 0.3f, 100, 120, 0.17f, 0.15f, 1},
    {0, 0, 0, 4, 1, 1, 0},            {0, 0, 6, 14, 0.57f, 1, 0},        {0, 0, 30, 35, 0.14f, 1, 0},
    {0, 0, 8, 12, 0.33f, 0.2f, 0.8f}, {0, 0, 30, 30, 0, 0.5f, 0.8f},     {0, 0, 40, 60, 0.33f, 0.75f, 1},
    {2, 0, 2, 2, 0, 0.8f, 1},         {2, 0, 6, 10, 0.4f, 1, 0},         {2, 0, 18, 25, 0.28f, 1, 0},
};

TEST(BrushPresets, TheFourTablesAsStoredFloats)
{
    expectGroup(PRESET_GROUP_BRUSHES, BUILT_IN);
    expectGroup(PRESET_GROUP_ERASERS, BUILT_IN);
    expectGroup(PRESET_GROUP_DOCKED_BRUSHES, {{1, 0.2f, 0, 5, 1, 0.2f, 1},
                                              {0, 0, 0, 20, 1, 1, 0},
                                              {1, 0.2f, 40, 40, 0, 0.2f, 1},
                                              {2, 0, 2, 2, 0, 0.8f, 1},
                                              {0, 0, 30, 30, 0, 0.5f, 0.8f},
                                              {0, 0, 30, 35, 0.14f, 1, 0}});
    expectGroup(PRESET_GROUP_DOCKED_ERASERS, {{0, 0, 30, 30, 0, 1, 0},
                                              {1, 0.3f, 70, 80, 0.12f, 1, 1},
                                              {0, 0, 45, 50, 0.1f, 0.8f, 0.8f},
                                              {0, 0, 8, 12, 0.33f, 1, 0}});
    // The width sensitivity of row 1 is the table's 0.47, not (15 - 8) / 15.
    BrushPresetLibrary library;
    library.fill();
    // (15 − 8) / 15 is about 0.4667, while the stored value is 0.47. Sensitivity is taken from the
    // table, not derived from the two widths.
    EXPECT_NE(library.find(presetId(0, 1))->widthSensitivity, (15.0f - 8.0f) / 15.0f);
    EXPECT_EQ(library.groupNames[0], "Preset");
    EXPECT_EQ(library.groupNames[3], "Docked Preset");
    EXPECT_EQ(library.defaultBrushId, 2);
    EXPECT_EQ(library.defaultEraserId, 3);
}

// Group 4 is past the four groups. Group 2 has six presets, so index 6 is out, and group 0 has
// fifteen, so 14 is its last valid index.
TEST(BrushPresets, UnknownGroupsAndIndicesFailAndTheFactoryCopyStays)
{
    BrushPresetLibrary library;
    library.fill();
    BrushPreset p;
    EXPECT_FALSE(library.getPreset(presetId(4, 0), false, &p));
    EXPECT_FALSE(library.getPreset(presetId(2, 6), false, &p));
    EXPECT_FALSE(library.getPreset(presetId(0, 15), false, &p));
    EXPECT_TRUE(library.getPreset(presetId(0, 14), false, &p));
    // The setters change the working copy only. The factory table keeps row 3's width of 40, and
    // restoreFactory copies it back along with the opacity of 0.05.
    library.setWidth(presetId(0, 3), 77);
    library.setOpacity(presetId(0, 3), 0.5f);
    library.setWidth(presetId(9, 0), 77);  // nothing there: nothing happens
    EXPECT_EQ(library.find(presetId(0, 3))->width, 77);
    EXPECT_EQ(library.factory[0][3].width, 40);
    library.fill();  // only when empty
    EXPECT_EQ(library.find(presetId(0, 3))->width, 77);
    library.restoreFactory();
    EXPECT_EQ(library.find(presetId(0, 3))->width, 40);
    EXPECT_EQ(library.find(presetId(0, 3))->opacity, 0.05f);
}

// Scaled reads multiply both widths by the factor and hold them between 2 and 128, then set the
// sensitivity to (width − minimum) / width.
TEST(BrushPresets, ScalingMultipliesClampsAndRecomputesTheSensitivity)
{
    BrushPresetLibrary library;
    library.fill();
    library.penScalesWithZoom = true;
    library.penScaleFactor = 2;
    BrushPreset p;
    ASSERT_TRUE(library.getPreset(presetId(PRESET_GROUP_DOCKED_ERASERS, 1), false, &p));  // width 80, minimum 70
    // 80 × 2 = 160 and 70 × 2 = 140 both clamp to 128, so the two widths are equal and the
    // sensitivity becomes 0.
    EXPECT_EQ(p.width, 128);
    EXPECT_EQ(p.minimumWidth, 128);
    EXPECT_EQ(p.widthSensitivity, 0);
    ASSERT_TRUE(library.getPreset(presetId(0, 1), false, &p));  // 15 and 8
    EXPECT_EQ(p.width, 30);
    EXPECT_EQ(p.minimumWidth, 16);
    // 15 × 2 = 30 and 8 × 2 = 16 give (30 − 16) / 30 = 14/30, which replaces the table's 0.47.
    EXPECT_FLOAT_EQ(p.widthSensitivity, 14.0f / 30.0f);
    library.penScaleFactor = 0.1f;
    ASSERT_TRUE(library.getPreset(presetId(0, 6), false, &p));  // 4 → 0.4, at least 2
    EXPECT_EQ(p.width, 2);
    // A raw read ignores the factor, and so does a scaled read once penScalesWithZoom is off.
    ASSERT_TRUE(library.getPreset(presetId(0, 6), true, &p));  // raw
    EXPECT_EQ(p.width, 4);
    library.penScalesWithZoom = false;
    ASSERT_TRUE(library.getPreset(presetId(0, 6), false, &p));
    EXPECT_EQ(p.width, 4);
}

// The seed is shared state: the random script commands draw from it too, which is why they give
// the same 10, 8, 3.
TEST(BrushPresets, TheRandomDrawGivesTenEightThreeFromTheStart)
{
    randomPresetSeed() = RANDOM_PRESET_SEED;
    EXPECT_EQ(drawRandomPresetIndex(15), 10);
    EXPECT_EQ(drawRandomPresetIndex(15), 8);
    EXPECT_EQ(drawRandomPresetIndex(15), 3);
    const uint32_t seed = randomPresetSeed();
    // A group of zero presets returns −1 and leaves the seed as it was.
    EXPECT_EQ(drawRandomPresetIndex(0), -1);
    EXPECT_EQ(randomPresetSeed(), seed) << "an empty group draws nothing";
    // Puts the seed back so later tests start from the same point.
    randomPresetSeed() = RANDOM_PRESET_SEED;
}

// The tested points 0, 0.5, 0.08 and 1 agree with 2·64^position, which gives 2, 16, about 2.79 and
// 128. Positions outside 0..1 clamp to 2 and 128, and 0.07 still gives exactly 2.
TEST(BrushPresets, SliderArithmetic)
{
    struct Case {
        float position;
        float width;
    } cases[] = {{0, 2}, {0.07f, 2}, {0.5f, 16}, {1, 128}, {-1, 2}, {2, 128}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(widthFromSlider(c.position), c.width) << c.position;
    EXPECT_NEAR(widthFromSlider(0.08f), 2.79f, 0.01f);
    // The two-argument form treats the first value as a fraction of the second: 50 of 100 is
    // position 0.5, which is 16 pixels.
    EXPECT_FLOAT_EQ(widthFromSlider(50, 100), 16);
    EXPECT_FLOAT_EQ(sliderFromWidth(16), 0.5f);
    EXPECT_FLOAT_EQ(sliderFromWidth(128), 1.0f);
    EXPECT_FLOAT_EQ(sliderFromWidth(1000), 1.0f);
    EXPECT_FLOAT_EQ(sliderFromWidth(1), 0.0f);
    // Widths at or below 2 all map to position 0, and widths at or above 128 map to 1.
    EXPECT_FLOAT_EQ(sliderFromWidth(2), 0.0f);
    // Labels cut the fraction off rather than rounding: 2.79 shows as "2 px" and 0.999 as "99 %".
    EXPECT_EQ(widthText(widthFromSlider(0.08f)), "2 px");
    EXPECT_EQ(widthText(64), "64 px");
    EXPECT_EQ(opacityText(0.2f), "20 %");
    EXPECT_EQ(opacityText(0.999f), "99 %");
}

// For a 100 × 50 picture the stroke runs from (10, 20) at pressure 0.2 to (90, 35) at pressure 1.
// Pressure rises linearly as 0.2 + 0.8·i/7, and with the third argument false the last point stops
// at x = 80.
TEST(BrushPresets, ThePreviewStrokeFollowsItsCurve)
{
    GfxSample s[PREVIEW_SAMPLE_COUNT];
    BrushPresetPreview::strokeSamples(100, 50, true, s);
    EXPECT_FLOAT_EQ(s[0].x, 10);
    EXPECT_FLOAT_EQ(s[0].y, 20);
    EXPECT_FLOAT_EQ(s[0].pressure, 0.2f);
    EXPECT_FLOAT_EQ(s[7].x, 90);
    EXPECT_FLOAT_EQ(s[7].y, 35);
    EXPECT_FLOAT_EQ(s[7].pressure, 1.0f);
    EXPECT_FLOAT_EQ(s[4].pressure, 0.2f + 0.8f * 4 / 7);
    BrushPresetPreview::strokeSamples(100, 50, false, s);
    EXPECT_FLOAT_EQ(s[7].x, 80);
    // Fitting: g = min(0.06 w, 0.3 h); l = half the width, three times for a wide marker.
    const BrushPreset thick{1, 0, 0, 40, 1, 1, 1};
    // Here g = min(6, 15) = 6 and l = 40/2 = 20, so the drawn width is 40·6/20 = 12. Without
    // fitting, the width stays 40.
    EXPECT_FLOAT_EQ(BrushPresetPreview::pictureWidth(thick, 100, 50, true), 40 * 6.0f / 20.0f);
    EXPECT_FLOAT_EQ(BrushPresetPreview::pictureWidth(thick, 100, 50, false), 40);
    const BrushPreset wide{2, 0, 2, 4, 0, 1, 1};
    // For type 2, l is three times half the width: 3·2 = 6, so 4·6/6 = 4.
    EXPECT_FLOAT_EQ(BrushPresetPreview::pictureWidth(wide, 100, 50, true), 4 * 6.0f / 6.0f);
    const BrushPreset thin{0, 0, 0, 4, 1, 1, 0};
    // Here 4·6/2 would be 12, but the result is the preset's own 4. Fitting only ever narrows the
    // stroke.
    EXPECT_FLOAT_EQ(BrushPresetPreview::pictureWidth(thin, 100, 50, true), 4);
}

// ---- the panel on a controller -----------------------------------------------------------

class BrushPanel : public PanelTest {
protected:
    GUIBrushPanelController& panel() { return GUIBrushPanelController::instance(); }
    // Searches one variant's buttons by preset id. It returns nullptr when that variant is not
    // showing the preset's group.
    static GUIPresetButton* button(GUIBrushPanelController::Variant& v, int32_t id)
    {
        for (const auto& b : v.presets)
            if (b->presetId() == id) return b.get();
        return nullptr;
    }
};

TEST_F(BrushPanel, EraserPresetsTurnTheEraserOnAndPenPresetsOff)
{
    startWithHud();
    // Leaving the brush tool first shows that choosing a preset switches the tool back to the
    // brush.
    c().tools().setTool(TOOL_PAN_CANVAS, false);
    panel().selectPreset(presetId(PRESET_GROUP_DOCKED_ERASERS, 2));
    EXPECT_TRUE(c().tools().state().eraserInUse);
    EXPECT_EQ(c().tools().state().eraserPresetId, presetId(3, 2));
    EXPECT_EQ(c().tools().tool(), TOOL_BRUSH);
    EXPECT_EQ(attributes(GFX_SKETCH_ERASE_MODE).eraseMode, 1);
    // Docked eraser 2 has width 50. The mini variant then lists the four docked erasers.
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 50);
    EXPECT_TRUE(panel().erasersShown());
    EXPECT_EQ(panel().mini.presets.size(), 4u);
    EXPECT_EQ(button(panel().mini, presetId(3, 2))->state, GUI_STATE_SELECTED);
    EXPECT_TRUE(panel().mini.kindSwitch->checked);

    panel().selectPreset(presetId(PRESET_GROUP_BRUSHES, 11));
    EXPECT_FALSE(c().tools().state().eraserInUse);
    EXPECT_EQ(attributes(GFX_SKETCH_ERASE_MODE).eraseMode, 0);
    // Brush 11 has opacity 0.75, and the rich variant lists all fifteen brushes.
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_OPACITY).penOpacity, 0.75f);
    EXPECT_EQ(panel().rich.presets.size(), 15u);
    EXPECT_EQ(button(panel().rich, presetId(0, 11))->state, GUI_STATE_SELECTED);
    EXPECT_EQ(button(panel().rich, presetId(0, 10))->state, GUI_STATE_NORMAL);
    EXPECT_FALSE(panel().rich.kindSwitch->checked);
    // Unknown ids select nothing.
    panel().selectPreset(presetId(7, 0));
    panel().selectPreset(presetId(0, 40));
    EXPECT_EQ(c().tools().state().penPresetId, presetId(0, 11));
}

// The engine gets 80 × 2 = 160 clamped to 128. The panel and the last applied pen show 128 / 2 =
// 64, the width before scaling.
TEST_F(BrushPanel, WithScalingAtTwoAWidthOfEightyIsAppliedAs128AndShownAs64)
{
    startWithHud();
    c().tools().setPenScaleWithZoom(true);
    c().tools().applyPenScale(2.0f);
    panel().selectPreset(presetId(PRESET_GROUP_DOCKED_ERASERS, 1));  // width 80
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 128);
    EXPECT_FLOAT_EQ(lastAppliedPen().width, 64);
    EXPECT_EQ(lastAppliedPen().id, presetId(3, 1));
    EXPECT_EQ(panel().mini.widthButton->label->text, "64 px");
    EXPECT_EQ(panel().rich.widthValue->text, "64 px");
}

TEST_F(BrushPanel, TheSwitchAndTheTabsShowOneKindAndSelectItsPreset)
{
    startWithHud();
    GUIToggleButton& sw = *panel().mini.kindSwitch;
    ASSERT_FALSE(sw.checked);
    // The mini variant starts on the six docked brushes. Its height follows the number of buttons,
    // so switching to four erasers changes it.
    EXPECT_EQ(panel().mini.presets.size(), 6u);
    ASSERT_EQ(panel().mini.panel->y, 0) << "the default place: bottom left";
    click(sw);
    EXPECT_TRUE(sw.checked);
    EXPECT_TRUE(c().tools().state().eraserInUse);
    EXPECT_EQ(c().tools().state().eraserPresetId, DEFAULT_ERASER_PRESET_ID);
    EXPECT_EQ(panel().mini.presets.size(), 4u);
    // When the panel sits on the window's bottom, the bottom edge stays put as the height changes.
    EXPECT_EQ(panel().mini.panel->y, 0) << "standing on the window's bottom, it stays there";
    EXPECT_TRUE(panel().rich.kindSwitch->checked) << "the rich tabs follow";
    // Away from the bottom the top edge stays instead.
    panel().mini.panel->moveTo(0, 300);
    const int32_t top = panel().mini.panel->y + panel().mini.panel->height;
    click(sw);
    EXPECT_FALSE(c().tools().state().eraserInUse);
    EXPECT_EQ(c().tools().state().penPresetId, DEFAULT_PEN_PRESET_ID);
    // Away from the bottom, the top edge stays put instead.
    EXPECT_EQ(panel().mini.panel->y + panel().mini.panel->height, top);

    // A preset button is a click away.
    GUIPresetButton* marker = button(panel().mini, presetId(2, 1));
    ASSERT_NE(marker, nullptr);
    click(*marker);
    EXPECT_EQ(c().tools().state().penPresetId, presetId(2, 1));
    // Docked brush 1 has width 20, and selecting it also marks its button.
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 20);
    EXPECT_EQ(marker->state, GUI_STATE_SELECTED);

    // The rich tab bar switches the same way (the panel back in its corner, clear of
    // the colour panel above it).
    panel().mini.panel->moveTo(0, 0);
    panel().setMode(GUI_DOCK_RICH);
    hud().layout(0, 0, WIDTH, HEIGHT);
    GUIToggleButton& tabs = *panel().rich.kindSwitch;
    // Clicking three quarters of the way across the tab bar lands on the right-hand tab, which
    // shows the full eraser group (1), not the docked one.
    click(tabs.x + tabs.width * 3 / 4, tabs.y + tabs.height / 2);
    EXPECT_TRUE(c().tools().state().eraserInUse);
    EXPECT_EQ(panel().rich.shownGroup, PRESET_GROUP_ERASERS);
}

TEST_F(BrushPanel, WidthAndOpacityButtonsOpenTheirSlidersBesideThePanel)
{
    startWithHud();
    auto& mini = panel().mini;
    click(*mini.widthButton);
    ASSERT_TRUE(mini.widthPopup->visible);
    EXPECT_EQ(mini.widthButton->state, GUI_STATE_SELECTED);
    EXPECT_FALSE(mini.opacityPopup->visible);
    // The slider opens at the current pen's width of 40.
    EXPECT_FLOAT_EQ(mini.widthPopup->slider->getValue(), sliderFromWidth(40));  // the docked brush 2
    EXPECT_GE(mini.widthPopup->x, mini.panel->x + mini.panel->width) << "to the right of the panel";
    // Dragging its slider to the end: 128 pixels, shown on the button.
    GUISlider& slider = *mini.widthPopup->slider;
    // The drag ends 30 pixels past the slider's right end, so the value clamps to 1, which is 128
    // pixels. The new width is written into the library preset as well as the engine.
    drag(slider.thumb->x + slider.thumb->width / 2, slider.thumb->y + slider.thumb->height / 2,
         slider.x + slider.width + 30, slider.y + slider.height / 2);
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 128);
    EXPECT_EQ(mini.widthButton->label->text, "128 px");
    EXPECT_EQ(BrushPresetLibrary::instance().find(DEFAULT_PEN_PRESET_ID)->width, 128);
    // The opacity button swaps the pop-ups; the slider is the opacity.
    click(*mini.opacityButton);
    EXPECT_FALSE(mini.widthPopup->visible);
    ASSERT_TRUE(mini.opacityPopup->visible);
    EXPECT_FLOAT_EQ(mini.opacityPopup->slider->getValue(), 0.2f);
    GUISlider& opacity = *mini.opacityPopup->slider;
    // A click at the slider's middle sets about 0.5. The label is compared with whatever the
    // engine holds, not with a fixed text.
    click(opacity.x + opacity.width / 2, opacity.y + opacity.height / 2);
    EXPECT_NEAR(attributes(GFX_SKETCH_PEN_OPACITY).penOpacity, 0.5f, 0.01f);
    EXPECT_EQ(mini.opacityButton->label->text, opacityText(attributes(GFX_SKETCH_PEN_OPACITY).penOpacity));
    // A second click hides it; switching to the erasers hides any.
    click(*mini.opacityButton);
    EXPECT_FALSE(mini.opacityPopup->visible);
    EXPECT_EQ(mini.opacityButton->state, GUI_STATE_NORMAL);
    click(*mini.widthButton);
    // Switching to the erasers closes the open width pop-up and clears its button's selected
    // state.
    click(*mini.kindSwitch);
    EXPECT_FALSE(mini.widthPopup->visible);
    EXPECT_EQ(mini.widthButton->state, GUI_STATE_NORMAL);
}

TEST_F(BrushPanel, RichSlidersSetTheCurrentPreset)
{
    startWithHud();
    panel().setMode(GUI_DOCK_RICH);
    auto& rich = panel().rich;
    // Setting a slider's value directly applies it just as dragging would. A position of 0.5 is 16
    // pixels, and both variants relabel.
    rich.opacitySlider->setValue(0.5f);
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_OPACITY).penOpacity, 0.5f);
    EXPECT_EQ(rich.opacityValue->text, "50 %");
    rich.widthSlider->setValue(0.5f);
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 16);
    EXPECT_EQ(rich.widthValue->text, "16 px");
    EXPECT_EQ(panel().mini.widthButton->label->text, "16 px") << "both variants show it";
}

TEST_F(BrushPanel, KeysThatChangeThePenShowAtTheNextFrame)
{
    startWithHud();
    registerToolCommands(commandRegistry());
    // Hotkeys change the pen through the command registry. The panel labels only change once the
    // document events are delivered.
    commandRegistry().runLine("hotkeyIncreasePenWidth");
    commandRegistry().runLine("hotkeyPenOpacity5");
    EXPECT_NE(panel().mini.widthButton->label->text, "41 px");
    hud().deliverDocumentEvents(c());
    // One press of the width hotkey moves the width from 40 to 41.
    EXPECT_EQ(panel().mini.widthButton->label->text, "41 px");
    EXPECT_EQ(panel().mini.opacityButton->label->text, "50 %");
    commandRegistry().runLine("hotkeyEraser");
    hud().deliverDocumentEvents(c());
    EXPECT_TRUE(panel().erasersShown());
    EXPECT_EQ(panel().mini.widthButton->label->text, "12 px");
}

TEST_F(BrushPanel, ScriptCommandsDefaultsAndTheSharedRandomDraw)
{
    startWithHud();
    // A local registry, so only the interface commands are registered in it.
    CommandRegistry registry;
    registerInterfaceCommands(registry);
    for (const char* name : {"brush.default", "eraser.default", "brush.random", "eraser.random", "brush.click"})
        ASSERT_NE(registry.findCommand(name), nullptr) << name;
    EXPECT_EQ(registry.findCommand("brush.random")->description, "select random built-in brush");
    registry.runLine("eraser.default");
    EXPECT_EQ(c().tools().state().eraserPresetId, presetId(3, 0));
    EXPECT_TRUE(c().tools().state().eraserInUse);
    registry.runLine("brush.default");
    EXPECT_EQ(c().tools().state().penPresetId, presetId(2, 0));
    EXPECT_FALSE(c().tools().state().eraserInUse);
    // One seed for both commands: 10, 8, 3.
    randomPresetSeed() = RANDOM_PRESET_SEED;
    // Brush and eraser random draws share one seed, so they take 10, 8 and 3 in turn. Brush 3
    // carries opacity 0.05.
    registry.runLine("brush.random");
    EXPECT_EQ(c().tools().state().penPresetId, presetId(0, 10));
    registry.runLine("eraser.random");
    EXPECT_EQ(c().tools().state().eraserPresetId, presetId(1, 8));
    registry.runLine("brush.random");
    EXPECT_EQ(c().tools().state().penPresetId, presetId(0, 3));
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_OPACITY).penOpacity, 0.05f);

    // brush.click: a press (odd first value) at a random point of the panel.
    unsigned seed = 1;
    // Finds the first seed whose first rand() is odd. brush.click reads that first value to decide
    // whether it presses.
    for (;; ++seed) {
        std::srand(seed);
        if (std::rand() & 1) break;
    }
    std::srand(seed);
    // Skips the press value. The next two values, masked to 16 bits and divided by 65535, give
    // fractions of the panel's width and height for the click point.
    std::rand();
    GUIPanel& mini = *panel().mini.panel;
    const int32_t x = mini.x + static_cast<int32_t>(static_cast<float>(std::rand() & 0xFFFF) / 65535.0f * mini.width);
    const int32_t y = mini.y + static_cast<int32_t>(static_cast<float>(std::rand() & 0xFFFF) / 65535.0f * mini.height);
    GUIPickRecord expected{x, y};
    // Picks the widget under that point the way the panel would. The seed is then reset, so the
    // command draws the same three values.
    mini.pick(expected);
    std::srand(seed);
    registry.runLine("brush.click");
    EXPECT_EQ(mini.pressed, expected.target);
    // Releases the press at a point outside the panel, so the panel is not left pressed.
    mini.mouseUp(-100, -100);
}

TEST_F(BrushPanel, PicturesAreDrawnByTheEngineAndAgainWhenAPresetChanges)
{
    startWithHud();
    panel().prepareFrame();
    GUIPresetButton* pencil = button(panel().mini, presetId(2, 1));  // a 20-pixel black marker
    ASSERT_NE(pencil, nullptr);
    ASSERT_TRUE(pencil->picture);
    const GUITexture& picture = *pencil->picture;
    // At scale 1 the button picture is 66 × 28. Dark pixels have red and green below 40, and paper
    // pixels have red and blue at 255.
    EXPECT_EQ(picture.width, 66);
    EXPECT_EQ(picture.height, 28);
    int dark = 0, white = 0;
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        if (picture.pixels[i] < 40 && picture.pixels[i + 1] < 40) ++dark;
        if (picture.pixels[i] == 255 && picture.pixels[i + 2] == 255) ++white;
    }
    EXPECT_GT(dark, 100) << "the stroke";
    EXPECT_GT(white, 500) << "the paper";
    const int32_t rendered = panel().mini.preview->renders;
    panel().prepareFrame();
    // The render counter proves caching: a frame with no changes draws nothing. Changing one
    // preset's opacity draws exactly one new picture, held in a new texture object.
    EXPECT_EQ(panel().mini.preview->renders, rendered) << "nothing changed, nothing drawn";
    panel().setOpacity(0.3f, presetId(2, 1), true);
    panel().prepareFrame();
    EXPECT_EQ(panel().mini.preview->renders, rendered + 1) << "only the changed preset";
    ASSERT_TRUE(pencil->picture);
    EXPECT_NE(pencil->picture.get(), &picture);

    // An eraser's picture: white on grey.
    panel().showGroup(true);
    panel().prepareFrame();
    GUIPresetButton* eraser = button(panel().mini, presetId(3, 0));
    ASSERT_TRUE(eraser && eraser->picture);
    int grey = 0, lit = 0;
    for (size_t i = 0; i < eraser->picture->pixels.size(); i += 4) {
        // Eraser pictures are drawn on a grey paper, whose red channel equals
        // PREVIEW_ERASER_PAPER, with the stroke in full white.
        if (eraser->picture->pixels[i] == PREVIEW_ERASER_PAPER) ++grey;
        if (eraser->picture->pixels[i] == 255) ++lit;
    }
    EXPECT_GT(grey, 300);
    EXPECT_GT(lit, 100);
    // The engine's error channel is left clean for the controller.
    EXPECT_EQ(gfxGetLastError(c().engine()), GFX_OK);
}

TEST_F(BrushPanel, RestoringThePensBringsTheFactoryValuesBack)
{
    startWithHud();
    MenuCommands menus(window_);
    menus.setController(&c());
    // Without this listener, restoring the defaults through the menus would not reach the HUD.
    hud().listenForDefaults(menus);
    panel().setWidth(99, DEFAULT_PEN_PRESET_ID);
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 99);
    panel().setMode(GUI_DOCK_RICH);
    // Restoring pens resets the library, the pen in use and the labels, but not the panel mode.
    // Only a layout restore brings back the mini variant.
    menus.restoreDefaults(DEFAULTS_PENS);
    EXPECT_FLOAT_EQ(BrushPresetLibrary::instance().find(DEFAULT_PEN_PRESET_ID)->width, 40);
    EXPECT_FLOAT_EQ(attributes(GFX_SKETCH_PEN_WIDTH).penWidth, 40) << "the pen in use follows";
    EXPECT_EQ(panel().mini.widthButton->label->text, "40 px");
    EXPECT_EQ(panel().mode(), GUI_DOCK_RICH) << "pens leave the layout alone";
    menus.restoreDefaults(DEFAULTS_LAYOUT);
    EXPECT_EQ(panel().mode(), GUI_DOCK_MINI);
}

TEST_F(BrushPanel, PicturesOfBothVariantsInBothThemesAndScales)
{
    // Four passes cover two themes and two scales. The HUD is rebuilt on each pass because the
    // scale is only chosen at build time.
    for (int32_t theme : {GUI_THEME_LIGHT, GUI_THEME_DARK}) {
        for (int32_t scale : {1, 2}) {
            GUIResources::instance().theme = theme;
            if (!controller_) startWithHud(scale);
            hud().reset();
            hud().build(&c(), VELLUMIN_RESOURCES, scale == 2, guiTestFonts());
            hud().layOut();
            panel().selectPreset(presetId(2, 4));
            panel().prepareFrame();
            const std::string suffix = themeName() + "_" + std::to_string(scale) + "x";
            // The width pop-up is opened for the first picture only; keepPanel makes room for it.
            // It is closed again before the eraser pictures.
            panel().toggleWidthPopup();
            keepPanel(*panel().mini.panel, "brush_mini_" + suffix);
            panel().toggleWidthPopup();
            panel().showGroup(true);
            panel().prepareFrame();
            keepPanel(*panel().mini.panel, "brush_mini_erasers_" + suffix);
            panel().setMode(GUI_DOCK_RICH);
            panel().prepareFrame();
            keepPanel(*panel().rich.panel, "brush_rich_erasers_" + suffix);
            panel().showGroup(false);
            panel().prepareFrame();
            keepPanel(*panel().rich.panel, "brush_rich_" + suffix);
            // Returns to the mini variant so the next pass starts from the same state.
            panel().setMode(GUI_DOCK_MINI);
        }
    }
}

}  // namespace
