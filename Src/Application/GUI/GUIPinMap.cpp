/*
 * Keeps one clickable marker per pin of the controller's pin list and draws them over the canvas
 * while the list's mapShown flag is set. placeMarkers grows or trims the marker vector to the pin
 * count and moves every marker to its pin's screen position. draw, mouseDown and mouseMove call it
 * first, so the markers follow the view with no separate notice. A press is kept in pressedMarker
 * so that the matching release reaches the same marker. hovered names the one marker in the Hover
 * state, which is drawn last so it lies on top.
 */
#include "GUI/GUIPinMap.h"

#include "Canvas/Pins.h"
#include "Document/DocumentController.h"

#include <cmath>

namespace {

// A marker shows its state's own image (Normal or Hover), nothing under it.
class GUIPinMarker : public GUIButton {
public:
    // Skips the plain button drawing so only the state image appears; a marker hidden because its
    // pin has no screen position draws nothing.
    void draw() override
    {
        if (visible) drawBackgroundAndImage();
    }
};

}  // namespace

GUIPinMap::GUIPinMap(DocumentController* controller) : controller_(controller) {}

// With no controller the map counts as hidden, so the pointer methods below all decline the event.
bool GUIPinMap::shown() const { return controller_ && controller_->pins().list().mapShown; }

void GUIPinMap::toggleShown()
{
    if (!controller_) return;
    PinList& list = controller_->pins().list();
    list.mapShown = !list.mapShown;
    // Markers are placed as soon as the map is shown, so a hit test before the next draw already
    // sees current positions.
    if (list.mapShown) placeMarkers();
    controller_->requestRedraw();
}

void GUIPinMap::placeMarkers()
{
    if (!controller_) return;
    Pins& pins = controller_->pins();
    const int32_t count = static_cast<int32_t>(pins.list().pins.size());
    while (static_cast<int32_t>(markers.size()) < count) {
        auto marker = std::make_shared<GUIPinMarker>();
        // Each new marker takes the next index as its id, and the click handler receives that id
        // as the pin index; markers are never reordered, so marker i stands for pin i.
        marker->id = static_cast<int32_t>(markers.size());
        marker->setStateImages("/LayersPanel/pin_hud.png", "", "", "/LayersPanel/pin_hud_highlighted.png");
        marker->setSize(PIN_MARKER_SIZE, PIN_MARKER_SIZE);
        marker->addClickHandler([this](int32_t index) {
            // The pin becomes current and the view goes to it; its notice closes the map.
            if (controller_) controller_->pins().gotoPin(index);
        });
        markers.push_back(marker);
    }
    // Trims surplus markers after pins were removed; a growing list was already filled by the loop
    // above, so this resize never adds empty entries.
    markers.resize(static_cast<size_t>(count));
    // A hovered index at or past the new count would point outside the vector in draw, so the
    // hover is dropped.
    if (hovered >= count) hovered = -1;
    for (int32_t index = 0; index < count; ++index) {
        float x = 0, y = 0;
        GUIButton& marker = *markers[static_cast<size_t>(index)];
        // A pin with no screen position hides its marker; x and y start at 0, so the marker is
        // still given a defined position.
        marker.visible = pins.screenPosition(index, &x, &y);
        // Example at scale 1: a pin at (300.6, 120.2) with a 44-pixel marker gives a left edge of
        // 301 − 22 = 279 and a bottom of 120.
        marker.setPosition(static_cast<int32_t>(std::lround(x)) - marker.width / 2, static_cast<int32_t>(std::lround(y)));
    }
}

void GUIPinMap::draw()
{
    if (!shown()) return;
    placeMarkers();
    // Every marker except the hovered one is drawn first, then the hovered one, so it overlaps its
    // neighbours.
    for (int32_t index = 0; index < static_cast<int32_t>(markers.size()); ++index)
        if (index != hovered) markers[static_cast<size_t>(index)]->draw();
    if (hovered >= 0) markers[static_cast<size_t>(hovered)]->draw();
}

bool GUIPinMap::contains(int32_t x, int32_t y) const
{
    // A hidden map or one with no pins never claims a point, so the pointer falls through to what
    // lies beneath.
    if (!shown() || markers.empty()) return false;
    for (const GUIButtonRef& marker : markers)
        if (marker->hitTest(x, y)) return true;
    return false;
}

bool GUIPinMap::mouseDown(bool doubleClick, int32_t x, int32_t y)
{
    // Each press forgets the previous pressed marker, so a release after a press that hit no
    // marker returns false.
    pressedMarker.reset();
    if (!shown()) return false;
    placeMarkers();
    // The first marker in index order that contains the point takes the press, even where a later
    // one overlaps it.
    for (const GUIButtonRef& marker : markers) {
        if (!marker->hitTest(x, y)) continue;
        marker->mouseDown(doubleClick, x, y);
        pressedMarker = marker;
        return true;
    }
    return false;
}

bool GUIPinMap::mouseUp(int32_t x, int32_t y)
{
    if (!pressedMarker) return false;
    // pressedMarker is emptied before the marker's mouseUp runs its click handler, so the map is
    // back at rest whatever that handler sets off.
    GUIButtonRef marker = std::move(pressedMarker);
    pressedMarker.reset();
    marker->mouseUp(x, y);
    return true;
}

// Drags are claimed only while a marker is pressed, so they do not reach the canvas below it.
bool GUIPinMap::mouseDrag(int32_t, int32_t) { return pressedMarker != nullptr; }

bool GUIPinMap::mouseMove(int32_t x, int32_t y)
{
    if (!shown()) return false;
    placeMarkers();
    for (int32_t index = 0; index < static_cast<int32_t>(markers.size()); ++index) {
        GUIButton& marker = *markers[static_cast<size_t>(index)];
        if (!marker.hitTest(x, y)) continue;
        // The pointer is still on the same marker, so nothing changes and false is returned.
        if (index == hovered) return false;
        if (hovered >= 0) markers[static_cast<size_t>(hovered)]->setState(GUI_STATE_NORMAL);
        hovered = index;
        marker.setState(GUI_STATE_HOVER);
        return true;
    }
    // The pointer is over no marker: the previous hover, if there is one, goes back to Normal.
    if (hovered < 0) return false;
    markers[static_cast<size_t>(hovered)]->setState(GUI_STATE_NORMAL);
    hovered = -1;
    return true;
}
