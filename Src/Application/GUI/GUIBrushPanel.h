// The brush panel: chooses the pen and the eraser and sets their width and opacity.
// A dock (id 3) with a mini variant (a brush/eraser switch, the docked presets, width
// and opacity buttons that open slider pop-ups) and a rich one (tabs "Brushes" and
// "Erasers" over every preset, width and opacity sliders). Every preset shows as a
// picture of a sample stroke the canvas engine draws with that preset's pen.
//
// The presets are the BrushPresetLibrary's; which one is in use is the tools' (the
// controller's pen and eraser preset ids and its eraser flag), so a key that changes
// the pen shows here at the next frame.
#pragma once

#include "GUI/BrushPresetLibrary.h"
#include "GUI/BrushPresetPreview.h"
#include "GUI/GUIPanel.h"
#include "GUI/GUISlider.h"

#include <map>
#include <memory>
#include <vector>

class CommandRegistry;
class DocumentController;

// Button ids of the brush dock.
inline constexpr int32_t BRUSH_SHOW_BRUSHES = 1004;
inline constexpr int32_t BRUSH_SHOW_ERASERS = 1005;
inline constexpr int32_t BRUSH_SLIDER_BLOCK = 4000;
inline constexpr int32_t BRUSH_WIDTH_BUTTON = 4001;
inline constexpr int32_t BRUSH_OPACITY_BUTTON = 4002;
inline constexpr int32_t BRUSH_WIDTH_POPUP = 4003;
inline constexpr int32_t BRUSH_OPACITY_POPUP = 4004;

// The last preset applied: what the panel shows.
struct LastAppliedPen {
    int32_t id = -1;
    float width = 0;         // as shown: divided by the pen scale factor when scaling is on
    float minimumWidth = 0;
    float opacity = 0;
};
LastAppliedPen& lastAppliedPen();

// [SECTION] Widgets
// A preset's button: its picture, lit when hovered, framed when chosen.
class GUIPresetButton : public GUIChoiceButton {
public:
    GUIPresetButton(int32_t presetId, int32_t logicalWidth, int32_t logicalHeight);
    void draw() override;
    int32_t presetId() const { return payloadA; }
    GUITextureRef picture;
};

// The width and opacity buttons: their state's image under a read-out.
class GUIAttributeButton : public GUITextButton {
public:
    explicit GUIAttributeButton(int32_t buttonId);
    void draw() override;
};

// [SECTION] GUIBrushPanelController
class GUIBrushPanelController : public GUIPanelController {
public:
    static GUIBrushPanelController& instance();

    // Builds the dock; pictures need the controller's engine (none without one).
    GUIPanelDockRef build(DocumentController* controller);
    void release();
    GUIPanelDock* dock() const { return static_cast<GUIPanelDock*>(panel.get()); }

    // Makes the preset current: the tools take it (pen or eraser by its group) with
    // the brush tool, and both variants show it. An unknown id selects nothing.
    void selectPreset(int32_t id);
    // Store the value in the preset, then select it.
    void setOpacity(float opacity, int32_t id, bool notify);
    void setWidth(float width, int32_t id);
    // 1004 and 1005: the brushes or the erasers, and the current preset of that kind.
    void showGroup(bool erasers);
    bool erasersShown() const { return erasersShown_; }
    // The preset in use as the tools have it (or as the panel chose it without tools).
    int32_t currentId() const;
    bool eraserActive() const;

    void toggleVisible();
    bool isVisible() const;
    int32_t mode() const;
    void setMode(int32_t mode);
    // 4001 and 4002: show or hide the mini variant's slider pop-ups.
    void toggleWidthPopup();
    void toggleOpacityPopup();

    // Shows the current preset: highlight, tab, read-outs, sliders.
    void refresh();
    // Draws the pictures that are missing or out of date (a preset changed).
    void prepareFrame() override;
    void onDocumentEvent(int32_t kind) override;
    void restoreDefaults(int32_t kind, bool afterRestore) override;

    // The script commands.
    void selectDefault(bool eraser);
    void selectRandom(bool eraser);
    // A mouse-down or a mouse-up (a random bit) at a random point of the panel.
    void clickRandomly();

    struct Variant {
        GUIPanelRef panel;
        std::shared_ptr<GUIToggleButton> kindSwitch;  // the mini switch or the rich tab bar
        std::shared_ptr<GUIContainer> presetArea;
        std::vector<std::shared_ptr<GUIPresetButton>> presets;
        std::shared_ptr<GUIAttributeButton> widthButton;  // mini
        std::shared_ptr<GUIAttributeButton> opacityButton;
        std::shared_ptr<GUISliderPanel> widthPopup;
        std::shared_ptr<GUISliderPanel> opacityPopup;
        std::shared_ptr<GUISlider> widthSlider;  // rich
        std::shared_ptr<GUISlider> opacitySlider;
        std::shared_ptr<GUITextLabel> widthValue;
        std::shared_ptr<GUITextLabel> opacityValue;
        std::unique_ptr<BrushPresetPreview> preview;
        // The pictures drawn, with the preset values they were drawn from.
        std::map<int32_t, std::pair<GUITextureRef, BrushPreset>> pictures;
        bool docked = false;  // shows groups 2 and 3, else 0 and 1
        int32_t shownGroup = -1;
    };
    Variant mini;
    Variant rich;

private:
    GUIBrushPanelController();
    Variant buildMini();
    Variant buildRich();
    void fillPresets(Variant& variant);
    void showIn(Variant& variant);
    void recordLastApplied(int32_t id);
    void hidePopups();

    DocumentController* controller_ = nullptr;
    // Without tools the panel keeps the choice itself.
    int32_t penId_ = DEFAULT_PEN_PRESET_ID;
    int32_t eraserId_ = DEFAULT_ERASER_PRESET_ID;
    bool eraserActive_ = false;
    bool erasersShown_ = false;
    bool updating_ = false;  // the panel moves its own sliders: their handlers stay quiet
};

// "brush.default", "eraser.default", "brush.random", "eraser.random", "brush.click".
void registerBrushCommands(CommandRegistry& registry);
