// Panels: the framed, draggable containers that float over the canvas.
//
// A panel is a column holding one frame container (the content, inside margins) with
// a header row on top: an expand or shrink button and a drag handle. The panel keeps
// which widget is pressed (from a press to its release) and which is hovered, and
// applies the press, drag, release and hover rules to them. It draws a nine-slice
// frame, open on the side where it touches the window's edge. A dock holds a mini
// and a rich variant of one panel and shows one of them.
#pragma once

#include "GUI/GUIWidget.h"

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <vector>

class GUIPanel;
using GUIPanelRef = std::shared_ptr<GUIPanel>;

// Panel ids, also the slots of the saved layout.
inline constexpr int32_t GUI_PANEL_COLOR = 0;
inline constexpr int32_t GUI_PANEL_BRUSH = 3;
inline constexpr int32_t GUI_PANEL_NAVIGATION = 6;
inline constexpr int32_t GUI_PANEL_LAYERS = 11;

inline constexpr int32_t GUI_HEADER_BUTTON_ID = 2000;

// Header types: which button the header carries, and where.
enum GUIHeaderType : int32_t {
    GUI_HEADER_EXPAND_LEFT = 0,   // button left, handle image 31 from the right end
    GUI_HEADER_EXPAND_RIGHT = 1,  // handle first (image 6 from its left), button right
    GUI_HEADER_SHRINK_LEFT = 2,   // as 1
    GUI_HEADER_SHRINK_RIGHT = 3,  // as 0
    GUI_HEADER_HANDLE_ONLY = 4,   // handle over the whole width
};

// Frame styles.
inline constexpr int32_t GUI_FRAME_CLOSED = 0;
inline constexpr int32_t GUI_FRAME_OPEN_LEFT = 1;   // against the window's left edge
inline constexpr int32_t GUI_FRAME_OPEN_RIGHT = 2;  // against the right edge

// The nine frame images, in this order.
inline constexpr const char* GUI_PANEL_FRAME_IMAGES[9] = {
    "/Panel/panel_top_left_corner.png", "/Panel/panel_bottom_left_corner.png", "/Panel/panel_top_right_corner.png",
    "/Panel/panel_bottom_right_corner.png", "/Panel/panel_left_mid.png", "/Panel/panel_right_mid.png",
    "/Panel/panel_top_mid.png", "/Panel/panel_bottom_mid.png", "/Panel/panel_mid_point.png"};

class GUIPanelController;

// [SECTION] GUIPanel
class GUIPanel : public GUIContainer {
public:
    explicit GUIPanel(int32_t panelId);

    // Container and widget operations the panel takes over.
    void draw() override;
    void pick(GUIPickRecord& record) override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool mouseDrag(int32_t x, int32_t y) override;
    bool mouseMove(int32_t x, int32_t y) override;
    void measure() override;
    // Clamped into the client area, then the children are placed.
    void setPosition(int32_t x, int32_t y) override;

    // The operations panels add, in slot order.
    virtual void onPress(const GUIWidgetRef& widget);
    virtual void moveTo(int32_t px, int32_t py) { setPosition(px, py); }
    virtual void getPosition(int32_t* px, int32_t* py) const;
    virtual void getSize(int32_t* w, int32_t* h) const;
    virtual bool isVisible() const { return visible; }
    virtual void setVisible(bool flag) { visible = flag; }
    virtual void show() { setVisible(true); }
    virtual bool contains(int32_t x, int32_t y) const;

    // Building blocks for the panels' build().
    void loadFrameImages();
    // Adds the header row on top of the frame's content, `width` logical wide.
    // `handleOffset` places the handle image of type 4: -1 centred, else that many
    // logical pixels from the right end.
    void addHeader(GUIHeaderType type, int32_t headerWidth, int32_t handleOffset = -1);
    // Measures the frame and the panel again (content shown or hidden).
    void relayout();
    // The same, keeping the edge the panel stands on: its bottom when it touches the
    // window's bottom, else its top.
    void relayoutKeepingEdge();
    // A small panel that hangs off this one next to `anchor` (a slider, the shape
    // buttons): drawn over the panel, offered the pointer before it, and moved with it.
    void addPopup(GUIPanelRef popup, GUIWidgetRef anchor);
    // Places the shown pop-ups beside their anchors: right of the panel when they fit
    // in the window, else left of it.
    void placePopups();
    // The frame style that fits where the panel stands now.
    int32_t frameStyleForPosition() const;

