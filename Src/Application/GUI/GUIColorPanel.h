// The colour panel: an HSV picker (saturation-value square, hue slider, and in the rich
// variant a colour wheel, the current colour, a hexadecimal box and red, green and blue
// boxes) over the swatches of the SwatchLibrary. A dock (id 0) with a mini and a rich
// variant; every colour the user chooses becomes the canvas's pen colour.
//
// setColor is the one road by which a colour reaches the panel (the picker's own
// widgets, a swatch, the random colour, the colour picker tool, an opened document).
#pragma once

#include "GUI/GUIColorModel.h"
#include "GUI/GUIPanel.h"
#include "GUI/GUISlider.h"
#include "GUI/GUITextBox.h"

#include <functional>
#include <memory>
#include <vector>

class DocumentController;

// Button ids of the colour dock.
inline constexpr int32_t COLOR_SWATCHES_TOGGLE = 3001;
inline constexpr int32_t COLOR_PREVIOUS_PALETTE = 3004;
inline constexpr int32_t COLOR_NEXT_PALETTE = 3005;
inline constexpr int32_t COLOR_ADD_PALETTE = 3006;
inline constexpr int32_t COLOR_HEX_BOX = 3010;
inline constexpr int32_t COLOR_RED_BOX = 3011;
inline constexpr int32_t COLOR_GREEN_BOX = 3012;
inline constexpr int32_t COLOR_BLUE_BOX = 3013;

inline constexpr const char* ADD_PALETTE_TEXT = "Add New Palette";
inline constexpr const char* MAXIMUM_PALETTES_FORMAT = "Maximum %d palettes";

// [SECTION] GUIColorSquare
// Saturation along x, value along y, drawn for one hue; a thumb marks (S, V).
class GUIColorSquare : public GUIWidget {
public:
    GUIColorSquare(int32_t logicalWidth, int32_t logicalHeight);

    void draw() override;
    void pick(GUIPickRecord& record) override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseDrag(int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool releaseOutside(int32_t x, int32_t y) override;
    void setPosition(int32_t x, int32_t y) override;

    // Draws the square again when the hue changed (a hue of 360 or more draws nothing).
    void setHue(float h);
    void setSaturationValue(float s, float v);
    // S and V of a pointer position, each clamped to [0, 1].
    void valuesAt(int32_t px, int32_t py, float* s, float* v) const;

    float hue = -1.0f;
    float saturation = 0.0f;
    float value = 0.0f;
    std::vector<uint8_t> pixels;  // the RGBA block the square draws into
    GUITextureRef squareTexture;
    std::shared_ptr<GUIImage> thumb;
    std::function<void(float s, float v)> changed;
    bool dragging = false;

private:
    void placeThumb();
    bool onThumb(int32_t px, int32_t py) const;
};

// [SECTION] GUIColorWheel
// The hue as an angle on a ring, counter-clockwise from the positive x axis.
class GUIColorWheel : public GUIWidget {
public:
    static constexpr int32_t INNER_RADIUS = 45;
    static constexpr int32_t OUTER_RADIUS = 54;

    GUIColorWheel();

    void draw() override;
    void pick(GUIPickRecord& record) override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseDrag(int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool releaseOutside(int32_t x, int32_t y) override;
    void setPosition(int32_t x, int32_t y) override;

    void setHue(float h);
    // The hue of the direction from the centre to a point, in [0, 360).
    float hueAt(int32_t px, int32_t py) const;
    float centreX() const { return static_cast<float>(x) + outerRadius(); }
    float centreY() const { return static_cast<float>(y) + outerRadius(); }
    float innerRadius() const { return static_cast<float>(INNER_RADIUS * guiScale()); }
    float outerRadius() const { return static_cast<float>(OUTER_RADIUS * guiScale()); }

    float hue = 0.0f;
    std::shared_ptr<GUIImage> thumb;
    std::function<void(float hue)> changed;
    bool dragging = false;

private:
    void placeThumb();
    bool onThumb(int32_t px, int32_t py) const;
    bool onRing(int32_t px, int32_t py) const;
};

// [SECTION] GUISwatchCell
// One slot of a palette: its colour under the cell image, the indicator on the chosen one.
class GUISwatchCell : public GUIWidget {
public:
    GUISwatchCell(int32_t paletteIndex, int32_t slotIndex);
    void draw() override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool releaseOutside(int32_t x, int32_t y) override;

