/*
 * Builds the navigation panel's tool buttons and keeps one of them highlighted to match the
 * document controller's current tool. A button click goes to the controller's tools, history or
 * the menu commands, and the highlight is then re-read from the controller rather than taken from
 * the click. The menu's show and hide of button groups relayouts the panel and keeps its top edge
 * in place. buildPanelVariant makes the empty framed variants that the docks are built from.
 */
#include "GUI/GUIPanelShells.h"

#include "Menus/MenuCommands.h"
#include "Document/DocumentController.h"
#include "Menus/MenuModel.h"

namespace {

struct NavigationButton {
    int32_t id;
    const char* image;
};

// Top to bottom as the panel shows them.
constexpr NavigationButton NAVIGATION_BUTTONS[] = {
    {NAV_ZOOM, "/NavigationPanel/button_zoom.png"},
    {NAV_PAN, "/NavigationPanel/button_pan.png"},
    {NAV_ROTATE, "/NavigationPanel/button_rotate.png"},
    {NAV_BRUSH, "/NavigationPanel/button_brush.png"},
    {NAV_ERASER, "/NavigationPanel/button_eraser.png"},
    {NAV_COLOR_PICKER, "/NavigationPanel/button_color_picker.png"},
    {NAV_SHAPE, "/NavigationPanel/button_shape.png"},
    {NAV_SELECTION, "/NavigationPanel/button_selection.png"},
    {NAV_WINDOW_OPACITY, "/NavigationPanel/button_window_opacity.png"},
    {NAV_UNDO, "/NavigationPanel/button_undo.png"},
    {NAV_REDO, "/NavigationPanel/button_redo.png"},
};

// Buttons that stay highlighted while their tool is current.
bool isToolButton(int32_t id) { return id >= NAV_ZOOM && id <= NAV_SELECTION; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Navigation panel
// ---------------------------------------------------------------------------------------

GUINavigationPanel::GUINavigationPanel(DocumentController* documentController)
    : GUIPanel(GUI_PANEL_NAVIGATION), controller_(documentController)
{
}

void GUINavigationPanel::build()
{
    loadFrameImages();
    // The frame stacks upwards: the last button first.
    for (auto it = std::rbegin(NAVIGATION_BUTTONS); it != std::rend(NAVIGATION_BUTTONS); ++it) {
        auto button = std::make_shared<GUIButton>();
        button->id = it->id;
        // Only zoom through selection are tool buttons and get the selected image; window opacity,
        // undo and redo have none, so they never look selected.
        const bool tool = isToolButton(it->id);
        button->setStateImages(it->image, "/Widget/tool_button_pressed.png",
                               tool ? "/Widget/tool_button_selected.png" : "", "/Widget/tool_button_hover.png");
        button->setSize(WIDTH, BUTTON_HEIGHT);
        // The handler captures this, so the panel must outlive its buttons' click handlers.
        button->addClickHandler([this](int32_t buttonId) { pressButton(buttonId); });
        buttons[it->id] = button;
        frame->addChild(button);
    }
    // The header goes on after the buttons so it sits above them, with its handle image 16 logical
    // pixels from the right end.
    addHeader(GUI_HEADER_HANDLE_ONLY, WIDTH, 16);
    // Measuring after the header is added gives the panel its full height, buttons and header
    // together.
    measure();
}

int32_t GUINavigationPanel::buttonForTool(int32_t tool, bool eraser)
{
    switch (tool) {
    // Brush maps to the eraser or the brush button by the eraser flag; marquee and selection
    // transform share one button; any other shape tool maps to the shape button; anything else
    // gives -1, which leaves nothing highlighted.
    case TOOL_ZOOM_CANVAS: return NAV_ZOOM;
    case TOOL_PAN_CANVAS: return NAV_PAN;
    case TOOL_ROTATE_CANVAS: return NAV_ROTATE;
    case TOOL_BRUSH: return eraser ? NAV_ERASER : NAV_BRUSH;
    case TOOL_COLOUR_PICKER: return NAV_COLOR_PICKER;
    case TOOL_MARQUEE:
    case TOOL_TRANSFORM_SELECTION: return NAV_SELECTION;
    default: return isShapeTool(tool) ? NAV_SHAPE : -1;
    }
}

void GUINavigationPanel::setSelectedTool(int32_t buttonId)
{
    // Asking for the button that is already highlighted sets its selected state again instead of
    // dropping and finding it anew.
    if (highlighted && highlighted->id == buttonId) {
        highlighted->setState(GUI_STATE_SELECTED);
        return;
    }
    if (highlighted) highlighted->setState(GUI_STATE_NORMAL);
    highlighted.reset();
    // An id with no button, such as -1, leaves the panel with no highlight after the old one was
    // cleared.
    auto found = buttons.find(buttonId);
    if (found == buttons.end()) return;
    highlighted = found->second;
    highlighted->setState(GUI_STATE_SELECTED);
}

void GUINavigationPanel::followTool()
{
    if (!controller_) return;
    const int32_t tool = controller_->tools().tool();
    const bool eraser = controller_->tools().state().eraserInUse;
    // Reading the controller on every call costs little because nothing is highlighted again
    // unless the tool or the eraser flag changed since the last call.
    if (tool == followedTool_ && eraser == followedEraser_) return;
    followedTool_ = tool;
    followedEraser_ = eraser;
    setSelectedTool(buttonForTool(tool, eraser));
}

void GUINavigationPanel::pressButton(int32_t buttonId)
{
    // With no document controller, a tool button only moves the highlight and the other buttons do
    // nothing.
    if (!controller_) {
        if (isToolButton(buttonId)) setSelectedTool(buttonId);
        return;
    }
    switch (buttonId) {
    case NAV_ZOOM: controller_->tools().setTool(TOOL_ZOOM_CANVAS, false); break;
    case NAV_PAN: controller_->tools().setTool(TOOL_PAN_CANVAS, false); break;
    case NAV_ROTATE: controller_->tools().setTool(TOOL_ROTATE_CANVAS, false); break;
    case NAV_BRUSH: controller_->tools().choosePen(); break;
    case NAV_ERASER: controller_->tools().chooseEraser(); break;
    case NAV_COLOR_PICKER: controller_->tools().setTool(TOOL_COLOUR_PICKER, false); break;
    case NAV_SHAPE: controller_->tools().chooseShapeTool(); break;
    case NAV_SELECTION: controller_->tools().setTool(TOOL_MARQUEE, false); break;
    case NAV_WINDOW_OPACITY:
        // Window opacity goes through the menu commands, and only when they exist; otherwise the
        // click has no effect.
        if (MenuCommands* commands = menuCommands()) commands->dispatch(MENU_TOGGLE_OPACITY);
        break;
    case NAV_UNDO: controller_->history().undo(); break;
    case NAV_REDO: controller_->history().redo(); break;
    default: break;
    }
    // The highlight follows what the controller reports, not the click.
    followedTool_ = -2;
    followTool();
    controller_->requestRedraw();
}

void GUINavigationPanel::setGroupShown(NavigationGroup group, bool shown)
{
    // The flag is set first and a repeated call with the same value returns before any relayout,
    // so calling it twice costs nothing.
    bool& flag = shown_[static_cast<size_t>(group)];
    if (flag == shown) return;
    flag = shown;
    std::vector<int32_t> groupIds;
    switch (group) {
    case NavigationGroup::Shape: groupIds = {NAV_SHAPE}; break;
    case NavigationGroup::Opacity: groupIds = {NAV_WINDOW_OPACITY}; break;
    case NavigationGroup::UndoRedo: groupIds = {NAV_UNDO, NAV_REDO}; break;
    }
    // buttons[] is indexed directly, so every id of a group must already have been built.
    for (int32_t buttonId : groupIds) buttons[buttonId]->visible = shown;
    // The top is taken before relayout changes height, so the new y keeps it: y 100 and height 300
    // give top 400; if relayout shrinks the height to 240, the panel moves to y 160.
    const int32_t top = y + height;
    relayout();
    setPosition(x, top - height);
}

// ---------------------------------------------------------------------------------------
// Docks
// ---------------------------------------------------------------------------------------

GUIPanelRef buildPanelVariant(int32_t panelId, GUIHeaderType header, int32_t width, int32_t height,
                              int32_t handleOffset)
{
    // Builds one variant: frame images, an empty column of the given size as the content, then the
    // header on top, measured so the variant has its final size before the dock uses it.
    auto panel = std::make_shared<GUIPanel>(panelId);
    panel->loadFrameImages();
    auto content = std::make_shared<GUIContainer>(GUI_COLUMN);
    content->setSize(width, height);
    panel->frame->addChild(content);
    panel->addHeader(header, width, handleOffset);
    panel->measure();
    return panel;
}
