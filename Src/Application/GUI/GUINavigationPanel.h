// The navigation panel: the tool bar (id 6, the first panel of the HUD, drawn on top).
// One button per tool (zoom, pan, rotate, brush, eraser, colour picker, shape,
// selection), the window-opacity button and undo and redo. Two pop-ups hang off it:
// the shape panel (line, multi-line, polygon, square, circle) and the window-opacity
// slider. The panel forwards the user's choice to the controller and highlights the
// tool the controller reports.
#pragma once

#include "GUI/GUIPanel.h"
#include "GUI/GUISlider.h"

#include <array>
#include <map>

class DocumentController;

// Button ids of the navigation panel and its shape pop-up.
inline constexpr int32_t NAV_ZOOM = 1001;
inline constexpr int32_t NAV_PAN = 1002;
inline constexpr int32_t NAV_ROTATE = 1003;
inline constexpr int32_t NAV_BRUSH = 1004;
inline constexpr int32_t NAV_ERASER = 1005;
inline constexpr int32_t NAV_COLOR_PICKER = 1006;
inline constexpr int32_t NAV_SHAPE = 1007;
inline constexpr int32_t NAV_SELECTION = 1008;
inline constexpr int32_t NAV_WINDOW_OPACITY = 1012;
inline constexpr int32_t NAV_UNDO = 1013;
inline constexpr int32_t NAV_REDO = 1014;
inline constexpr int32_t SHAPE_LINE = 1017;
inline constexpr int32_t SHAPE_CIRCLE = 1018;
inline constexpr int32_t SHAPE_SQUARE = 1019;
inline constexpr int32_t SHAPE_MULTI_LINE = 1020;
inline constexpr int32_t SHAPE_POLYGON = 1021;
// Ids from here on are the shape pop-up's.
inline constexpr int32_t FIRST_SHAPE_BUTTON = 1016;
inline constexpr int32_t SHAPE_POPUP_ID = 1016;
inline constexpr int32_t OPACITY_POPUP_ID = 1015;

// The three groups of the navigation panel the Window menu shows and hides.
enum class NavigationGroup : int32_t { Shape = 0, Opacity = 1, UndoRedo = 2 };

class GUINavigationPanel : public GUIPanel {
public:
    static constexpr int32_t WIDTH = 36;
    static constexpr int32_t BUTTON_HEIGHT = 30;

    explicit GUINavigationPanel(DocumentController* controller);
    void build() override;

    // Highlights the button of a tool id (-1 none): the previous one goes back to
    // Normal, and the shape button too unless the new id is a shape's.
    void setSelectedTool(int32_t buttonId);
    // The button id that stands for the controller's current tool, -1 for none.
    static int32_t buttonForTool(int32_t tool, bool eraser);
    // Follows the controller's tool and window opacity (cheap when nothing changed).
    void followTool();

    bool groupShown(NavigationGroup group) const { return shown_[static_cast<size_t>(group)]; }
    // Shows or hides a group (pop-ups closed); the panel's top edge stays where it was.
    void setGroupShown(NavigationGroup group, bool shown);

    // The pop-ups.
    void toggleShapePopup();
    void toggleOpacityPopup();
    void closePopups();
    bool shapePopupShown() const { return shapePopup && shapePopup->visible; }
    bool opacityPopupShown() const { return opacityPopup && opacityPopup->visible; }
    // Shows a window opacity (0.4 to 1) on the slider.
    void setWindowOpacity(float fraction);

    std::map<int32_t, GUIButtonRef> buttons;  // the shape pop-up's too
    GUIButtonRef highlighted;
    GUIPanelRef shapePopup;
    std::shared_ptr<GUISliderPanel> opacityPopup;

private:
    void pressButton(int32_t buttonId);

    DocumentController* controller_;
    std::array<bool, 3> shown_{true, true, true};
    int32_t followedTool_ = -2;
    bool followedEraser_ = false;
    float followedOpacity_ = -1.0f;
    bool updating_ = false;
};

// The navigation panel's controller: the operations the menus, the scripts and the
// document call.
class GUINavigationController : public GUIPanelController {
public:
    static GUINavigationController& instance();
    std::shared_ptr<GUINavigationPanel> build(DocumentController* controller);
    void release();
    GUINavigationPanel* navigation() const { return static_cast<GUINavigationPanel*>(panel.get()); }

    void setSelectedTool(int32_t buttonId);
    void toggleVisible();
    bool isVisible() const;
    void toggleShapeTool();
    void toggleUndoRedoTool();
    void toggleOpacityTool();
    bool shapeToolShown() const;
    bool undoRedoShown() const;
    bool opacityToolShown() const;
    void setWindowOpacity(float fraction);
    void closePopups();
    void onDocumentEvent(int32_t kind) override;
    void restoreDefaults(int32_t kind, bool afterRestore) override;

private:
    GUINavigationController();
};