    int32_t id;
    GUIWidgetRef pressed;
    GUIWidgetRef hovered;
    GUIContainerRef frame;
    std::array<GUITextureRef, 9> frameTextures;
    int32_t frameStyle = GUI_FRAME_CLOSED;
    bool frameFollowsPosition = true;  // open on the side it touches
    GUIButtonRef headerButton;
    GUIPanelController* controller = nullptr;
    GUIWidgetRef dragHandle;
    int32_t dragPanelX = 0;
    int32_t dragPanelY = 0;
    int32_t dragPointerX = 0;
    int32_t dragPointerY = 0;
    struct Popup {
        GUIPanelRef panel;
        GUIWidgetRef anchor;
    };
    std::vector<Popup> popups;

protected:
    void drawFrame(int32_t style);
    // The pop-up that takes a pointer event first, if any.
    bool offerToPopups(const std::function<bool(GUIPanel&)>& event);
};

// The handle a panel is dragged by: its image sits 6 pixels above its bottom.
class GUIDragHandle : public GUIImage {};

// [SECTION] GUIPanelDock
inline constexpr int32_t GUI_DOCK_MINI = 0;
inline constexpr int32_t GUI_DOCK_RICH = 1;

class GUIPanelDock : public GUIPanel {
public:
    GUIPanelDock(int32_t panelId, GUIPanelRef mini, GUIPanelRef rich);

    void draw() override;
    void pick(GUIPickRecord& record) override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool mouseDrag(int32_t x, int32_t y) override;
    bool mouseMove(int32_t x, int32_t y) override;
    void measure() override;
    void setPosition(int32_t x, int32_t y) override;
    void moveTo(int32_t x, int32_t y) override;
    void getPosition(int32_t* px, int32_t* py) const override;
    void getSize(int32_t* w, int32_t* h) const override;
    bool isVisible() const override;
    void setVisible(bool flag) override;
    bool contains(int32_t x, int32_t y) const override;

    // 0 mini, 1 rich, -1 when the variant of the mode does not exist.
    int32_t mode() const;
    void setMode(int32_t newMode);
    // Places both variants where the shown one is and shows the other.
    void switchMode();
    GUIPanel* current() const;

    GUIPanelRef mini;
    GUIPanelRef rich;
    int32_t dockMode = GUI_DOCK_MINI;
};
using GUIPanelDockRef = std::shared_ptr<GUIPanelDock>;

// [SECTION] GUIPanelController
// One per panel kind: holds the panel and hears the document's events
// (kind 0 navigation, 1 colour, 2 layers, 4 all).
inline constexpr int32_t GUI_EVENT_NAVIGATION = 0;
inline constexpr int32_t GUI_EVENT_COLOUR = 1;
inline constexpr int32_t GUI_EVENT_LAYERS = 2;
inline constexpr int32_t GUI_EVENT_ALL = 4;
class GUIPanelController {
public:
    explicit GUIPanelController(int32_t panelId);
    virtual ~GUIPanelController();
    virtual void onDocumentEvent(int32_t kind) { (void)kind; }
    // Called once the panel is built, to finish its set-up.
    virtual void finishSetUp() {}
    // Off-screen work before a frame draws the panels (pictures and previews drawn by
    // the engine); called outside the interface's projection.
    virtual void prepareFrame() {}
    // Restore defaults (kind 0 pens, 2 paper, 3 layout, 4 all): every controller hears
    // the restore, then every one the after-restore call.
    virtual void restoreDefaults(int32_t kind, bool afterRestore)
    {
        (void)kind;
        (void)afterRestore;
    }

    static std::vector<GUIPanelController*>& all();
    static void broadcast(int32_t kind);

    int32_t panelId;
    GUIPanelRef panel;
};
