/*
 * Implements the value slider and the widgets built on it: a two-thumb range slider, a small panel
 * with a slider and a percent label, a scroll bar drawn from sliced images, and a scroll list
 * whose rows move by an offset taken from that bar. GUISlider keeps value within minimum..maximum.
 * On every change it calls placeParts, which lays out the track, fill and thumb images from the
 * value's fraction of the range, and then it runs its valueChanged handlers. The scroll bar
 * measures its thumb as a fraction, 1 at the top of the track. The scroll list turns that fraction
 * into a pixel offset over the content that does not fit and places the visible rows by it.
 */
#include "GUI/GUISlider.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>

// [SECTION] GUISlider
// [SECTION] GUIRangeSlider
// [SECTION] GUISliderPanel
// [SECTION] GUIScrollBar
// [SECTION] GUIScrollList

namespace {
// Logical pixels, multiplied by the GUI scale, added on each side of the fill across the track.
constexpr int32_t FILL_PADDING = 8;
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUISlider
// ---------------------------------------------------------------------------------------

GUISlider::GUISlider() : GUIContainer(GUI_COLUMN)
{
    // The three parts are the container's children in this order, so the thumb lies over the fill
    // and the fill over the track.
    track = std::make_shared<GUIImage>();
    fill = std::make_shared<GUIImage>();
    thumb = std::make_shared<GUIImage>();
    for (const auto& part : {track, fill, thumb}) {
        part->pickable = false;  // the slider takes the press
        children.push_back(part);
    }
    // The track and fill stretch to the sizes placeParts gives them, while the thumb keeps its
    // image size.
    track->stretch = true;
    fill->stretch = true;
}

void GUISlider::setImages(const std::string& trackImage, const std::string& fillImage, const std::string& thumbImage)
{
    // An empty name leaves the part's image as it is; a part that loads an image takes that
    // image's size, which placeParts then uses for its thickness.
    auto load = [](GUIImage& part, const std::string& name) {
        if (name.empty()) return;
        part.GUIWidget::setImage(name);
        if (part.image) {
            part.width = part.image->width;
            part.height = part.image->height;
        }
    };
    load(*track, trackImage);
    load(*fill, fillImage);
    load(*thumb, thumbImage);
    placeParts();
}

void GUISlider::setRange(float low, float high)
{
    minimum = low;
    maximum = high;
    // The old value is pulled into the new range without calling valueChanged, and the parts are
    // laid out again.
    value = std::clamp(value, std::min(low, high), std::max(low, high));
    placeParts();
}

float GUISlider::valueFromPointer(int32_t px, int32_t py) const
{
    // Example: a horizontal slider 120 wide at x = 10 with range 0..100; a press at x = 40 gives 0
    // + 100 × 30 / 120 = 25. Points outside the slider give values beyond the range, which
    // setValue clamps.
    const float offset = static_cast<float>(vertical ? py - y : px - x);
    const float length = static_cast<float>(vertical ? height : width);
    // A zero length returns the minimum instead of dividing by zero.
    if (length <= 0) return minimum;
    return minimum + (maximum - minimum) * offset / length;
}

void GUISlider::setValue(float v)
{
    // The value is clamped with max and then min, so this relies on minimum ≤ maximum. An
    // unchanged value returns before placeParts and the handlers.
    v = std::max(v, minimum);
    v = std::min(v, maximum);
    if (v == value) return;
    value = v;
    placeParts();
    // The handlers run from a copy, so a handler can add or remove handlers without breaking the
    // loop.
    const auto handlers = valueChanged;
    for (const auto& handler : handlers) handler(value);
}

void GUISlider::setPosition(int32_t px, int32_t py)
{
    x = px;
    y = py;
    placeParts();
}

void GUISlider::placeParts()
{
    const float range = maximum - minimum;
    // A zero range gives a fraction of 0, which means an empty fill.
    const float fraction = range != 0 ? std::clamp((value - minimum) / range, 0.0f, 1.0f) : 0.0f;
    const int32_t scale = guiScale();
    if (!vertical) {
        // The track runs the slider's width, centred across it.
        track->width = width;
        track->setPosition(x, y + (height - track->height) / 2);
        // Example: width 120 and fraction 0.25 give a fill 30 pixels wide, and the thumb is
        // centred at x + 30.
        fill->width = static_cast<int32_t>(static_cast<float>(width) * fraction);
        // With a track image the fill takes the track's thickness; without one it keeps its own.
        fill->height = track->image ? track->height : fill->height;
        fill->totalWidth = fill->width;
        fill->totalHeight = fill->height + 2 * FILL_PADDING * scale;
        fill->setPosition(track->x, track->visible ? track->y + (track->height - fill->height) / 2 : y);
        const int32_t thumbX = x + fill->width - thumb->width / 2;
        // With a visible track the thumb is centred across the track; without one it is centred
        // across the slider.
        const int32_t thumbY = track->visible ? track->y - (thumb->height - track->height) / 2
                                              : y + (height - thumb->height) / 2;
        thumb->setPosition(thumbX, thumbY);
    } else {
        track->height = height;
        track->setPosition(x + (width - track->width) / 2, y);
        // A vertical slider fills upward from its bottom edge, and its thumb is centred on the top
        // of the fill.
        fill->height = static_cast<int32_t>(static_cast<float>(height) * fraction);
        fill->width = track->image ? track->width : fill->width;
        fill->totalWidth = fill->width + 2 * FILL_PADDING * scale;
        fill->totalHeight = fill->height;
        fill->setPosition(track->visible ? track->x + (track->width - fill->width) / 2 : x, track->y);
        thumb->setPosition(x + (width - thumb->width) / 2, y + fill->height - thumb->height / 2);
    }
}

bool GUISlider::onThumb(const GUIImage& part, int32_t px, int32_t py) const
{
    // Only a visible part with an image can be hit, and its edges count as on it.
    return part.visible && part.image && px >= part.x && px <= part.x + part.width && py >= part.y &&
           py <= part.y + part.height;
}

void GUISlider::pick(GUIPickRecord& record)
{
    // The thumb belongs to the slider even where it sticks out.
    if (!visible || !pickable) return;
    // The press is claimed inside the slider's rectangle or on the thumb, even where the thumb
    // reaches past that rectangle.
    if (hitTest(record.x, record.y) || onThumb(*thumb, record.x, record.y)) {
        record.target = shared_from_this();
        record.searching = false;
    }
}

bool GUISlider::mouseDown(bool, int32_t px, int32_t py)
{
    // A press on the thumb starts a drag without changing the value, so the thumb does not jump to
    // the pointer.
    if (onThumb(*thumb, px, py)) {
        dragging = true;
        return true;
    }
    if (!hitTest(px, py)) return false;
    // A press elsewhere on the slider jumps the value to the pointer and starts a drag from there.
    dragging = true;
    setValue(valueFromPointer(px, py));
    return true;
}

bool GUISlider::mouseDrag(int32_t px, int32_t py)
{
    if (!dragging) return false;
    setValue(valueFromPointer(px, py));
    return true;
}

bool GUISlider::mouseUp(int32_t px, int32_t py)
{
    if (!dragging) return false;
    // The release sets the final value from the pointer before the drag ends.
    setValue(valueFromPointer(px, py));
    dragging = false;
    return true;
}

// A release outside the slider ends a drag the same way as one inside.
bool GUISlider::releaseOutside(int32_t px, int32_t py) { return mouseUp(px, py); }

// ---------------------------------------------------------------------------------------
// [SECTION] GUIRangeSlider
// ---------------------------------------------------------------------------------------

GUIRangeSlider::GUIRangeSlider()
{
    lowerThumb = std::make_shared<GUIImage>();
    // The lower thumb is not one of the container's children, so placeParts, pick and draw below
    // handle it themselves.
    lowerThumb->pickable = false;
}

void GUIRangeSlider::setLowerBounds(float lowerMaximum, float upperMinimum)
{
    // lowerUpperBound caps the lower value, and upperLowerBound is the floor of the upper value.
    lowerUpperBound = lowerMaximum;
    upperLowerBound = upperMinimum;
}

// The upper value is raised to at least the lower value and upperLowerBound; setValue then clamps
// it to the range.
void GUIRangeSlider::setUpperValue(float v) { setValue(std::max({v, lowerValue, upperLowerBound})); }

void GUIRangeSlider::setLowerValue(float v)
{
    v = std::min(v, value);
    // Example: range 0..100, value 60 and lowerUpperBound 50; a request of 70 becomes 60 under
    // min, then 50 after the clamp. The std::max keeps the clamp's upper end at or above minimum.
    v = std::clamp(v, minimum, std::max(minimum, lowerUpperBound));
    if (v == lowerValue) return;
    lowerValue = v;
    placeParts();
    const auto handlers = lowerChanged;
    for (const auto& handler : handlers) handler(lowerValue);
}

void GUIRangeSlider::placeParts()
{
    GUISlider::placeParts();
    if (!lowerThumb) return;
    const float range = maximum - minimum;
    // Example: width 200, range 0..100 and lowerValue 25 put the lower thumb's centre 50 pixels
    // from x.
    const float along = range != 0 ? (lowerValue - minimum) * static_cast<float>(vertical ? height : width) / range : 0;
    if (!vertical)
        lowerThumb->setPosition(x + static_cast<int32_t>(along) - lowerThumb->width / 2, thumb->y);
    else
        lowerThumb->setPosition(thumb->x, y + static_cast<int32_t>(along) - lowerThumb->height / 2);
}

void GUIRangeSlider::pick(GUIPickRecord& record)
{
    GUISlider::pick(record);
    // The lower thumb is checked only when the main slider has not claimed the point.
    if (record.searching && visible && onThumb(*lowerThumb, record.x, record.y)) {
        record.target = shared_from_this();
        record.searching = false;
    }
}

bool GUIRangeSlider::mouseDown(bool, int32_t px, int32_t py)
{
    // The main thumb is tested first, so where the two thumbs overlap a press moves the upper
    // value.
    if (onThumb(*thumb, px, py)) {
        dragging = true;
        return true;
    }
    if (onThumb(*lowerThumb, px, py)) {
        draggingLower = true;
        return true;
    }
    if (!hitTest(px, py)) return false;
    // Short of the lower thumb's reach the press moves the lower value.
    const bool belowLower = vertical ? py < lowerThumb->y + lowerThumb->height : px < lowerThumb->x + lowerThumb->width;
    if (belowLower) draggingLower = true;
    else dragging = true;
    dragTo(px, py);
    return true;
}

void GUIRangeSlider::dragTo(int32_t px, int32_t py)
{
    const float v = valueFromPointer(px, py);
    // Only one value follows the pointer, and the lower drag wins if both flags are set.
    if (draggingLower) setLowerValue(v);
    else if (dragging) setUpperValue(v);
}

bool GUIRangeSlider::mouseDrag(int32_t px, int32_t py)
{
    if (!dragging && !draggingLower) return false;
    dragTo(px, py);
    return true;
}

bool GUIRangeSlider::mouseUp(int32_t px, int32_t py)
{
    if (!dragging && !draggingLower) return false;
    dragTo(px, py);
    // Both drag flags are cleared, so later drags are ignored until a new press.
    dragging = false;
    draggingLower = false;
    return true;
}

bool GUIRangeSlider::releaseOutside(int32_t px, int32_t py) { return mouseUp(px, py); }

void GUIRangeSlider::draw()
{
    if (!visible) return;
    GUISlider::draw();
    // Drawn after the slider, so it lies over the main thumb.
    lowerThumb->draw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUISliderPanel
// ---------------------------------------------------------------------------------------

GUISliderPanel::GUISliderPanel(int32_t panelId, int32_t style, bool withPercent, bool isVertical)
    : GUIPanel(panelId), showPercent(withPercent), vertical(isVertical)
{
    frameStyle = style;
    frameFollowsPosition = false;
}

std::string GUISliderPanel::percentText(float v, float low, float high)
{
    const float range = high - low;
    // The percent is truncated toward zero; for example, 0.25 on 0..1 shows "25%", and a zero
    // range shows "0%".
    const int32_t percentValue = range != 0 ? static_cast<int32_t>((v - low) / range * 100.0f) : 0;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d%%", percentValue);
    return buffer;
}

void GUISliderPanel::build()
{
    loadFrameImages();
    auto row = std::make_shared<GUIContainer>(GUI_ROW);
    slider = std::make_shared<GUISlider>();
    slider->setVertical(vertical);
    // Logical size: 120 by 20 when horizontal, swapped when vertical.
    slider->setSize(vertical ? 20 : 120, vertical ? 120 : 20);
    slider->setImages(SLIDER_TRACK_IMAGE, SLIDER_FILL_IMAGE, SLIDER_THUMB_IMAGE);
    row->addChild(slider);
    if (showPercent) {
        percent = std::make_shared<GUITextLabel>();
        percent->setSize(25, 12);
        percent->setMargins(6, 0, 0, 8);
        percent->setText(percentText(slider->value, slider->minimum, slider->maximum));
        row->addChild(percent);
        // The handler captures raw pointers, so the slider's own handler holds no shared reference
        // to the slider or the label; they stay valid while the panel keeps both widgets.
        GUITextLabel* label = percent.get();
        GUISlider* s = slider.get();
        slider->addValueChangedHandler([label, s](float v) { label->setText(percentText(v, s->minimum, s->maximum)); });
    }
    frame->addChild(row);
    measure();
}

void GUISliderPanel::setValue(float v)
{
    slider->setValue(v);
    // The label is refreshed even when the value did not change and so no handler ran.
    if (percent) percent->setText(percentText(slider->value, slider->minimum, slider->maximum));
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUIScrollBar
// ---------------------------------------------------------------------------------------

GUIScrollBar::GUIScrollBar()
{
    trackSlice.vertical = true;
    // The track uses the same slice image for both ends and the middle.
    trackSlice.load("/Widget/scrollbar_bg_slice.png", "/Widget/scrollbar_bg_slice.png", "/Widget/scrollbar_bg_slice.png");
    thumb.vertical = true;
    thumb.load("/Widget/scroll_thumb_bottom.png", "/Widget/scroll_thumb_mid_slice.png", "/Widget/scroll_thumb_top.png");
    // The width is stored in device pixels, so it doubles at scale 2.
    width = WIDTH * guiScale();
}

void GUIScrollBar::setContentLength(int32_t length)
{
    contentLength = length;
    // The thumb's fraction is kept across the resize, so the same part of the content stays in
    // view.
    const float before = fraction();
    sizeThumb();
    setFraction(before);
}

void GUIScrollBar::sizeThumb()
{
    trackSlice.width = width;
    trackSlice.height = height;
    thumb.width = width;
    // The thumb's minimum length never exceeds the track.
    const int32_t minimum = std::min(height, MINIMUM_THUMB * guiScale());
    // Example: a track 200 high over content 800 long gives 200 · 200 / 800 = 50 pixels, or the
    // scaled minimum if that is larger. The 64-bit product keeps large sizes from overflowing.
    thumb.height = contentLength > height && contentLength > 0
                       ? std::max(minimum, static_cast<int32_t>(static_cast<int64_t>(height) * height / contentLength))
                       : height;
}

float GUIScrollBar::fraction() const
{
    // The fraction is 0 when everything fits or when the thumb fills the track.
    if (height >= contentLength || height - thumb.height <= 0) return 0.0f;
    // 1 with the thumb at the top of the track and 0 at the bottom, as y grows upward. Example:
    // track 200, thumb 50, thumb bottom 30 above the track's bottom gives 1 − 30/150 = 0.8.
    return 1.0f - static_cast<float>(thumb.y - trackSlice.y) / static_cast<float>(height - thumb.height);
}

void GUIScrollBar::moveThumbTo(int32_t thumbBottom)
{
    // The thumb's bottom is kept between the track's bottom and the track's top minus the thumb.
    thumbBottom = std::clamp(thumbBottom, trackSlice.y, trackSlice.y + height - thumb.height);
    thumb.setPosition(x, thumbBottom);
}

void GUIScrollBar::setFraction(float f)
{
    f = std::clamp(f, 0.0f, 1.0f);
    // Rounded to the nearest pixel: fraction 0.8 with 150 spare pixels gives 0.2 · 150 + 0.5 =
    // 30.5, which becomes 30 above the track's bottom.
    moveThumbTo(trackSlice.y + static_cast<int32_t>((1.0f - f) * static_cast<float>(height - thumb.height) + 0.5f));
}

void GUIScrollBar::setPosition(int32_t px, int32_t py)
{
    const float before = fraction();
    // The thumb first moves with the track by its old offset and is then placed again from the
    // fraction measured before the move, since the new height can change the thumb's size.
    const int32_t oldTrackY = trackSlice.y;
    x = px;
    y = py;
    trackSlice.setPosition(px, py);
    sizeThumb();
    thumb.setPosition(px, thumb.y - oldTrackY + py);
    setFraction(before);
}

bool GUIScrollBar::mouseDown(bool, int32_t px, int32_t py)
{
    // A press on the thumb starts a drag, and pressOffset keeps the grabbed point under the
    // pointer.
    if (py >= thumb.y && py <= thumb.y + thumb.height && px >= x && px <= x + width) {
        dragging = true;
        pressY = py;
        pressOffset = py - thumb.y;
        // The scrollStart handlers run from a copy of the list.
        for (const auto& handler : std::vector(scrollStart)) handler(fraction());
        return true;
    }
    // Presses off the thumb count only when pageClick is set.
    if (!pageClick || !hitTest(px, py)) return false;
    // One thumb length towards the press.
    moveThumbTo(py > thumb.y + thumb.height ? thumb.y + thumb.height : thumb.y - thumb.height);
    if (scrolled) scrolled(fraction());
    // If the moved thumb now lies under the pointer, the same press also starts a drag.
    if (py >= thumb.y && py <= thumb.y + thumb.height) {
        dragging = true;
        pressY = py;
        pressOffset = py - thumb.y;
        for (const auto& handler : std::vector(scrollStart)) handler(fraction());
    }
    return true;
}

bool GUIScrollBar::mouseDrag(int32_t, int32_t py)
{
    if (!dragging) return false;
    if (py == pressY) return true;  // the pointer has not moved
    pressY = py;
    // The grab offset keeps the thumb at the same place relative to the pointer.
    moveThumbTo(py - pressOffset);
    if (scrolled) scrolled(fraction());
    return true;
}

bool GUIScrollBar::mouseUp(int32_t, int32_t)
{
    if (!dragging) return false;
    dragging = false;
    // The press fields are reset, then the scrollEnd handlers run from a copy.
    pressY = pressOffset = 0;
    for (const auto& handler : std::vector(scrollEnd)) handler(fraction());
    return true;
}

bool GUIScrollBar::releaseOutside(int32_t px, int32_t py) { return mouseUp(px, py); }

void GUIScrollBar::draw()
{
    if (!visible) return;
    trackSlice.draw();
    // The thumb is drawn only when the content is longer than the track.
    if (contentLength > height) thumb.draw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUIScrollList
// ---------------------------------------------------------------------------------------

GUIScrollList::GUIScrollList(int32_t rowStacking) : GUIContainer(GUI_COLUMN), rowOrientation(rowStacking)
{
    scrollBar = std::make_shared<GUIScrollBar>();
    // The bar reports each fraction to the list, which turns it into an offset and places the rows
    // again; the callback captures the list as a raw pointer.
    scrollBar->scrolled = [this](float f) { scrollTo(f); };
}

int32_t GUIScrollList::visibleLength() const
{
    // A column's window is its full height; a row's window is its width minus the bar.
    return rowOrientation == GUI_COLUMN ? height : width - scrollBar->width;
}

int32_t GUIScrollList::contentLength() const
{
    int32_t length = 0;
    for (const GUIWidgetRef& row : rows)
        if (row->visible) length += rowOrientation == GUI_COLUMN ? row->stackedHeight() : row->stackedWidth();
    return length;
}

void GUIScrollList::addRow(GUIWidgetRef row)
{
    // Rows with no fixed size are measured before being counted.
    if (!row->sizeFixed) row->measure();
    rows.push_back(std::move(row));
    updateBar();
    placeRows();
}

void GUIScrollList::clearRows()
{
    rows.clear();
    // The offset returns to the start before the bar is resized.
    scrollOffset = 0;
    updateBar();
}

void GUIScrollList::updateBar()
{
    scrollBar->height = height;
    scrollBar->setContentLength(contentLength());
}

void GUIScrollList::scrollTo(float f)
{
    f = std::clamp(f, 0.0f, 1.0f);
    const int32_t spare = std::max(0, contentLength() - visibleLength());
    // Example: content 500 and window 200 leave 300 spare pixels, so fraction 0.5 gives an offset
    // of 150.
    scrollOffset = static_cast<int32_t>(f * static_cast<float>(spare) + 0.5f);
    // The bar is moved only when it differs noticeably, so a fraction the bar itself reported does
    // not shift its thumb by rounding.
    if (std::abs(scrollBar->fraction() - f) > 1e-4f) scrollBar->setFraction(f);
    placeRows();
}

void GUIScrollList::ensureVisible(size_t index)
{
    if (index >= rows.size()) return;
    int32_t start = 0;
    for (size_t i = 0; i < index; ++i)
        if (rows[i]->visible) start += rowOrientation == GUI_COLUMN ? rows[i]->stackedHeight() : rows[i]->stackedWidth();
    const int32_t length = rowOrientation == GUI_COLUMN ? rows[index]->stackedHeight() : rows[index]->stackedWidth();
    const int32_t window = visibleLength();
    const int32_t spare = std::max(0, contentLength() - window);
    int32_t offset = scrollOffset;
    // Example for a column: a row at 400 with length 40, a window of 200 and offset 100 ends at
    // 440, past 300, so the offset becomes 240; with 300 spare pixels the fraction is 0.8.
    if (start < offset) offset = start;
    else if (start + length > offset + window) offset = start + length - window;
    scrollTo(spare > 0 ? static_cast<float>(offset) / static_cast<float>(spare) : 0.0f);
}

void GUIScrollList::setPosition(int32_t px, int32_t py)
{
    x = px;
    y = py;
    scrollBar->height = height;
    // The bar runs the list's full height along its right edge.
    scrollBar->setPosition(px + width - scrollBar->width, py);
    placeRows();
}

void GUIScrollList::placeRows()
{
    // Rows run from the top (a column) or the left (a row), shifted by the scroll offset.
    int32_t cursor = rowOrientation == GUI_COLUMN ? y + height + scrollOffset : x - scrollOffset;
    for (const GUIWidgetRef& row : rows) {
        if (!row->visible) continue;
        if (rowOrientation == GUI_COLUMN) {
            cursor -= row->stackedHeight();
            // Each row sits inside its own margins within the stacked space it takes.
            row->setPosition(x + row->marginLeft, cursor + row->marginBottom);
        } else {
            row->setPosition(cursor + row->marginLeft, y + row->marginBottom);
            cursor += row->stackedWidth();
        }
    }
}

void GUIScrollList::draw()
{
    if (!visible) return;
    const int32_t windowWidth = width - scrollBar->width;
    glEnable(GL_SCISSOR_TEST);
    // The scissor clips rows to the window left of the bar, and a negative size is clamped to 0.
    glScissor(x, y, std::max(0, windowWidth), std::max(0, height));
    GUIWidget::draw();
    for (const GUIWidgetRef& row : rows) {
        if (!row->visible) continue;
        // Rows that lie wholly outside the window are not drawn at all.
        const bool meets = rowOrientation == GUI_COLUMN ? row->y + row->height >= y && row->y <= y + height
                                                        : row->x + row->width >= x && row->x <= x + windowWidth;
        if (meets) row->draw();
    }
    // The scissor is switched off before the bar is drawn, so the bar is not clipped.
    glDisable(GL_SCISSOR_TEST);
    scrollBar->draw();
}

void GUIScrollList::pick(GUIPickRecord& record)
{
    if (!visible || !hitTest(record.x, record.y)) return;
    // Points at or right of the bar's left edge go only to the bar.
    if (record.x >= scrollBar->x) {
        scrollBar->pick(record);
        return;
    }
    for (const GUIWidgetRef& row : rows) {
        // The search stops at the first row that claims the point.
        if (!record.searching) break;
        row->pick(record);
    }
}
