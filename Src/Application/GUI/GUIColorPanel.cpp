/*
 * Builds and drives the colour dock: a mini variant with a square, hue slider, preview and one
 * palette paged by arrows, and a rich one adding a hue wheel, hex and RGB boxes and a scrolling
 * list of every palette. The singleton controller holds the colour as both colour_ and hsv_;
 * widget edits go through chooseHsv or chooseColor, which update both, mirror the colour into
 * SwatchLibrary, repaint both variants and pass the pen colour to the canvas engine. While the
 * panel repaints itself updating_ is set, so the widgets' own change handlers return at once.
 * Swatch edits go to SwatchLibrary first and refreshSwatches then rebuilds both swatch areas from
 * it. build wires everything and release drops it.
 */
#include "GUI/GUIColorPanel.h"

#include "Document/DocumentController.h"
#include "GUI/GUIPanelParts.h"
#include "GUI/SwatchLibrary.h"
#include "Menus/MenuCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// [SECTION] GUIColorSquare
// [SECTION] GUIColorWheel
// [SECTION] GUISwatchCell
// [SECTION] Building the variants
// [SECTION] The colour
// [SECTION] Swatches
// [SECTION] Visibility and document events

namespace {

constexpr int32_t MINI_WIDTH = 162;
constexpr int32_t RICH_WIDTH = 220;
// Each swatch cell is square, in logical pixels.
constexpr int32_t CELL_SIZE = 18;
// Grids have SWATCH_SLOT_COUNT / CELLS_PER_ROW rows of nine; slots past the last full row get no
// cell.
constexpr int32_t CELLS_PER_ROW = 9;
constexpr int32_t PALETTE_LIST_HEIGHT = 180;

const char* const THUMB_IMAGE = "/ColorPanel/slider_color_thumb.png";

// Alpha is always forced to 255 here.
GUIPackedColor packed(GUIColor4 c) { return guiPackColor(c.r, c.g, c.b, 255); }

// The thumb is made unpickable; the square and the wheel test it themselves through onThumb, so a
// press on it reaches them.
std::shared_ptr<GUIImage> thumbImage()
{
    auto thumb = std::make_shared<GUIImage>();
    thumb->GUIWidget::setImage(THUMB_IMAGE);
    if (thumb->image) {
        thumb->width = thumb->image->width;
        thumb->height = thumb->image->height;
    }
    thumb->pickable = false;
    return thumb;
}

// The fill is hidden so only the hue strip and the thumb show; connect maps the slider value times
// 360 to a hue.
std::shared_ptr<GUISlider> hueSlider(int32_t width)
{
    auto slider = std::make_shared<GUISlider>();
    slider->setSize(width, 14);
    slider->setImages("/ColorPanel/slider_color_hue.png", "", THUMB_IMAGE);
    slider->fill->visible = false;
    return slider;
}

std::string decimal(int32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return buffer;
}

// Edges count as inside, and a hidden widget never contains a point.
bool inside(const GUIWidget& widget, int32_t px, int32_t py)
{
    return widget.visible && px >= widget.x && px <= widget.x + widget.width && py >= widget.y &&
           py <= widget.y + widget.height;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] GUIColorSquare
// ---------------------------------------------------------------------------------------

GUIColorSquare::GUIColorSquare(int32_t logicalWidth, int32_t logicalHeight)
{
    setSize(logicalWidth, logicalHeight);
    thumb = thumbImage();
}

void GUIColorSquare::setHue(float h)
{
    // Only a new hue or a missing texture rebuilds the pixels, so repaints with the same hue cost
    // nothing; if the fill refuses the hue, the previous texture stays.
    if (h == hue && squareTexture) return;
    hue = h;
    if (!fillSaturationValueSquare(h, width, height, &pixels)) return;
    squareTexture = createTexture(width, height, pixels.data());
}

void GUIColorSquare::setSaturationValue(float s, float v)
{
    saturation = std::clamp(s, 0.0f, 1.0f);
    value = std::clamp(v, 0.0f, 1.0f);
    placeThumb();
}

void GUIColorSquare::setPosition(int32_t px, int32_t py)
{
    x = px;
    y = py;
    placeThumb();
}

void GUIColorSquare::placeThumb()
{
    // The thumb is centred at saturation across the width and value along the height: width 162
    // and saturation 0.5 put it 81 pixels from x.
    const float cx = static_cast<float>(x) + saturation * static_cast<float>(width);
    const float cy = static_cast<float>(y) + value * static_cast<float>(height);
    thumb->setPosition(static_cast<int32_t>(std::lround(cx)) - thumb->width / 2,
                       static_cast<int32_t>(std::lround(cy)) - thumb->height / 2);
}

// The inverse of placeThumb, clamped so a drag past an edge pins to it; a zero-sized square gives
// 0.
void GUIColorSquare::valuesAt(int32_t px, int32_t py, float* s, float* v) const
{
    *s = width > 0 ? std::clamp(static_cast<float>(px - x) / static_cast<float>(width), 0.0f, 1.0f) : 0.0f;
    *v = height > 0 ? std::clamp(static_cast<float>(py - y) / static_cast<float>(height), 0.0f, 1.0f) : 0.0f;
}

bool GUIColorSquare::onThumb(int32_t px, int32_t py) const { return thumb->image && inside(*thumb, px, py); }

void GUIColorSquare::pick(GUIPickRecord& record)
{
    // The thumb belongs to the square even where it sticks out.
    if (!visible || !pickable) return;
    if (hitTest(record.x, record.y) || onThumb(record.x, record.y)) {
        record.target = shared_from_this();
        record.searching = false;
    }
}

// A press on the thumb only starts dragging so the colour does not jump; a press elsewhere in the
// square jumps to that point and reports it.
bool GUIColorSquare::mouseDown(bool, int32_t px, int32_t py)
{
    if (onThumb(px, py)) {
        dragging = true;  // the thumb is taken where it is
        return true;
    }
    if (!hitTest(px, py)) return false;
    dragging = true;
    float s = 0, v = 0;
    valuesAt(px, py, &s, &v);
    setSaturationValue(s, v);
    if (changed) changed(s, v);
    return true;
}

// Only reports while a drag is running, so moves after a press outside the square are ignored.
bool GUIColorSquare::mouseDrag(int32_t px, int32_t py)
{
    if (!dragging) return false;
    float s = 0, v = 0;
    valuesAt(px, py, &s, &v);
    setSaturationValue(s, v);
    if (changed) changed(s, v);
    return true;
}

bool GUIColorSquare::mouseUp(int32_t px, int32_t py)
{
    if (!dragging) return false;
    // The release point is applied before the drag ends, so the last position counts.
    mouseDrag(px, py);
    dragging = false;
    return true;
}

// Letting go outside the square commits the clamped edge value like a normal release.
bool GUIColorSquare::releaseOutside(int32_t px, int32_t py) { return mouseUp(px, py); }

void GUIColorSquare::draw()
{
    if (!visible) return;
    // No texture exists until setHue has filled one; the thumb is drawn last so it stays on top.
    if (squareTexture)
        drawTextureRect(*squareTexture, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                        static_cast<float>(height));
    thumb->draw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUIColorWheel
// ---------------------------------------------------------------------------------------

GUIColorWheel::GUIColorWheel()
{
    GUIWidget::setImage("/ColorPanel/colour_wheel_spectrum.png");
    // Unlike the square, the wheel's side is computed in scaled pixels here and fixed so layout
    // keeps it.
    const int32_t side = 2 * OUTER_RADIUS * guiScale();
    width = height = side;
    sizeFixed = sizeGiven = true;
    thumb = thumbImage();
}

void GUIColorWheel::setPosition(int32_t px, int32_t py)
{
    x = px;
    y = py;
    placeThumb();
}

void GUIColorWheel::setHue(float h)
{
    hue = h;
    placeThumb();
}

void GUIColorWheel::placeThumb()
{
    // The thumb sits on the circle halfway between the ring's inner and outer radius, at the hue's
    // angle from the centre.
    const float radius = 0.5f * (innerRadius() + outerRadius());
    const float angle = hue / DEGREES_PER_RADIAN;
    const float cx = centreX() + radius * std::cos(angle);
    const float cy = centreY() + radius * std::sin(angle);
    thumb->setPosition(static_cast<int32_t>(std::lround(cx)) - thumb->width / 2,
                       static_cast<int32_t>(std::lround(cy)) - thumb->height / 2);
}

float GUIColorWheel::hueAt(int32_t px, int32_t py) const
{
    // atan2 gives (-180, 180] in degrees; negatives are wrapped, so a point at -90 gives 270.
    float angle = std::atan2(static_cast<float>(py) - centreY(), static_cast<float>(px) - centreX()) * DEGREES_PER_RADIAN;
    if (angle < 0.0f) angle += 360.0f;
    // Guards against float rounding reaching exactly 360, keeping the result in [0, 360).
    if (angle >= 360.0f) angle = 0.0f;
    return angle;
}

bool GUIColorWheel::onThumb(int32_t px, int32_t py) const { return thumb->image && inside(*thumb, px, py); }

// Both radii are inclusive, and a hidden wheel has no ring.
bool GUIColorWheel::onRing(int32_t px, int32_t py) const
{
    const float dx = static_cast<float>(px) - centreX();
    const float dy = static_cast<float>(py) - centreY();
    const float distance = std::sqrt(dx * dx + dy * dy);
    return visible && distance >= innerRadius() && distance <= outerRadius();
}

void GUIColorWheel::pick(GUIPickRecord& record)
{
    if (!visible || !pickable) return;
    if (onRing(record.x, record.y) || onThumb(record.x, record.y)) {
        record.target = shared_from_this();
        record.searching = false;
    }
}

// Only a press on the thumb starts a drag; a press on the ring elsewhere leaves the hue as it is.
bool GUIColorWheel::mouseDown(bool, int32_t px, int32_t py)
{
    if (onThumb(px, py)) {
        dragging = true;
        return true;
    }
    if (!onRing(px, py)) return false;
    // Away from the thumb: the thumb is put back and the hue told again.
    placeThumb();
    if (changed) changed(hue);
    return true;
}

// Every drag point becomes a hue from its angle alone, so dragging outside the ring still turns
// the thumb.
bool GUIColorWheel::mouseDrag(int32_t px, int32_t py)
{
    if (!dragging) return false;
    setHue(hueAt(px, py));
    if (changed) changed(hue);
    return true;
}

bool GUIColorWheel::mouseUp(int32_t px, int32_t py)
{
    if (!dragging) return false;
    mouseDrag(px, py);
    dragging = false;
    return true;
}

bool GUIColorWheel::releaseOutside(int32_t px, int32_t py) { return mouseUp(px, py); }

void GUIColorWheel::draw()
{
    if (!visible) return;
    // The base draw paints the spectrum image, then the thumb goes over it.
    GUIWidget::draw();
    thumb->draw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUISwatchCell
// ---------------------------------------------------------------------------------------

GUISwatchCell::GUISwatchCell(int32_t paletteIndex, int32_t slotIndex) : palette(paletteIndex), slot(slotIndex)
{
    GUIWidget::setImage("/ColorPanel/color_presets_swatch.png");
    // The indicator image is kept apart from the cell's own image and shown only when the cell is
    // chosen.
    loadImage("/ColorPanel/item_color_indicator.png", &indicator);
    setSize(CELL_SIZE, CELL_SIZE);
}

// A double click is remembered until the release, which reports it.
bool GUISwatchCell::mouseDown(bool doubleClick, int32_t, int32_t)
{
    pressedTwice = doubleClick;
    return true;
}

bool GUISwatchCell::mouseUp(int32_t, int32_t)
{
    if (clicked) clicked(palette, slot, pressedTwice);
    // Cleared after each report so the next single click is not taken as a second press.
    pressedTwice = false;
    return true;
}

// A release outside neither reports nor keeps the double-click flag.
bool GUISwatchCell::releaseOutside(int32_t, int32_t)
{
    pressedTwice = false;
    return false;
}

void GUISwatchCell::draw()
{
    if (!visible) return;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Alpha 0 marks an empty slot: only the frame image is drawn, with no colour inside.
    if (colour.a != 0) {
        // The colour fills the cell less two scaled pixels on every side, so the frame stays
        // visible.
        const float inset = static_cast<float>(2 * guiScale());
        guiFillRect(guiPackColor(colour.r, colour.g, colour.b, 255), fx + inset, fy + inset, w - 2 * inset,
                    h - 2 * inset);
    }
    if (image) drawTextureRect(*image, fx, fy, w, h);
    if (chosen && indicator) drawTextureRect(*indicator, fx, fy, w, h);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Building the variants
// ---------------------------------------------------------------------------------------

GUIColorPanelController& GUIColorPanelController::instance()
{
    // The one controller shared by the dock's callbacks, which reach it through instance().
    static GUIColorPanelController controller;
    return controller;
}

GUIColorPanelController::GUIColorPanelController() : GUIPanelController(GUI_PANEL_COLOR) {}

// Widths add up to MINI_WIDTH: the tools row is 40 + 52 + 70, and the palette name leaves 48 for
// the two 24-wide arrows.
GUIColorPanelController::Variant GUIColorPanelController::buildMini()
{
    Variant v;
    v.panel = std::make_shared<GUIPanel>(GUI_PANEL_COLOR);
    v.panel->loadFrameImages();
    v.square = std::make_shared<GUIColorSquare>(MINI_WIDTH, 96);
    v.hueSlider = hueSlider(MINI_WIDTH);
    v.preview = std::make_shared<GUIColorBox>();
    v.preview->setSize(40, 18);
    v.preview->GUIWidget::setImage("/ColorPanel/color_preview_current.png");
    auto toggle = textButton(COLOR_SWATCHES_TOGGLE, "Swatches", 70, 18);
    toggle->addClickHandler([this](int32_t) { setSwatchesShown(!swatchesShown_); });
    v.swatchesToggle = toggle;
    auto tools = panelRow({v.preview, spacer(MINI_WIDTH - 40 - 70, 18), toggle});

    // The palette shown, with its neighbours a click away.
    auto previous = iconButton(COLOR_PREVIOUS_PALETTE, "/LayersPanel/previous_icon.png", 24, 20);
    auto next = iconButton(COLOR_NEXT_PALETTE, "/LayersPanel/next_icon.png", 24, 20);
    // The arrows ask for the neighbouring index; showPalette ignores indices out of range, so
    // paging stops at the first and last palettes.
    previous->addClickHandler([](int32_t) { instance().showPalette(SwatchLibrary::instance().current - 1); });
    next->addClickHandler([](int32_t) { instance().showPalette(SwatchLibrary::instance().current + 1); });
    v.previousButton = previous;
    v.nextButton = next;
    v.paletteName = panelLabel("", MINI_WIDTH - 48, 20, 6, 6);
    v.paletteGrid = std::make_shared<GUIContainer>(GUI_COLUMN);
    v.swatchArea = panelColumn({panelRow({previous, v.paletteName, next}), v.paletteGrid}, 2);

    // The swatch area is the last child so hiding it only shortens the panel.
    v.panel->frame->addChild(panelColumn({v.square, v.hueSlider, tools, v.swatchArea}, 4));
    v.panel->addHeader(GUI_HEADER_EXPAND_RIGHT, MINI_WIDTH);
    v.panel->measure();
    return v;
}

GUIColorPanelController::Variant GUIColorPanelController::buildRich()
{
    Variant v;
    v.panel = std::make_shared<GUIPanel>(GUI_PANEL_COLOR);
    v.panel->loadFrameImages();
    v.wheel = std::make_shared<GUIColorWheel>();
    const int32_t side = 2 * GUIColorWheel::OUTER_RADIUS;
    // The square takes the width left beside the wheel and its 4-pixel spacer, and matches the
    // wheel's height.
    v.square = std::make_shared<GUIColorSquare>(RICH_WIDTH - side - 4, side);
    v.hueSlider = hueSlider(RICH_WIDTH);
    v.preview = std::make_shared<GUIColorBox>();
    v.preview->setSize(40, 24);
    v.preview->GUIWidget::setImage("/ColorPanel/color_preview_current.png");
    v.hexBox = numberBox(COLOR_HEX_BOX, 64, 18, true);
    // Six characters, the only length parseHexColour accepts.
    v.hexBox->setMaximumLength(6);
    v.hexBox->setMargins(0, 3, 0, 3);
    auto toggle = textButton(COLOR_SWATCHES_TOGGLE, "Swatches", 70, 18);
    toggle->setMargins(0, 3, 0, 3);
    toggle->addClickHandler([this](int32_t) { setSwatchesShown(!swatchesShown_); });
    v.swatchesToggle = toggle;
    // The spacer fills the rest of RICH_WIDTH: 220 - 40 - 6 - 10 - 64 - 70 = 30.
    auto hexRow = panelRow({v.preview, spacer(6, 24), panelLabel("#", 10, 24, 0, 8), v.hexBox,
                            spacer(RICH_WIDTH - 40 - 6 - 10 - 64 - 70, 24), toggle});
    const char* channelNames[3] = {"R", "G", "B"};
    auto channels = std::make_shared<GUIContainer>(GUI_ROW);
    for (int32_t c = 0; c < 3; ++c) {
        // Ids run COLOR_RED_BOX, +1, +2 for red, green and blue.
        v.channelBoxes[c] = numberBox(COLOR_RED_BOX + c, 44, 18);
        v.channelBoxes[c]->setRange(0, 255);
        v.channelBoxes[c]->setMaximumLength(3);
        channels->addChild(panelLabel(channelNames[c], 14, 18, 2, 5));
        channels->addChild(v.channelBoxes[c]);
        if (c < 2) channels->addChild(spacer(12, 18));
    }

    // The swatches: a header with the add button, then every palette in a list.
    v.addButton = iconButton(COLOR_ADD_PALETTE, "/ColorPanel/button_add_color_palette.png", 20, 20);
    // The add button and its label both add a palette, so either can be clicked.
    v.addButton->addClickHandler([](int32_t) { instance().addPalette(); });
    v.addLabel = panelLabel(ADD_PALETTE_TEXT, 120, 20, 2, 6);
    v.addLabel->addClickHandler([](int32_t) { instance().addPalette(); });
    auto header = panelRow({panelLabel("Swatches", 60, 20, 6, 6), v.addButton, v.addLabel});
    header->GUIWidget::setImage("/ColorPanel/rich_color_swatches.png");
    v.paletteList = std::make_shared<GUIScrollList>();
    v.paletteList->setSize(RICH_WIDTH, PALETTE_LIST_HEIGHT);
    v.swatchArea = panelColumn({header, v.paletteList}, 2);

    v.panel->frame->addChild(panelColumn(
        {panelRow({v.wheel, spacer(4, side), v.square}), v.hueSlider, hexRow, channels, v.swatchArea}, 4));
    v.panel->addHeader(GUI_HEADER_SHRINK_LEFT, RICH_WIDTH);
    v.panel->measure();
    return v;
}

// Every handler returns while updating_ is set, so showColour's own setValue and setText calls do
// not loop back into a new choice.
void GUIColorPanelController::connect(Variant& v)
{
    v.panel->controller = this;
    v.square->changed = [this](float s, float value) {
        if (updating_) return;
        // The square, slider and wheel each change their part of a copy of hsv_, so the others
        // keep their values: dragging saturation to 0 keeps the hue.
        GUIHsv next = hsv_;
        next.s = s;
        next.v = value;
        chooseHsv(next);
    };
    v.hueSlider->addValueChangedHandler([this](float sliderValue) {
        if (updating_) return;
        GUIHsv next = hsv_;
        next.h = sliderValue * 360.0f;
        chooseHsv(next);
    });
    if (v.wheel) {
        v.wheel->changed = [this](float hue) {
            if (updating_) return;
            GUIHsv next = hsv_;
            next.h = hue;
            chooseHsv(next);
        };
    }
    if (v.hexBox) {
        v.hexBox->addTextChangedHandler([this](const std::string& text) {
            GUIColor4 parsed;
            // Partial hex text fails the parse and is ignored until six valid digits are typed.
            if (updating_ || !parseHexColour(text, &parsed)) return;
            chooseColor(parsed);
        });
    }
    for (int32_t c = 0; c < 3; ++c) {
        if (!v.channelBoxes[c]) continue;
        v.channelBoxes[c]->addTextChangedHandler([this, c](const std::string& text) {
            // An emptied box is ignored; other text is read with atoi and clamped, so "300" sets
            // 255 and non-digits give 0.
            if (updating_ || text.empty()) return;
            GUIColor4 next = colour_;
            const uint8_t channel = static_cast<uint8_t>(std::clamp(std::atoi(text.c_str()), 0, 255));
            (c == 0 ? next.r : c == 1 ? next.g : next.b) = channel;
            // An unchanged colour is not chosen again, which keeps the hue as it is.
            if (next != colour_) chooseColor(next);
        });
    }
}

GUIPanelDockRef GUIColorPanelController::build(DocumentController* controller)
{
    // Both variants are built and connected before the dock takes them, because connect sets the
    // callbacks that use this controller.
    controller_ = controller;
    mini = buildMini();
    rich = buildRich();
    connect(mini);
    connect(rich);
    auto dock = std::make_shared<GUIPanelDock>(GUI_PANEL_COLOR, mini.panel, rich.panel);
    dock->controller = this;
    panel = dock;
    // Swatch areas are filled before their visibility is set, so relayout sees the finished grids.
    refreshSwatches();
    const bool shown = swatchesShown_;
    // setSwatchesShown returns when nothing changes, so the flag is flipped first to force the
    // stored visibility onto the new swatch areas.
    swatchesShown_ = !shown;
    setSwatchesShown(shown);
    GUIColor4 start = SwatchLibrary::instance().colour;
    // With an engine the starting colour is the canvas pen's, else the library's; setColor does
    // not send it back to the engine.
    if (controller_ && controller_->canvas()) {
        GfxSketchAttributes a;
        a.flags = GFX_SKETCH_PEN_COLOUR;
        gfxGetSketchAttributes(controller_->canvas(), &a);
        start = GUIColor4{a.penColour[0], a.penColour[1], a.penColour[2], 255};
    }
    setColor(start);
    return dock;
}

void GUIColorPanelController::release()
{
    panel.reset();
    // Dropping the variants releases every widget and the callbacks that hold this controller.
    mini = Variant{};
    rich = Variant{};
    controller_ = nullptr;
}

// ---------------------------------------------------------------------------------------
// [SECTION] The colour
// ---------------------------------------------------------------------------------------

void GUIColorPanelController::showColour(Variant& v)
{
    // Unbuilt variants are skipped, so this is harmless before build or after release.
    if (!v.panel) return;
    if (v.square) {
        v.square->setHue(hsv_.h);
        v.square->setSaturationValue(hsv_.s, hsv_.v);
    }
    if (v.hueSlider) {
        const float position = std::clamp(hsv_.h / 360.0f, v.hueSlider->minimum, v.hueSlider->maximum);
        // The slider is moved only when its position differs, to avoid needless updates.
        if (position != v.hueSlider->getValue()) v.hueSlider->setValue(position);
    }
    if (v.wheel) v.wheel->setHue(hsv_.h);
    if (v.preview) v.preview->background = packed(colour_);
    if (v.hexBox) v.hexBox->setText(hexText(colour_), true);
    const uint8_t channels[3] = {colour_.r, colour_.g, colour_.b};
    for (int32_t c = 0; c < 3; ++c)
        if (v.channelBoxes[c]) v.channelBoxes[c]->setText(decimal(channels[c]), true);
    // Highlights are recomputed from the current colour; empty slots are never chosen.
    for (const auto& cell : v.cells) cell->chosen = cell->colour.a != 0 && cell->colour == colour_;
}

void GUIColorPanelController::setColor(GUIColor4 colour)
{
    // The colour is made opaque, and the HSV form is derived from it, so a grey gets hue 0.
    colour.a = 255;
    colour_ = colour;
    hsv_ = rgbToHsv(colour);
    SwatchLibrary::instance().colour = colour;
    updating_ = true;
    showColour(mini);
    showColour(rich);
    updating_ = false;
}

// hsv_ is kept as given rather than derived from the bytes, so a grey chosen in the square keeps
// its hue on the slider and wheel.
void GUIColorPanelController::chooseHsv(GUIHsv hsv)
{
    hsv_ = hsv;
    colour_ = hsvToRgb(hsv);
    SwatchLibrary::instance().colour = colour_;
    updating_ = true;
    showColour(mini);
    showColour(rich);
    updating_ = false;
    sendToEngine();
}

void GUIColorPanelController::chooseColor(GUIColor4 colour)
{
    // Unlike chooseHsv, the HSV form is recomputed from the bytes here.
    setColor(colour);
    sendToEngine();
}

void GUIColorPanelController::sendToEngine()
{
    // Without a canvas the choice stays in the panel and the library only.
    if (!controller_ || !controller_->canvas()) return;
    GfxSketchAttributes a;
    // Only the pen colour flag is set, so the engine's other sketch attributes are left alone.
    a.flags = GFX_SKETCH_PEN_COLOUR;
    a.penColour[0] = colour_.r;
    a.penColour[1] = colour_.g;
    a.penColour[2] = colour_.b;
    gfxSetSketchAttributes(controller_->canvas(), &a);
    controller_->requestRedraw();
}

void GUIColorPanelController::randomColor()
{
    GUIColor4 colour;
    // Each channel takes the low byte of rand(); the colour is always opaque.
    colour.b = static_cast<uint8_t>(std::rand());
    colour.g = static_cast<uint8_t>(std::rand());
    colour.r = static_cast<uint8_t>(std::rand());
    chooseColor(colour);
    // Beyond choosing the colour, the document is marked changed.
    if (controller_) {
        controller_->markChanged();
        controller_->requestRedraw();
    }
}

// ---------------------------------------------------------------------------------------
// [SECTION] Swatches
// ---------------------------------------------------------------------------------------

std::string GUIColorPanelController::addButtonText() const
{
    // At the limit the label shows the maximum message, formatted with the limit, in place of the
    // add text.
    if (SwatchLibrary::instance().canAddPalette()) return ADD_PALETTE_TEXT;
    char text[64];
    std::snprintf(text, sizeof text, MAXIMUM_PALETTES_FORMAT, SWATCH_MAXIMUM_ADDED_PALETTES);
    return text;
}

// Every cell is added to v.cells so showColour can update its highlight, and clicks go through the
// singleton to clickSlot.
std::shared_ptr<GUIContainer> GUIColorPanelController::paletteGrid(Variant& v, int32_t paletteIndex)
{
    const SwatchPalette& palette = *SwatchLibrary::instance().palettes[static_cast<size_t>(paletteIndex)];
    auto grid = std::make_shared<GUIContainer>(GUI_COLUMN);
    // The first row of slots on top.
    for (int32_t row = SWATCH_SLOT_COUNT / CELLS_PER_ROW - 1; row >= 0; --row) {
        auto cells = std::make_shared<GUIContainer>(GUI_ROW);
        for (int32_t column = 0; column < CELLS_PER_ROW; ++column) {
            // Slots count along rows: row 1, column 3 is slot 12.
            const int32_t slot = row * CELLS_PER_ROW + column;
            auto cell = std::make_shared<GUISwatchCell>(paletteIndex, slot);
            cell->colour = palette.slots[static_cast<size_t>(slot)];
            cell->chosen = cell->colour.a != 0 && cell->colour == colour_;
            cell->clicked = [](int32_t p, int32_t s, bool twice) { instance().clickSlot(p, s, twice); };
            v.cells.push_back(cell);
            cells->addChild(cell);
        }
        grid->addChild(cells);
    }
    return grid;
}

void GUIColorPanelController::fillSwatchArea(Variant& v)
{
    if (!v.panel) return;
    SwatchLibrary& library = SwatchLibrary::instance();
    // Old cells are dropped with the old grids so highlights reach only the cells now shown.
    v.cells.clear();
    if (v.paletteGrid) {
        // The mini variant: the palette shown.
        v.paletteGrid->children.clear();
        // The mini variant shows only the current palette; nothing is shown if there is none.
        if (SwatchPalette* current = library.currentPalette()) {
            v.paletteName->setText(current->name);
            v.paletteGrid->addChild(paletteGrid(v, library.current));
        }
    }
    if (v.paletteList) {
        // The scroll position is read before the rows are cleared, so the list can return to it.
        const float fraction = v.paletteList->scrollBar->fraction();
        v.paletteList->clearRows();
        for (int32_t index = 0; index < static_cast<int32_t>(library.palettes.size()); ++index) {
            auto name = panelLabel(library.palettes[static_cast<size_t>(index)]->name, RICH_WIDTH - 40, 20, 6, 6);
            name->addClickHandler([index](int32_t) { instance().showPalette(index); });
            auto bin = iconButton(-1, "/ColorPanel/bin_small.png", 20, 20);
            // Each row's bin deletes that palette by its index at the time the list was built.
            bin->addClickHandler([index](int32_t) { instance().deletePalette(index); });
            auto header = panelRow({name, bin});
            // The current palette's header gets the selected background.
            if (index == library.current) header->GUIWidget::setImage("/ColorPanel/palette_header_selected_bg.png");
            auto item = panelColumn({header, paletteGrid(v, index), spacer(RICH_WIDTH - 20, 4)});
            v.paletteList->addRow(item);
        }
        // The rows are clamped into the list's window again.
        v.paletteList->scrollTo(fraction);
        // The add button hides once the library refuses new palettes, while its label explains
        // why.
        v.addButton->visible = library.canAddPalette();
        v.addLabel->setText(addButtonText());
    }
    v.panel->relayout();
}

void GUIColorPanelController::refreshSwatches()
{
    SwatchLibrary& library = SwatchLibrary::instance();
    // An empty library is reset, so there is always a palette to show and current can be clamped.
    if (library.palettes.empty()) library.reset();
    // Keeps current within the palettes: with 3 palettes a current of 5 becomes 2.
    library.current = std::clamp(library.current, 0, static_cast<int32_t>(library.palettes.size()) - 1);
    fillSwatchArea(mini);
    fillSwatchArea(rich);
}

void GUIColorPanelController::addPalette()
{
    SwatchLibrary& library = SwatchLibrary::instance();
    // Nothing changes when the library refuses the new palette.
    if (!library.addPalette(library.nextPaletteName())) return;
    refreshSwatches();
    // Scrolls the rich list to the current palette's row.
    if (rich.paletteList) rich.paletteList->ensureVisible(static_cast<size_t>(library.current));
}

void GUIColorPanelController::deletePalette(int32_t index)
{
    SwatchLibrary::instance().deletePalette(index);
    refreshSwatches();
}

void GUIColorPanelController::showPalette(int32_t index)
{
    SwatchLibrary& library = SwatchLibrary::instance();
    // Ignores indices out of range and the palette already current, so nothing is rebuilt for
    // them.
    if (index < 0 || index >= static_cast<int32_t>(library.palettes.size()) || index == library.current) return;
    library.setCurrentPalette(index);
    refreshSwatches();
}

void GUIColorPanelController::clickSlot(int32_t palette, int32_t slot, bool doubleClick)
{
    SwatchLibrary& library = SwatchLibrary::instance();
    if (palette < 0 || palette >= static_cast<int32_t>(library.palettes.size())) return;
    const SwatchPalette& chosen = *library.palettes[static_cast<size_t>(palette)];
    // An empty slot takes the current colour, a double click on a filled one empties it with alpha
    // 0, and a single click on a filled one chooses its colour.
    if (!chosen.filled(slot)) {
        library.setSlot(palette, slot, colour_);
    } else if (doubleClick) {
        library.setSlot(palette, slot, GUIColor4{0, 0, 0, 0});
    } else {
        library.setCurrentPalette(palette);
        chooseColor(chosen.slots[static_cast<size_t>(slot)]);
    }
    // The clicked palette becomes current in every case, and the swatches are rebuilt to show the
    // change.
    library.setCurrentPalette(palette);
    refreshSwatches();
    if (controller_) controller_->requestRedraw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Visibility and document events
// ---------------------------------------------------------------------------------------

void GUIColorPanelController::setSwatchesShown(bool shown)
{
    // Nothing happens when the state is unchanged, which is why build flips the flag first.
    if (shown == swatchesShown_) return;
    swatchesShown_ = shown;
    for (Variant* v : {&mini, &rich}) {
        if (!v->panel) continue;
        GUIPanel& p = *v->panel;
        // The edge at y + height stays put as the panel grows or shrinks: y 100 and height 300
        // give 400, and a new height of 200 moves y to 200.
        const int32_t top = p.y + p.height;
        v->swatchArea->visible = shown;
        p.relayout();
        p.setPosition(p.x, top - p.height);
    }
}

void GUIColorPanelController::toggleVisible()
{
    // Without a dock, toggling does nothing.
    if (panel) panel->setVisible(!panel->isVisible());
}

bool GUIColorPanelController::isVisible() const { return panel && panel->isVisible(); }

// Answers -1 when no dock is built.
int32_t GUIColorPanelController::mode() const { return panel ? dock()->mode() : -1; }

void GUIColorPanelController::setMode(int32_t newMode)
{
    if (panel) dock()->setMode(newMode);
}

void GUIColorPanelController::onDocumentEvent(int32_t kind)
{
    // Only event kinds 1 and 4 re-read the pen colour; other kinds are ignored.
    if (kind != 1 && kind != 4) return;
    if (controller_ && controller_->canvas()) {
        GfxSketchAttributes a;
        a.flags = GFX_SKETCH_PEN_COLOUR;
        gfxGetSketchAttributes(controller_->canvas(), &a);
        const GUIColor4 pen{a.penColour[0], a.penColour[1], a.penColour[2], 255};
        // The same colour keeps its hue (a grey chosen in the square stays on its hue).
        if (pen != colour_) setColor(pen);
    } else {
        // Without a canvas the colour already held is shown again.
        setColor(colour_);
    }
    // Swatches are rebuilt too, since highlights and palettes may have changed.
    refreshSwatches();
}

void GUIColorPanelController::restoreDefaults(int32_t kind, bool afterRestore)
{
    // Only the call after the restore acts; the call before it is ignored.
    if (!afterRestore) return;
    if (kind == DEFAULTS_ALL) onDocumentEvent(GUI_EVENT_COLOUR);
    // A layout or full restore returns to the mini variant with the swatches hidden.
    if (kind == DEFAULTS_LAYOUT || kind == DEFAULTS_ALL) {
        setMode(GUI_DOCK_MINI);
        setSwatchesShown(false);
    }
}
