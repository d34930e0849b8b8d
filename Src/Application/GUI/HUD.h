// HUD: the panels that float over the canvas.
//
// It owns the panels (navigation, layers, colour, brush, in that order: the first is
// drawn on top and offered the pointer first), offers every pointer event to them
// before any tool sees it, draws them after the canvas in an orthographic projection
// of the client area, lays them out in the window's corners and keeps them in place
// when the window is resized, shows and hides them on command (it is the menus'
// InterfacePanels), and keeps the saved layout records.
#pragma once

#include "GUI/GUIPanel.h"
#include "Menus/InterfacePanels.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class DocumentController;
class GUINavigationPanel;
class MenuCommands;
struct GUIFontManager;

// One saved panel place: device pixels of the scale it was saved with.
struct GUILayoutRecord {
    bool valid = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t mode = -1;  // 0 mini, 1 rich, -1 none
    bool visible = true;
    // Navigation: shape tool, opacity tool, undo/redo shown. Colour: swatches shown.
    std::array<bool, 3> flags{true, true, true};
};

// Something drawn over the canvas that takes the pointer when no panel does (the pin map).
class GUIOverlay {
public:
    virtual ~GUIOverlay() = default;
    virtual void draw() = 0;
    virtual bool mouseDown(bool doubleClick, int32_t x, int32_t y) = 0;
    virtual bool mouseUp(int32_t x, int32_t y) = 0;
    virtual bool mouseDrag(int32_t x, int32_t y) = 0;
    virtual bool contains(int32_t x, int32_t y) const = 0;
    virtual bool mouseMove(int32_t x, int32_t y) = 0;
};

// Tags of the layout group in the application state file.
inline constexpr uint16_t LAYOUT_TAG_OPEN = 136;
inline constexpr uint16_t LAYOUT_TAG_SCALE = 137;
inline constexpr uint16_t LAYOUT_TAG_NAVIGATION = 138;
inline constexpr uint16_t LAYOUT_TAG_COLOR = 139;
inline constexpr uint16_t LAYOUT_TAG_BRUSH = 140;
inline constexpr uint16_t LAYOUT_TAG_LAYERS = 141;
inline constexpr uint16_t LAYOUT_TAG_CLOSE = 142;

class HUD : public InterfacePanels {
public:
    static HUD& instance();

    // Creates the panels; `controller` may be null (tests, the gallery).
    void build(DocumentController* controller, const std::string& resourceDirectory, bool largeInterface,
               GUIFontManager* fonts);
    // Forgets the panels and the pin map.
    void reset();
    // Back to the state before the first build: no panels, records, layout or controller.
    void forget();
    // Places the panels for a client area of `width` × `height`.
    void layout(int32_t left, int32_t top, int32_t width, int32_t height);
    // Draws the pin map and the panels (inside the projection drawFrame sets up).
    void draw();
    // The display callback's part: projection of the client area, a rebuild the
    // large-interface switch asked for, then draw().
    void drawFrame(DocumentController& controller);

    // Pointer routing, GUI coordinates. True when the interface took the event.
    bool mouseDown(bool doubleClick, int32_t x, int32_t y);
    bool mouseUp(int32_t x, int32_t y);
    bool mouseDrag(int32_t x, int32_t y);
    // True while the pointer is over the interface (and once when it leaves it).
    bool mouseMove(int32_t x, int32_t y);
    // The controller's interfacePointer hook: phases of PointerPhase as integers
    // (press 0, drag 1, release 2, hover 3).
    bool pointerEvent(int32_t phase, float x, float y);

    // ---- saved layout ----
    // Refreshes every record from the panels as they stand.
    void captureLayout();
    // The layout group as tagged records (tag u16, length u32, data); false when a
    // record could not be written (the group is still closed).
    bool saveLayout(std::vector<uint8_t>* out);
    // Reads the records after the group's opening record; stops at an unknown tag.
    // Returns the bytes consumed.
    size_t loadLayoutRecords(const uint8_t* data, size_t size);
    bool applySavedLayout();
    void updateSavedLayout(int32_t panelId, int32_t x, int32_t y);
    GUILayoutRecord& record(int32_t panelId);
    int32_t savedScale = 1;

    // ---- the whole interface and single panels ----
    void setVisible(bool flag) { visible_ = flag; }
    bool isVisible() const { return visible_; }
    GUIPanel* panel(int32_t panelId) const;
    GUIPanelDock* dock(int32_t panelId) const;
    GUINavigationPanel* navigation() const;
    const std::vector<GUIPanelRef>& panels() const { return panels_; }
    void setPinMap(std::unique_ptr<GUIOverlay> overlay) { pinMap_ = std::move(overlay); }
    bool overGui() const { return overGui_; }

    // InterfacePanels (the Window menu and Tab).
    bool interfaceShown() const override { return visible_; }
    void setInterfaceShown(bool shown) override { visible_ = shown; }
    bool panelShown(InterfacePanel which) const override;
    void setPanelShown(InterfacePanel which, bool shown) override;
    void restoreDefaultVisibility() override;
    bool laidOut() const override { return laidOut_; }
    void layOut() override;

    // The places a first start gives the panels (toolbar on the right or the left).
    void applyDefaultLayout(int32_t width, int32_t height, bool toolbarOnRight);

    // Restore defaults reaches every panel controller (restore, then after-restore).
    void listenForDefaults(MenuCommands& menus);
    // What the controller raised since the last frame, as document events to the
    // panel controllers (kind 4 when the document changed as a whole).
    void deliverDocumentEvents(DocumentController& controller);

private:
    void reanchor(GUIPanel& panel, int32_t width, int32_t height);
    void requestRedraw();
    void enterGui();
    void leaveGui();

    DocumentController* controller_ = nullptr;
    std::vector<GUIPanelRef> panels_;
    std::array<GUILayoutRecord, 4> records_;
    bool laidOut_ = false;
    bool visible_ = true;
    int32_t lastLeft_ = 0;
    int32_t lastTop_ = 0;
    int32_t lastWidth_ = 0;
    int32_t lastHeight_ = 0;
    int32_t lastScale_ = 1;
    bool swatchesShown_ = false;
    bool overGui_ = false;
    double lastPressSeconds_ = -1000.0;
    std::unique_ptr<GUIOverlay> pinMap_;
    MenuCommands* defaultsSource_ = nullptr;
    std::string resourceDirectory_;
    GUIFontManager* fonts_ = nullptr;
};
