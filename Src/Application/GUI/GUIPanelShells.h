// The panels of the HUD as the framework builds them: the navigation panel (the tool
// bar) with its tool buttons, and the brush and layers docks with their mini and rich
// variants, frames, headers and content areas of their final sizes. What the docks'
// content areas hold is built on top of these. (The colour dock is GUIColorPanel.)
#pragma once

#include "GUI/GUIPanel.h"

#include <map>

class DocumentController;

// Button ids of the navigation panel.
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

// The three groups of the navigation panel the Window menu shows and hides.
enum class NavigationGroup : int32_t { Shape = 0, Opacity = 1, UndoRedo = 2 };

class GUINavigationPanel : public GUIPanel {
public:
    static constexpr int32_t WIDTH = 36;
    static constexpr int32_t BUTTON_HEIGHT = 30;

    explicit GUINavigationPanel(DocumentController* controller);
    void build() override;

    // Highlights the button of a tool id (-1 none).
    void setSelectedTool(int32_t buttonId);
    // The button id that stands for the controller's current tool, -1 for none.
    static int32_t buttonForTool(int32_t tool, bool eraser);
    // Follows the controller's tool (cheap when nothing changed).
    void followTool();

    bool groupShown(NavigationGroup group) const { return shown_[static_cast<size_t>(group)]; }
    // Shows or hides a group; the panel's top edge stays where it was.
    void setGroupShown(NavigationGroup group, bool shown);

    std::map<int32_t, GUIButtonRef> buttons;
    GUIButtonRef highlighted;

private:
    void pressButton(int32_t buttonId);

    DocumentController* controller_;
    std::array<bool, 3> shown_{true, true, true};
    int32_t followedTool_ = -2;
    bool followedEraser_ = false;
};

// A dock variant: frame, header and an empty content area of `width` × `height`.
GUIPanelRef buildPanelVariant(int32_t panelId, GUIHeaderType header, int32_t width, int32_t height,
                              int32_t handleOffset = -1);