    int32_t palette;
    int32_t slot;
    GUIColor4 colour{0, 0, 0, 0};  // alpha 0: empty
    bool chosen = false;
    bool pressedTwice = false;  // the press was the second of a double click
    GUITextureRef indicator;
    std::function<void(int32_t palette, int32_t slot, bool doubleClick)> clicked;
};

// [SECTION] GUIColorPanelController
class GUIColorPanelController : public GUIPanelController {
public:
    static GUIColorPanelController& instance();

    // Builds the dock (the controller may be null: the panel then only shows).
    GUIPanelDockRef build(DocumentController* controller);
    // Lets go of the panel (the HUD is being reset).
    void release();
    GUIPanelDock* dock() const { return static_cast<GUIPanelDock*>(panel.get()); }

    // The one entry for a colour change: the picker, the boxes, the preview and the
    // swatch marker follow. The engine is not told (see chooseColor).
    void setColor(GUIColor4 colour);
    GUIColor4 color() const { return colour_; }
    GUIHsv hsv() const { return hsv_; }
    // A colour the user chose here: setColor, then the canvas's pen colour.
    void chooseColor(GUIColor4 colour);
    // "color.random": three rand() values as blue, green and red; the canvas is modified.
    void randomColor();

    void toggleVisible();
    bool isVisible() const;
    int32_t mode() const;
    void setMode(int32_t mode);
    // Shows or hides the swatch area of both variants; the panel's top edge stays.
    void setSwatchesShown(bool shown);
    bool swatchesShown() const { return swatchesShown_; }

    // Swatches.
    void refreshSwatches();
    void addPalette();
    void deletePalette(int32_t index);
    void showPalette(int32_t index);
    // A filled slot's colour becomes current; an empty one takes the current colour;
    // a double click empties a filled slot.
    void clickSlot(int32_t palette, int32_t slot, bool doubleClick);
    // The add button's text: "Add New Palette", or "Maximum 8 palettes" at the limit.
    std::string addButtonText() const;

    void onDocumentEvent(int32_t kind) override;
    // Everything: the pen colour the engine's defaults gave back. The layout: the mini
    // variant, swatches hidden.
    void restoreDefaults(int32_t kind, bool afterRestore) override;

    // The widgets of one variant (the rich one has them all).
    struct Variant {
        GUIPanelRef panel;
        std::shared_ptr<GUIColorSquare> square;
        std::shared_ptr<GUISlider> hueSlider;
        std::shared_ptr<GUIColorWheel> wheel;
        std::shared_ptr<GUIColorBox> preview;
        std::shared_ptr<GUITextBox> hexBox;
        std::shared_ptr<GUITextBox> channelBoxes[3];
        GUIButtonRef swatchesToggle;
        std::shared_ptr<GUIContainer> swatchArea;
        std::shared_ptr<GUITextLabel> paletteName;      // mini: the palette shown
        GUIButtonRef previousButton;                    // mini: the palettes before and after it
        GUIButtonRef nextButton;
        std::shared_ptr<GUIContainer> paletteGrid;      // mini: its slots
        std::shared_ptr<GUIScrollList> paletteList;     // rich: every palette
        GUIButtonRef addButton;
        std::shared_ptr<GUITextLabel> addLabel;
        std::vector<std::shared_ptr<GUISwatchCell>> cells;
    };
    Variant mini;
    Variant rich;

private:
    GUIColorPanelController();
    Variant buildMini();
    Variant buildRich();
    void connect(Variant& variant);
    void showColour(Variant& variant);
    std::shared_ptr<GUIContainer> paletteGrid(Variant& variant, int32_t paletteIndex);
    void fillSwatchArea(Variant& variant);
    // A colour from the picker's HSV (the hue is kept even where it does not show).
    void chooseHsv(GUIHsv hsv);
    void sendToEngine();

    DocumentController* controller_ = nullptr;
    GUIColor4 colour_{0, 0, 0, 255};
    GUIHsv hsv_;
    bool swatchesShown_ = false;
    bool updating_ = false;  // setColor is moving the widgets: their handlers stay quiet
};
