/*
 * Runs the brush panel in two forms, both built at once and held by one dock. The narrow docked
 * mini variant shows groups 2 and 3; the wider rich variant shows groups 0 and 1. selectPreset()
 * is the hub. It records the preset's unscaled width and opacity in lastAppliedPen() and hands the
 * id to the tools, or to local ids when there is no document. It then calls refresh(), which reads
 * the ids back and rewrites both variants. Preset pictures are drawn lazily in prepareFrame() and
 * cached per variant.
 */
#include "GUI/GUIBrushPanel.h"

#include "Commands/CommandRegistry.h"
#include "Document/DocumentController.h"
#include "GUI/GUIPanelParts.h"
#include "Menus/MenuCommands.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>

// [SECTION] Widgets
// [SECTION] Building the variants
// [SECTION] Selecting presets
// [SECTION] Showing the current preset
// [SECTION] Pictures
// [SECTION] Visibility, events and defaults
// [SECTION] Script commands

namespace {

constexpr int32_t MINI_WIDTH = 70;
constexpr int32_t RICH_WIDTH = 188;
// Preset buttons and their pictures (logical pixels).
constexpr int32_t MINI_BUTTON_HEIGHT = 32;
constexpr int32_t MINI_PICTURE_WIDTH = 66;
constexpr int32_t MINI_PICTURE_HEIGHT = 28;
constexpr int32_t RICH_BUTTON_WIDTH = 94;
constexpr int32_t RICH_BUTTON_HEIGHT = 40;
constexpr int32_t RICH_PICTURE_WIDTH = 88;
constexpr int32_t RICH_PICTURE_HEIGHT = 34;

// All seven fields are compared as exact floats, so any change to a preset makes its cached
// picture stale.
bool samePreset(const BrushPreset& a, const BrushPreset& b)
{
    return a.penType == b.penType && a.noise == b.noise && a.minimumWidth == b.minimumWidth && a.width == b.width &&
           a.widthSensitivity == b.widthSensitivity && a.opacity == b.opacity &&
           a.opacitySensitivity == b.opacitySensitivity;
}

GUIPackedColor highlightColour(GUIState state)
{
    const bool dark = GUIResources::instance().theme == GUI_THEME_DARK;
    // The selected state gets a tinted fill and any other non-normal state a neutral one, each
    // matched to the current theme.
    if (state == GUI_STATE_SELECTED) return dark ? guiPackColor(0x3A, 0x4C, 0x6E) : guiPackColor(0xD8, 0xE4, 0xFA);
    return dark ? guiPackColor(0x44, 0x46, 0x4A) : guiPackColor(0xEC, 0xEE, 0xF2);
}

std::shared_ptr<GUIImage> icon(const std::string& name, int32_t left)
{
    auto image = std::make_shared<GUIImage>();
    image->GUIWidget::setImage(name);
    image->setSize(22, 22);
    image->setMargins(left, 0, 0, 0);
    // The icon is not pickable, so clicks on it reach the toggle underneath.
    image->pickable = false;
    return image;
}

// A toggle button's content: what `content` holds is drawn centred on the button.
void setToggleContent(GUIToggleButton& toggle, const GUIWidgetRef& content)
{
    // This replaces the toggle's first child and turns picking off, so the toggle itself receives
    // the clicks.
    content->pickable = false;
    toggle.content = content;
    toggle.children[0] = content;
}

}  // namespace

