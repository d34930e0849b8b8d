// Sliders, the range slider, the slider panel, the scroll bar and the scroll list.
#include "GUI/GUISlider.h"
#include "GuiTestSupport.h"

namespace {

using Sliders = GuiTest;

std::shared_ptr<GUISlider> slider200()
{
    auto slider = std::make_shared<GUISlider>();
    slider->setSize(200, 20);
    slider->setImages(SLIDER_TRACK_IMAGE, SLIDER_FILL_IMAGE, SLIDER_THUMB_IMAGE);
    slider->setPosition(100, 50);
    return slider;
}

TEST_F(Sliders, SetValueClampsAndCallsTheHandlersOncePerChange)
{
    auto slider = slider200();
    std::vector<float> values;
    slider->addValueChangedHandler([&](float v) { values.push_back(v); });
    slider->setValue(3.0f);
    slider->setValue(3.0f);
    slider->setValue(-1.0f);
    EXPECT_EQ(values, (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(Sliders, PressOnTheTrackJumpsAndTheFillAndThumbFollow)
{
    auto slider = slider200();
    EXPECT_TRUE(slider->mouseDown(false, 150, 60));  // offset 50 of 200
    EXPECT_FLOAT_EQ(slider->value, 0.25f);
    EXPECT_EQ(slider->fill->width, 50);
    EXPECT_EQ(slider->fill->x, slider->track->x);
    EXPECT_EQ(slider->thumb->x, 100 + 50 - slider->thumb->width / 2);
    // The thumb is centred across the track.
    EXPECT_EQ(slider->thumb->y, slider->track->y - (slider->thumb->height - slider->track->height) / 2);
    slider->mouseDrag(260, 10);
    EXPECT_FLOAT_EQ(slider->value, 0.8f);
    slider->mouseUp(400, 10);  // past the end: the maximum, and the drag ends
    EXPECT_FLOAT_EQ(slider->value, 1.0f);
    EXPECT_FALSE(slider->dragging);
    EXPECT_FALSE(slider->mouseDrag(150, 60));
    EXPECT_FALSE(slider->mouseDown(false, 150, 200));  // not on the slider

    // Vertical: along y from the bottom edge.
    auto vertical = std::make_shared<GUISlider>();
    vertical->setVertical(true);
    vertical->setRange(0, 100);
    vertical->setSize(20, 100);
    vertical->setPosition(0, 0);
    vertical->mouseDown(false, 10, 30);
    EXPECT_FLOAT_EQ(vertical->value, 30.0f);
    EXPECT_EQ(vertical->fill->height, 30);
}

TEST_F(Sliders, TheThumbCountsAsPartOfTheSliderWhereItSticksOut)
{
    auto slider = slider200();
    slider->setValue(1.0f);
    GUIPickRecord record{slider->thumb->x + slider->thumb->width - 1, 60};
    ASSERT_GT(record.x, 300);  // beyond the slider's right edge
    slider->pick(record);
    EXPECT_EQ(record.target, slider);
}

TEST_F(Sliders, RangeSliderValuesNeverCross)
{
    auto range = std::make_shared<GUIRangeSlider>();
    range->setSize(200, 20);
    range->setImages(SLIDER_TRACK_IMAGE, SLIDER_FILL_IMAGE, SLIDER_THUMB_IMAGE);
    range->setPosition(0, 0);
    range->setValue(0.6f);
    range->setLowerValue(0.3f);
    range->setLowerBounds(0.9f, 0.1f);
    std::vector<float> lower;
    range->addLowerValueChangedHandler([&](float v) { lower.push_back(v); });

    range->setUpperValue(0.2f);  // below the lower value: raised to it
    EXPECT_FLOAT_EQ(range->value, 0.3f);
    range->setValue(0.6f);
    range->setLowerValue(0.95f);  // above the upper value: lowered to it
    EXPECT_FLOAT_EQ(range->lowerValue, 0.6f);
    range->setValue(1.0f);
    range->setLowerValue(0.95f);  // above its own bound
    EXPECT_FLOAT_EQ(range->lowerValue, 0.9f);
    EXPECT_EQ(range->lowerThumb->x, static_cast<int32_t>(0.9f * 200) - range->lowerThumb->width / 2);
    EXPECT_EQ(lower, (std::vector<float>{0.6f, 0.9f}));

    // A press short of the lower thumb moves the lower value; elsewhere the upper one.
    range->setLowerValue(0.5f);
    range->mouseDown(false, 20, 10);
    range->mouseUp(20, 10);
    EXPECT_FLOAT_EQ(range->lowerValue, 0.1f);
    range->mouseDown(false, 150, 10);
    range->mouseDrag(5, 10);  // dragged below the lower value: held at it
    EXPECT_FLOAT_EQ(range->value, 0.1f);
    range->mouseUp(5, 10);
}

TEST_F(Sliders, SliderPanelShowsThePercentage)
{
    EXPECT_EQ(GUISliderPanel::percentText(0.345f, 0, 1), "34%");
    EXPECT_EQ(GUISliderPanel::percentText(60, 40, 100), "33%");
    GUISliderPanel panel(4003, GUI_FRAME_CLOSED, true, false);
    panel.build();
    panel.setValue(0.5f);
    EXPECT_EQ(panel.percent->text, "50%");
    panel.slider->setValue(0.25f);  // moved by the user
    EXPECT_EQ(panel.percent->text, "25%");
}

std::shared_ptr<GUIScrollList> listOfRows(int rows, int32_t rowHeight, int32_t listHeight)
{
    auto list = std::make_shared<GUIScrollList>();
    list->setSize(120, listHeight);
    for (int i = 0; i < rows; ++i) {
        auto row = std::make_shared<GUIImage>();
        row->setSize(100, rowHeight);
        list->addRow(row);
    }
    list->setPosition(0, 0);
    return list;
}

TEST_F(Sliders, ScrollFractionFollowsTheThumbAndMovesTheRows)
{
    auto list = listOfRows(10, 20, 100);  // 200 of content in a window of 100
    GUIScrollBar& bar = *list->scrollBar;
    EXPECT_FLOAT_EQ(bar.fraction(), 0.0f);
    EXPECT_EQ(bar.thumbLength(), 50);
    EXPECT_EQ(bar.thumbY(), 50);  // at the top
    EXPECT_EQ(list->rows[0]->y, 80);  // the first row at the top of the window

    // Dragging the thumb to the bottom scrolls to the end.
    std::vector<float> starts, ends;
    bar.addScrollStartHandler([&](float f) { starts.push_back(f); });
    bar.addScrollEndHandler([&](float f) { ends.push_back(f); });
    ASSERT_TRUE(bar.mouseDown(false, bar.x + 2, 60));
    bar.mouseDrag(bar.x + 2, -500);
    EXPECT_EQ(bar.thumbY(), 0);
    EXPECT_FLOAT_EQ(bar.fraction(), 1.0f);
    EXPECT_EQ(list->scrollOffset, 100);
    EXPECT_EQ(list->rows[9]->y, 0);  // the last row at the bottom
    bar.mouseUp(bar.x + 2, -500);
    EXPECT_EQ(starts, std::vector<float>{0.0f});
    EXPECT_EQ(ends, std::vector<float>{1.0f});

    // A page click above the thumb moves it one thumb length up.
    bar.mouseDown(false, bar.x + 2, 95);
    bar.mouseUp(bar.x + 2, 95);
    EXPECT_EQ(bar.thumbY(), 50);
    EXPECT_FLOAT_EQ(bar.fraction(), 0.0f);

    list->ensureVisible(7);
    EXPECT_EQ(list->rows[7]->y, 0);
}

TEST_F(Sliders, AListShorterThanItsWindowNeverScrolls)
{
    auto list = listOfRows(3, 20, 100);
    GUIScrollBar& bar = *list->scrollBar;
    EXPECT_FLOAT_EQ(bar.fraction(), 0.0f);
    ASSERT_TRUE(bar.mouseDown(false, bar.x + 2, 50));
    bar.mouseDrag(bar.x + 2, 400);
    bar.mouseDrag(bar.x + 2, -400);
    EXPECT_FLOAT_EQ(bar.fraction(), 0.0f);
    EXPECT_EQ(bar.thumbY(), 0);
    EXPECT_EQ(list->scrollOffset, 0);
    EXPECT_EQ(list->rows[0]->y, 80);
}

}  // namespace
