// Sliders, the two-thumb range slider, the slider pop-up panel, the vertical scroll
// bar and the scroll list.
#pragma once

#include "GUI/GUIPanel.h"
#include "GUI/GUIWidget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* SLIDER_TRACK_IMAGE = "/SliderPanel/sliderbar_bg.png";
inline constexpr const char* SLIDER_FILL_IMAGE = "/SliderPanel/slider_tracker_fill.png";
inline constexpr const char* SLIDER_THUMB_IMAGE = "/SliderPanel/slider_thumb_right.png";
inline constexpr const char* SLIDER_LOWER_THUMB_IMAGE = "/SliderPanel/slider_thumb_left.png";

// [SECTION] GUISlider
// A value between minimum and maximum, set by pressing or dragging along the track.
class GUISlider : public GUIContainer {
public:
    GUISlider();

    void pick(GUIPickRecord& record) override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseDrag(int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool releaseOutside(int32_t x, int32_t y) override;
    void measure() override {}
    void setPosition(int32_t x, int32_t y) override;

    // Loads the three images; an empty name leaves that part without one.
    void setImages(const std::string& track, const std::string& fill, const std::string& thumbImage);
    void setRange(float low, float high);
    // Clamps to the range; a change re-places the fill and thumb and calls the handlers.
    void setValue(float v);
    float getValue() const { return value; }
    void addValueChangedHandler(std::function<void(float)> handler) { valueChanged.push_back(std::move(handler)); }
    void setVertical(bool flag) { vertical = flag; }
    // minimum + (maximum − minimum) × offset / length along the slider.
    float valueFromPointer(int32_t px, int32_t py) const;

    std::vector<std::function<void(float)>> valueChanged;
    float value = 0.0f;
    float maximum = 1.0f;
    float minimum = 0.0f;
    std::shared_ptr<GUIImage> thumb;
    std::shared_ptr<GUIImage> fill;
    std::shared_ptr<GUIImage> track;
    bool vertical = false;
    bool dragging = false;

protected:
    virtual void placeParts();
    bool onThumb(const GUIImage& part, int32_t px, int32_t py) const;
};

// [SECTION] GUIRangeSlider
// A second, lower value with its own thumb; neither passes the other.
class GUIRangeSlider : public GUISlider {
public:
    GUIRangeSlider();

    void pick(GUIPickRecord& record) override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseDrag(int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool releaseOutside(int32_t x, int32_t y) override;
    void draw() override;

    void setLowerValue(float v);
    float getLowerValue() const { return lowerValue; }
    // The lower value never exceeds `lowerMaximum`; the upper never goes below `upperMinimum`.
    void setLowerBounds(float lowerMaximum, float upperMinimum);
    // The upper value as a drag sets it: at least the lower value and its own bound.
    void setUpperValue(float v);
    void addLowerValueChangedHandler(std::function<void(float)> handler) { lowerChanged.push_back(std::move(handler)); }

    float lowerValue = 0.0f;
    float lowerUpperBound = 1.0f;
    float upperLowerBound = 0.0f;
    bool draggingLower = false;
    std::shared_ptr<GUIImage> lowerThumb;
    std::vector<std::function<void(float)>> lowerChanged;

protected:
    void placeParts() override;

private:
    void dragTo(int32_t px, int32_t py);
};

// [SECTION] GUISliderPanel
// A small panel holding one slider, with a "%d%%" read-out when asked.
class GUISliderPanel : public GUIPanel {
public:
    GUISliderPanel(int32_t panelId, int32_t style, bool showPercent, bool vertical);
    void build() override;

    void setValue(float v);
    void addValueChangedHandler(std::function<void(float)> handler) { slider->addValueChangedHandler(std::move(handler)); }
    // "%d%%" of the value's place in the range, truncated.
    static std::string percentText(float value, float minimum, float maximum);

    std::shared_ptr<GUISlider> slider;
    std::shared_ptr<GUITextLabel> percent;
    bool showPercent;
    bool vertical;
};

// [SECTION] GUIScrollBar
// Vertical; fraction 0 at the top, 1 at the bottom.
class GUIScrollBar : public GUIWidget {
public:
    static constexpr int32_t WIDTH = 10;
    static constexpr int32_t MINIMUM_THUMB = 16;

    GUIScrollBar();
    void draw() override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseDrag(int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool releaseOutside(int32_t x, int32_t y) override;
    void setPosition(int32_t x, int32_t y) override;

    // Content and window lengths in device pixels; the thumb is sized from them.
    void setContentLength(int32_t length);
    float fraction() const;
    void setFraction(float f);
    void addScrollStartHandler(std::function<void(float)> handler) { scrollStart.push_back(std::move(handler)); }
    void addScrollEndHandler(std::function<void(float)> handler) { scrollEnd.push_back(std::move(handler)); }

    int32_t thumbY() const { return thumb.y; }
    int32_t thumbLength() const { return thumb.height; }

    GUIThreeSlice trackSlice;
    GUIThreeSlice thumb;
    int32_t contentLength = 0;
    bool pageClick = true;
    bool dragging = false;
    int32_t pressY = 0;
    int32_t pressOffset = 0;
    std::vector<std::function<void(float)>> scrollStart;
    std::vector<std::function<void(float)>> scrollEnd;
    std::function<void(float)> scrolled;  // the list follows

private:
    void sizeThumb();
    void moveThumbTo(int32_t thumbBottom);
};

// [SECTION] GUIScrollList
class GUIScrollList : public GUIContainer {
public:
    explicit GUIScrollList(int32_t rowOrientation = GUI_COLUMN);

    void draw() override;
    void pick(GUIPickRecord& record) override;
    void measure() override {}
    void setPosition(int32_t x, int32_t y) override;

    void addRow(GUIWidgetRef row);
    void clearRows();
    void scrollTo(float fraction);
    void ensureVisible(size_t row);
    // The rows' length along the list's axis, and the window they show through.
    int32_t contentLength() const;
    int32_t visibleLength() const;

    std::vector<GUIWidgetRef> rows;
    std::shared_ptr<GUIScrollBar> scrollBar;
    int32_t rowOrientation;
    int32_t scrollOffset = 0;  // device pixels the rows are shifted by

private:
    void placeRows();
    void updateBar();
};