LastAppliedPen& lastAppliedPen()
{
    // One record is shared by both variants, and its widths are divided back to unscaled units.
    static LastAppliedPen pen;
    return pen;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Widgets
// ---------------------------------------------------------------------------------------

GUIPresetButton::GUIPresetButton(int32_t preset, int32_t logicalWidth, int32_t logicalHeight)
{
    // The preset id is carried in payloadA.
    payloadA = preset;
    setSize(logicalWidth, logicalHeight);
}

void GUIPresetButton::draw()
{
    if (!visible) return;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (state != GUI_STATE_NORMAL) guiFillRect(highlightColour(state), fx, fy, w, h);
    if (picture) {
        const float pw = static_cast<float>(picture->width);
        const float ph = static_cast<float>(picture->height);
        // Example at scale 1: a rich button of 94 × 40 with an 88 × 34 picture draws the picture
        // inset by 3 on every side.
        drawTextureRect(*picture, fx + (w - pw) / 2, fy + (h - ph) / 2, pw, ph, state == GUI_STATE_SELECTED);
    }
}

GUIAttributeButton::GUIAttributeButton(int32_t buttonId) : GUITextButton("")
{
    id = buttonId;
    setStateImages("/BrushPanel/button_attr_brush_bg.png", "", "/BrushPanel/button_attr_brush_selected.png",
                   "/BrushPanel/button_attr_brush_hover.png");
    setSize(54, 20);
    label->setSize(46, 14);
    label->setTextOffset(4, 3);
}

void GUIAttributeButton::draw()
{
    if (!visible) return;
    drawBackgroundAndImage();
    // The background and state image come first, then the label on top; nothing else is drawn.
    label->draw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Building the variants
// ---------------------------------------------------------------------------------------

GUIBrushPanelController& GUIBrushPanelController::instance()
{
    static GUIBrushPanelController controller;
    return controller;
}

GUIBrushPanelController::GUIBrushPanelController() : GUIPanelController(GUI_PANEL_BRUSH) {}

GUIBrushPanelController::Variant GUIBrushPanelController::buildMini()
{
    Variant v;
    v.docked = true;
    v.panel = std::make_shared<GUIPanel>(GUI_PANEL_BRUSH);
    v.panel->loadFrameImages();
    // The switch: brushes on the left half, erasers on the right.
    v.kindSwitch = std::make_shared<GUIToggleButton>();
    v.kindSwitch->id = BRUSH_SHOW_BRUSHES;
    v.kindSwitch->setToggleImages("/BrushPanel/tab_brush_on.png", "/BrushPanel/tab_eraser_on.png", "", "");
    v.kindSwitch->setSize(MINI_WIDTH, 35);
    auto icons = panelRow({icon("/BrushPanel/brush.png", 6), icon("/BrushPanel/eraser.png", 13)});
    icons->setSize(MINI_WIDTH, 22);
    setToggleContent(*v.kindSwitch, icons);
    // The handler goes through `mini`, not `v`, because `v` is a local returned by value. The
    // toggle's checked state means erasers.
    v.kindSwitch->addClickHandler([this](int32_t) { showGroup(mini.kindSwitch->checked); });

    v.presetArea = std::make_shared<GUIContainer>(GUI_COLUMN);
    v.widthButton = std::make_shared<GUIAttributeButton>(BRUSH_WIDTH_BUTTON);
    v.opacityButton = std::make_shared<GUIAttributeButton>(BRUSH_OPACITY_BUTTON);
    // (70 − 54) / 2 = 8 centres the 54-wide buttons in the column.
    for (const auto& button : {v.widthButton, v.opacityButton}) button->setMargins((MINI_WIDTH - 54) / 2, 0, 0, 0);
    v.widthButton->addClickHandler([this](int32_t) { toggleWidthPopup(); });
    v.opacityButton->addClickHandler([this](int32_t) { toggleOpacityPopup(); });

    v.panel->frame->addChild(panelColumn({v.kindSwitch, v.presetArea, v.widthButton, v.opacityButton}, 4));
    v.panel->addHeader(GUI_HEADER_EXPAND_RIGHT, MINI_WIDTH);
    v.panel->measure();

    // The slider pop-ups beside the panel, hidden until their button is clicked.
    v.widthPopup = std::make_shared<GUISliderPanel>(BRUSH_WIDTH_POPUP, GUI_FRAME_CLOSED, true, false);
    v.opacityPopup = std::make_shared<GUISliderPanel>(BRUSH_OPACITY_POPUP, GUI_FRAME_CLOSED, true, false);
    v.widthPopup->build();
    v.opacityPopup->build();
    v.panel->addPopup(v.widthPopup, v.widthButton);
    v.panel->addPopup(v.opacityPopup, v.opacityButton);
    // A popup's position becomes a width through widthFromSlider() with that slider's maximum.
    // Opacity positions are passed on unchanged.
    v.widthPopup->addValueChangedHandler([this](float position) {
        if (updating_) return;
        setWidth(widthFromSlider(position, mini.widthPopup->slider->maximum), currentId());
    });
    v.opacityPopup->addValueChangedHandler([this](float position) {
        if (updating_) return;
        setOpacity(position, currentId(), true);
    });
    return v;
}

GUIBrushPanelController::Variant GUIBrushPanelController::buildRich()
{
    Variant v;
    v.docked = false;
    v.panel = std::make_shared<GUIPanel>(GUI_PANEL_BRUSH);
    v.panel->loadFrameImages();
    v.kindSwitch = std::make_shared<GUIToggleButton>();
    v.kindSwitch->id = BRUSH_SHOW_BRUSHES;
    v.kindSwitch->setToggleImages("/BrushPanel/rich_brushes_tab_on.png", "/BrushPanel/rich_erasers_tab_on.png", "", "");
    v.kindSwitch->setSize(RICH_WIDTH, 30);
    auto tabs = panelRow({icon("/BrushPanel/brush.png", 8), panelLabel("Brushes", 60, 22, 4, 7),
                          icon("/BrushPanel/eraser.png", 8), panelLabel("Erasers", 60, 22, 4, 7)});
    tabs->setSize(RICH_WIDTH, 22);
    setToggleContent(*v.kindSwitch, tabs);
    // As with the mini switch, checked shows erasers.
    v.kindSwitch->addClickHandler([this](int32_t) { showGroup(rich.kindSwitch->checked); });

    // The slider block: size and opacity, each with its read-out.
    auto slider = [](const std::shared_ptr<GUISlider>& s) {
        s->setSize(96, 20);
        s->setImages(SLIDER_TRACK_IMAGE, SLIDER_FILL_IMAGE, SLIDER_THUMB_IMAGE);
        return s;
    };
    v.widthSlider = slider(std::make_shared<GUISlider>());
    v.opacitySlider = slider(std::make_shared<GUISlider>());
    v.widthValue = panelLabel("", 38, 20, 6, 6);
    v.opacityValue = panelLabel("", 38, 20, 6, 6);
    auto block = panelColumn({panelRow({panelLabel("Size:", 50, 20, 4, 6), v.widthSlider, v.widthValue}),
                              panelRow({panelLabel("Opacity:", 50, 20, 4, 6), v.opacitySlider, v.opacityValue})},
                             2);
    // This uses the same conversion as the mini popups, with this slider's maximum.
    v.widthSlider->addValueChangedHandler([this](float position) {
        if (updating_) return;
        setWidth(widthFromSlider(position, rich.widthSlider->maximum), currentId());
    });
    v.opacitySlider->addValueChangedHandler([this](float position) {
        if (updating_) return;
        setOpacity(position, currentId(), true);
    });

    v.presetArea = std::make_shared<GUIContainer>(GUI_COLUMN);
    v.panel->frame->addChild(
        panelColumn({v.kindSwitch, block, panelLabel("Presets", RICH_WIDTH, 16, 4, 4), v.presetArea}, 4));
    v.panel->addHeader(GUI_HEADER_SHRINK_LEFT, RICH_WIDTH);
    v.panel->measure();
    return v;
}

GUIPanelDockRef GUIBrushPanelController::build(DocumentController* controller)
{
    // The controller is stored first because the variants' handlers and refresh() read tool state
    // through it.
    controller_ = controller;
    mini = buildMini();
    rich = buildRich();
    GfxSystem* engine = controller_ ? controller_->engine() : nullptr;
    const int32_t scale = guiScale();
    // Picture sizes are in device pixels, the logical size times guiScale(). Mini pictures end the
    // stroke at 0.8 of the width and treat only group 3 as erasers. Rich pictures end at 0.9 and
    // treat group 1 as erasers too.
    mini.preview = std::make_unique<BrushPresetPreview>(engine, MINI_PICTURE_WIDTH * scale, MINI_PICTURE_HEIGHT * scale,
                                                        true, false, false);
    rich.preview = std::make_unique<BrushPresetPreview>(engine, RICH_PICTURE_WIDTH * scale, RICH_PICTURE_HEIGHT * scale,
                                                        true, true, true);
    auto dock = std::make_shared<GUIPanelDock>(GUI_PANEL_BRUSH, mini.panel, rich.panel);
    dock->controller = this;
    mini.panel->controller = rich.panel->controller = this;
    panel = dock;
    // Both variants get their current group and selection before the dock is returned.
    refresh();
    return dock;
}

void GUIBrushPanelController::release()
{
    // The previews hold engine sketches: they go while the engine is there.
    panel.reset();
    // The order is the dock first, then the variants with their previews, and the controller
    // pointer last.
    mini = Variant{};
    rich = Variant{};
    controller_ = nullptr;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Selecting presets
// ---------------------------------------------------------------------------------------

int32_t GUIBrushPanelController::currentId() const
{
    // With a document the tools own the current id; the local ids are used only when none is
    // attached.
    if (controller_) return controller_->tools().currentPresetId();
    return eraserActive_ ? eraserId_ : penId_;
}

bool GUIBrushPanelController::eraserActive() const
{
    return controller_ ? controller_->tools().state().eraserInUse : eraserActive_;
}

void GUIBrushPanelController::recordLastApplied(int32_t id)
{
    BrushPreset scaled;
    // An unknown id leaves the last record as it was.
    if (!BrushPresetLibrary::instance().getPreset(id, false, &scaled)) return;
    const BrushPresetLibrary& library = BrushPresetLibrary::instance();
    // Example: with pen scaling on, factor 2 and a stored width of 20, the scaled copy has width
    // 40 and the record gets 40 / 2 = 20. A factor of 0 or below counts as 1.
    const float factor = library.penScalesWithZoom && library.penScaleFactor > 0 ? library.penScaleFactor : 1.0f;
    lastAppliedPen() = LastAppliedPen{id, scaled.width / factor, scaled.minimumWidth / factor, scaled.opacity};
}

void GUIBrushPanelController::selectPreset(int32_t id)
{
    BrushPreset preset;
    // Unknown ids are ignored before anything is recorded or selected.
    if (!BrushPresetLibrary::instance().getPreset(id, false, &preset)) return;
    recordLastApplied(id);
    if (controller_) {
        controller_->tools().selectPreset(id);
        controller_->requestRedraw();
    } else if (isEraserGroup(presetGroup(id))) {
        eraserId_ = id;
        eraserActive_ = true;
    } else {
        penId_ = id;
        eraserActive_ = false;
    }
    refresh();
}

void GUIBrushPanelController::setOpacity(float opacity, int32_t id, bool notify)
{
    (void)notify;  // the usage event of a slider move; nothing is sent from here
    // The value is stored before selectPreset(), so the refresh it triggers shows the new value.
    BrushPresetLibrary::instance().setOpacity(id, opacity);
    selectPreset(id);
}

void GUIBrushPanelController::setWidth(float width, int32_t id)
{
    BrushPresetLibrary::instance().setWidth(id, width);
    selectPreset(id);
}

void GUIBrushPanelController::showGroup(bool erasers)
{
    hidePopups();
    erasersShown_ = erasers;
    // Each kind remembers its own last preset; with a document, the tool state's ids win.
    int32_t id = erasers ? eraserId_ : penId_;
    if (controller_) id = erasers ? controller_->tools().state().eraserPresetId : controller_->tools().state().penPresetId;
    // The refresh this triggers rebuilds each variant's buttons for the newly shown group.
    selectPreset(id);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Showing the current preset
// ---------------------------------------------------------------------------------------

void GUIBrushPanelController::fillPresets(Variant& v)
{
    // Mini shows the docked groups and rich the built-in ones, each switching on erasersShown_.
    const int32_t group = v.docked ? (erasersShown_ ? PRESET_GROUP_DOCKED_ERASERS : PRESET_GROUP_DOCKED_BRUSHES)
                                   : (erasersShown_ ? PRESET_GROUP_ERASERS : PRESET_GROUP_BRUSHES);
    // Buttons are rebuilt only when the group changes. A preset edited within the same group keeps
    // its button and gets a new picture in prepareFrame().
    if (group == v.shownGroup) return;
    v.shownGroup = group;
    v.presets.clear();
    // The old buttons go with their handlers, but the picture cache v.pictures survives.
    v.presetArea->children.clear();
    const int32_t count = BrushPresetLibrary::instance().groupSize(group);
    auto make = [&](int32_t index, int32_t w, int32_t h) {
        auto button = std::make_shared<GUIPresetButton>(presetId(group, index), w, h);
        // Each button selects the id it was built with.
        button->addHandler([this](int32_t id, int32_t) { selectPreset(id); });
        v.presets.push_back(button);
        return button;
    };
    std::vector<GUIWidgetRef> rows;
    if (v.docked) {
        for (int32_t index = 0; index < count; ++index) rows.push_back(make(index, MINI_WIDTH, MINI_BUTTON_HEIGHT));
    } else {
        // There are two buttons per row, so 15 presets make 8 rows, the last holding index 14
        // alone.
        for (int32_t index = 0; index < count; index += 2) {
            auto row = std::make_shared<GUIContainer>(GUI_ROW);
            row->addChild(make(index, RICH_BUTTON_WIDTH, RICH_BUTTON_HEIGHT));
            if (index + 1 < count) row->addChild(make(index + 1, RICH_BUTTON_WIDTH, RICH_BUTTON_HEIGHT));
            rows.push_back(row);
        }
    }
    // The first preset on top.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) v.presetArea->addChild(*it);
    // Pictures cached from an earlier visit to this group are put back at once instead of waiting
    // for prepareFrame().
    for (const auto& button : v.presets) {
        auto drawn = v.pictures.find(button->presetId());
        if (drawn != v.pictures.end()) button->picture = drawn->second.first;
    }
    // Another number of presets: the panel keeps the edge it stands on.
    v.panel->relayoutKeepingEdge();
}

void GUIBrushPanelController::showIn(Variant& v)
{
    if (!v.panel) return;
    fillPresets(v);
    const int32_t id = currentId();
    // The switch follows erasersShown_, which refresh() sets from the active tool.
    v.kindSwitch->setChecked(erasersShown_);
    for (const auto& button : v.presets)
        button->setState(button->presetId() == id ? GUI_STATE_SELECTED : GUI_STATE_NORMAL);
    const LastAppliedPen& pen = lastAppliedPen();
    // Only the mini variant has attribute buttons and popups, and only the rich one has sliders;
    // the null checks pick the parts that exist.
    if (v.widthButton) {
        v.widthButton->label->setText(widthText(pen.width));
        v.opacityButton->label->setText(opacityText(pen.opacity));
    }
    if (v.widthSlider) {
        // The slider is placed where the recorded width falls, through the inverse of
        // widthFromSlider().
        v.widthSlider->setValue(sliderFromWidth(pen.width, v.widthSlider->maximum));
        v.opacitySlider->setValue(pen.opacity);
        v.widthValue->setText(widthText(pen.width));
        v.opacityValue->setText(opacityText(pen.opacity));
    }
    // Hidden popups are left alone; the toggle functions set their value when opening them.
    if (v.widthPopup && v.widthPopup->visible)
        v.widthPopup->setValue(sliderFromWidth(pen.width, v.widthPopup->slider->maximum));
    if (v.opacityPopup && v.opacityPopup->visible) v.opacityPopup->setValue(pen.opacity);
}

void GUIBrushPanelController::refresh()
{
    const int32_t id = currentId();
    if (controller_) {
        // With a document, the local ids are copied from the tool state, so showGroup() starts
        // from the tools' last pen and eraser.
        penId_ = controller_->tools().state().penPresetId;
        eraserId_ = controller_->tools().state().eraserPresetId;
    }
    erasersShown_ = eraserActive();
    recordLastApplied(id);
    // The flag is raised around showIn(). Any value-changed handler fired by these setValue()
    // calls then returns at once instead of writing the value back and re-entering refresh().
    updating_ = true;
    showIn(mini);
    showIn(rich);
    updating_ = false;
}

void GUIBrushPanelController::hidePopups()
{
    // The rich variant has no popups or attribute buttons, so its members are null and skipped.
    for (const auto& popup : {mini.widthPopup, mini.opacityPopup})
        if (popup) popup->visible = false;
    for (const auto& button : {mini.widthButton, mini.opacityButton})
        if (button) button->setState(GUI_STATE_NORMAL);
}

void GUIBrushPanelController::toggleWidthPopup()
{
    if (!mini.widthPopup) return;
    // Visibility is read before hidePopups() clears it. Clicking an open popup's button closes it,
    // and clicking the other button swaps popups.
    const bool show = !mini.widthPopup->visible;
    hidePopups();
    if (!show) return;
    mini.widthPopup->visible = true;
    mini.widthButton->setState(GUI_STATE_SELECTED);
    updating_ = true;
    // The value is set under updating_, so opening the popup does not write the width back to the
    // preset.
    mini.widthPopup->setValue(sliderFromWidth(lastAppliedPen().width, mini.widthPopup->slider->maximum));
    updating_ = false;
    mini.panel->placePopups();
}

void GUIBrushPanelController::toggleOpacityPopup()
{
    if (!mini.opacityPopup) return;
    const bool show = !mini.opacityPopup->visible;
    hidePopups();
    if (!show) return;
    mini.opacityPopup->visible = true;
    mini.opacityButton->setState(GUI_STATE_SELECTED);
    updating_ = true;
    mini.opacityPopup->setValue(lastAppliedPen().opacity);
    updating_ = false;
    mini.panel->placePopups();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Pictures
// ---------------------------------------------------------------------------------------

void GUIBrushPanelController::prepareFrame()
{
    // Without a document this is null, and pictures then use only the preset's own fields.
    GfxSketch* document = controller_ ? controller_->canvas() : nullptr;
    const BrushPresetLibrary& library = BrushPresetLibrary::instance();
    for (Variant* v : {&mini, &rich}) {
        if (!v->preview) continue;
        for (const auto& button : v->presets) {
            const int32_t id = button->presetId();
            const BrushPreset* preset = library.find(id);
            // Buttons whose id no longer exists are skipped and keep their picture.
            if (!preset) continue;
            auto drawn = v->pictures.find(id);
            // Presets whose cached picture was drawn from identical values are skipped. Only
            // buttons of the shown group are considered.
            if (drawn != v->pictures.end() && samePreset(drawn->second.second, *preset)) continue;
            // A failed render leaves the button without a picture (and is not tried
            // again until the preset changes).
            GUITextureRef picture = v->preview->draw(id, *preset, document);
            v->pictures[id] = {picture, *preset};
            button->picture = picture;
        }
        // finish() runs after each variant's batch, so the preview's sketch lives only during
        // prepareFrame().
        v->preview->finish();
    }
}

// ---------------------------------------------------------------------------------------
// [SECTION] Visibility, events and defaults
// ---------------------------------------------------------------------------------------

void GUIBrushPanelController::toggleVisible()
{
    if (panel) panel->setVisible(!panel->isVisible());
}

bool GUIBrushPanelController::isVisible() const { return panel && panel->isVisible(); }

// The mode is -1 when the panel has not been built or has been released.
int32_t GUIBrushPanelController::mode() const { return panel ? dock()->mode() : -1; }

void GUIBrushPanelController::setMode(int32_t newMode)
{
    if (!panel) return;
    hidePopups();
    dock()->setMode(newMode);
}

void GUIBrushPanelController::onDocumentEvent(int32_t kind)
{
    // Only GUI_EVENT_ALL triggers a refresh; every other kind is ignored here.
    if (kind == GUI_EVENT_ALL) refresh();
}

void GUIBrushPanelController::restoreDefaults(int32_t kind, bool afterRestore)
{
    // This is called in two phases. Before the restore it resets the library to factory values;
    // after it, the tools get the current preset again and the panel refreshes.
    if (kind == DEFAULTS_PENS || kind == DEFAULTS_ALL) {
        if (!afterRestore) {
            BrushPresetLibrary::instance().restoreFactory();
        } else {
            if (controller_) controller_->tools().applyPreset(currentId());
            refresh();
        }
    }
    // The layout defaults put the dock back in mini mode, and only after the restore.
    if ((kind == DEFAULTS_LAYOUT || kind == DEFAULTS_ALL) && afterRestore) setMode(GUI_DOCK_MINI);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Script commands
// ---------------------------------------------------------------------------------------

void GUIBrushPanelController::selectDefault(bool eraser)
{
    const BrushPresetLibrary& library = BrushPresetLibrary::instance();
    // The default ids are the first docked brush and the first docked eraser unless the library's
    // fields are changed.
    selectPreset(eraser ? library.defaultEraserId : library.defaultBrushId);
}

void GUIBrushPanelController::selectRandom(bool eraser)
{
    // The draw uses the built-in groups 0 and 1, not the docked ones. An empty group returns -1
    // and selects nothing.
    const int32_t group = eraser ? PRESET_GROUP_ERASERS : PRESET_GROUP_BRUSHES;
    const int32_t index = drawRandomPresetIndex(BrushPresetLibrary::instance().groupSize(group));
    if (index >= 0) selectPreset(presetId(group, index));
}

void GUIBrushPanelController::clickRandomly()
{
    if (!panel) return;
    int32_t px = 0, py = 0, w = 0, h = 0;
    panel->getPosition(&px, &py);
    panel->getSize(&w, &h);
    // The lowest bit of std::rand() picks a press or a release.
    const bool down = (std::rand() & 1) != 0;
    // Example: rand() & 0xFFFF = 32767 gives about 0.5, so x lands near the middle; 65535 gives
    // exactly the right edge, px + w.
    const int32_t x = px + static_cast<int32_t>(static_cast<float>(std::rand() & 0xFFFF) / 65535.0f * static_cast<float>(w));
    const int32_t y = py + static_cast<int32_t>(static_cast<float>(std::rand() & 0xFFFF) / 65535.0f * static_cast<float>(h));
    if (down) panel->mouseDown(false, x, y);
    else panel->mouseUp(x, y);
    if (controller_) controller_->requestRedraw();
}

void registerBrushCommands(CommandRegistry& registry)
{
    // Every handler ignores the command argument.
    registry.registerCommand("brush.default", "select default brush",
                             [](const char*) { GUIBrushPanelController::instance().selectDefault(false); });
    registry.registerCommand("eraser.default", "select default eraser",
                             [](const char*) { GUIBrushPanelController::instance().selectDefault(true); });
    registry.registerCommand("brush.random", "select random built-in brush",
                             [](const char*) { GUIBrushPanelController::instance().selectRandom(false); });
    registry.registerCommand("eraser.random", "select random built-in eraser",
                             [](const char*) { GUIBrushPanelController::instance().selectRandom(true); });
    // brush.click sends a random press or release at a random point of the panel, then asks for a
    // redraw.
    registry.registerCommand("brush.click", "random mouse up or down on brush panel",
                             [](const char*) { GUIBrushPanelController::instance().clickRandomly(); });
}
