// The pin map: a marker over the canvas at every pin, through which a pin is chosen
// directly. Drawn before the panels and offered the pointer after them (HUD). Shown
// while the pin list's mapShown flag is set (the pin-map command, the show-pins
// button); a pin chosen, added or renamed closes it (the layers panel's observer).
#pragma once

#include "GUI/HUD.h"
#include "GUI/GUIWidget.h"

#include <vector>

class DocumentController;

inline constexpr int32_t PIN_MARKER_SIZE = 44;

class GUIPinMap : public GUIOverlay {
public:
    explicit GUIPinMap(DocumentController* controller);

    void draw() override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool mouseDrag(int32_t x, int32_t y) override;
    bool contains(int32_t x, int32_t y) const override;
    bool mouseMove(int32_t x, int32_t y) override;

    bool shown() const;
    // "Toggle Pin Map" (5025).
    void toggleShown();
    // One marker per pin, each placed with its left edge at the pin's x − half its
    // width and its bottom at the pin's y (rounded).
    void placeMarkers();

    std::vector<GUIButtonRef> markers;
    GUIButtonRef pressedMarker;
    int32_t hovered = -1;  // the marker under the pointer, drawn on top

private:
    DocumentController* controller_;
};
