/*
 * Builds and runs the tool-bar panel. build() creates an icon button for each NAVIGATION_BUTTONS
 * entry, the shape pop-up row and the opacity slider, and registers every button by id in buttons
 * with a click handler that calls pressButton. pressButton turns a click into a tool, preset,
 * history or pop-up action on the DocumentController, then calls followTool. followTool reads the
 * controller's tool and window state back and moves the highlight through setSelectedTool and the
 * slider through setWindowOpacity; the followed* fields cache the last values so widgets change
 * only when the state does. GUINavigationController owns the one panel and forwards menu and
 * document calls to it, doing nothing while no panel is built.
 */
#include "GUI/GUINavigationPanel.h"

#include "Document/DocumentController.h"
#include "GUI/GUIPanelParts.h"
#include "Menus/MenuCommands.h"
#include "Menus/MenuModel.h"
#include "Menus/WindowOpacity.h"

#include <algorithm>
#include <cmath>

// [SECTION] Building
// [SECTION] Highlighting
// [SECTION] Buttons and pop-ups
// [SECTION] Groups
// [SECTION] GUINavigationController

namespace {

// One entry of the main button column: the widget id that pressButton switches on, and its image
// path.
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

// Left to right in the shape pop-up, with their tools.
struct ShapeButton {
    int32_t id;
    const char* image;
    int32_t tool;
};
// Also the lookup table both ways between shape button ids and tool ids, used by buttonForTool and
// by pressButton's default case.
constexpr ShapeButton SHAPE_BUTTONS[] = {
    {SHAPE_LINE, "/ShapePanel/shape_line.png", TOOL_LINE},
    {SHAPE_MULTI_LINE, "/ShapePanel/shape_multi_line.png", TOOL_MULTI_LINE},
    {SHAPE_POLYGON, "/ShapePanel/shape_polygon.png", TOOL_POLYGON},
    {SHAPE_SQUARE, "/ShapePanel/shape_square.png", TOOL_SQUARE},
    {SHAPE_CIRCLE, "/ShapePanel/shape_circle.png", TOOL_CIRCLE},
};

// Buttons that stay highlighted while their tool is current.
bool isToolButton(int32_t id) { return id >= NAV_ZOOM && id <= NAV_SELECTION; }
// The range starts at FIRST_SHAPE_BUTTON, so it does not depend on the order of the SHAPE_ ids;
// setSelectedTool uses it to decide whether the NAV_SHAPE button lights up with a shape.
bool isShapeButton(int32_t id) { return id >= FIRST_SHAPE_BUTTON && id <= SHAPE_POLYGON; }

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] Building
// ---------------------------------------------------------------------------------------

GUINavigationPanel::GUINavigationPanel(DocumentController* documentController)
    : GUIPanel(GUI_PANEL_NAVIGATION), controller_(documentController)
{
}

// Must run before followTool or any pop-up toggle, because those read buttons[NAV_SHAPE] and
// buttons[NAV_WINDOW_OPACITY] and the two pop-up pointers that are filled in here.
void GUINavigationPanel::build()
{
    loadFrameImages();
    // The frame stacks upwards: the last button first.
    for (auto it = std::rbegin(NAVIGATION_BUTTONS); it != std::rend(NAVIGATION_BUTTONS); ++it) {
        // Only the tool buttons get the last argument set, so undo, redo and the opacity button
        // are built without it.
        auto button = iconButton(it->id, it->image, WIDTH, BUTTON_HEIGHT, isToolButton(it->id));
        button->addClickHandler([this](int32_t buttonId) { pressButton(buttonId); });
        buttons[it->id] = button;
        frame->addChild(button);
    }
    // The header is added after all buttons, so in the upward-stacking frame it ends up above
    // them. The offset 16 places the drag-handle image 36 - 16 = 20 units in from the left (see
    // GUIPanel::addHeader).
    addHeader(GUI_HEADER_HANDLE_ONLY, WIDTH, 16);
    // The panel must have its size before addPopup, because placePopups positions each pop-up from
    // this panel's x and width.
    measure();

    // The shape pop-up: a row of the five shapes.
    shapePopup = std::make_shared<GUIPanel>(SHAPE_POPUP_ID);
    // The pop-up draws its own frameStyle rather than one that opens toward a screen edge it
    // happens to touch.
    shapePopup->frameFollowsPosition = false;
    shapePopup->loadFrameImages();
    auto row = std::make_shared<GUIContainer>(GUI_ROW);
    for (const ShapeButton& shape : SHAPE_BUTTONS) {
        auto button = iconButton(shape.id, shape.image, WIDTH, BUTTON_HEIGHT, true);
        button->addClickHandler([this](int32_t buttonId) { pressButton(buttonId); });
        buttons[shape.id] = button;
        row->addChild(button);
    }
    shapePopup->frame->addChild(row);
    shapePopup->measure();
    // addPopup hides the pop-up and anchors it to the shape button, so it opens vertically centred
    // on that button.
    addPopup(shapePopup, buttons[NAV_SHAPE]);

    // The window-opacity slider, in percent.
    opacityPopup = std::make_shared<GUISliderPanel>(OPACITY_POPUP_ID, GUI_FRAME_CLOSED, true, false);
    opacityPopup->build();
    // A 0 to 100 range lets the slider value be read as a percentage; it starts at 100, which is a
    // fully opaque window.
    opacityPopup->slider->setRange(0, 100);
    opacityPopup->setValue(100);
    opacityPopup->addValueChangedHandler([this](float value) {
        // Set while setWindowOpacity moves the slider, so a programmatic update does not feed back
        // into the menu commands.
        if (updating_) return;
        const float fraction = std::max(value / 100.0f, WINDOW_OPACITY_MIN);
        // If the value had to be clamped, the slider jumps back: a drag to 25 gives the fraction
        // WINDOW_OPACITY_MIN, 25 differs from that times 100, so the slider is reset, with
        // updating_ keeping this handler from running again.
        if (fraction * 100.0f != value) setWindowOpacity(fraction);  // never below 40 %
        MenuCommands* commands = menuCommands();
        if (commands && commands->windowOpacity()) commands->windowOpacity()->switchOnWith(fraction);
    });
    addPopup(opacityPopup, buttons[NAV_WINDOW_OPACITY]);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Highlighting
// ---------------------------------------------------------------------------------------

int32_t GUINavigationPanel::buttonForTool(int32_t tool, bool eraser)
{
    // Maps a controller tool to the button that represents it. Brush and eraser share TOOL_BRUSH
    // and are told apart by the eraser flag. Marquee and transform-selection both light the
    // selection button. Shapes are found through SHAPE_BUTTONS. Any other tool gives -1, which
    // clears the highlight in setSelectedTool.
    switch (tool) {
    case TOOL_ZOOM_CANVAS: return NAV_ZOOM;
    case TOOL_PAN_CANVAS: return NAV_PAN;
    case TOOL_ROTATE_CANVAS: return NAV_ROTATE;
    case TOOL_BRUSH: return eraser ? NAV_ERASER : NAV_BRUSH;
    case TOOL_COLOUR_PICKER: return NAV_COLOR_PICKER;
    case TOOL_MARQUEE:
    case TOOL_TRANSFORM_SELECTION: return NAV_SELECTION;
    default:
        for (const ShapeButton& shape : SHAPE_BUTTONS)
            if (shape.tool == tool) return shape.id;
        return -1;
    }
}

void GUINavigationPanel::setSelectedTool(int32_t buttonId)
{
    // The count check keeps operator[] from inserting an empty entry when the panel has not been
    // built.
    GUIButton* shapeButton = buttons.count(NAV_SHAPE) ? buttons[NAV_SHAPE].get() : nullptr;
    // Re-selecting the highlighted button only re-asserts the Selected state, because a press or
    // hover can have changed it.
    if (highlighted && highlighted->id == buttonId) {
        highlighted->setState(GUI_STATE_SELECTED);
        if (shapeButton && isShapeButton(buttonId)) shapeButton->setState(GUI_STATE_SELECTED);
        return;
    }
    if (highlighted) highlighted->setState(GUI_STATE_NORMAL);
    // A tool that is not a shape: the shape family is off.
    if (shapeButton && buttonId < FIRST_SHAPE_BUTTON) shapeButton->setState(GUI_STATE_NORMAL);
    highlighted.reset();
    auto found = buttons.find(buttonId);
    // An id with no button, such as -1, leaves nothing highlighted.
    if (found == buttons.end()) return;
    highlighted = found->second;
    highlighted->setState(GUI_STATE_SELECTED);
    if (shapeButton && isShapeButton(buttonId)) shapeButton->setState(GUI_STATE_SELECTED);
}

// Called after every button press, from GUINavigationController::build and on navigation or all
// document events.
void GUINavigationPanel::followTool()
{
    if (!controller_) return;
    const int32_t tool = controller_->tools().tool();
    const bool eraser = controller_->tools().state().eraserInUse;
    // Compares against the cached pair so an unchanged tool does not touch button states on every
    // event.
    if (tool != followedTool_ || eraser != followedEraser_) {
        followedTool_ = tool;
        followedEraser_ = eraser;
        setSelectedTool(buttonForTool(tool, eraser));
    }
    // The window-opacity menu commands change the window: the slider shows it.
    const MainWindowState& window = controller_->windowState();
    // A disabled opacity shows as a full slider, 1.0, whatever value the window state still holds.
    const float opacity = window.opacityEnabled ? window.opacity : 1.0f;
    // followedOpacity_ starts at -1, so the first call always sets the slider.
    if (opacity != followedOpacity_) setWindowOpacity(opacity);
}

void GUINavigationPanel::setWindowOpacity(float fraction)
{
    followedOpacity_ = fraction;
    if (!opacityPopup) return;
    // For example a fraction of 0.75 on the 0 to 100 slider gives 75. The clamp keeps values
    // outside 0 to 1 inside the slider's range.
    const float value = std::clamp(opacityPopup->slider->maximum * fraction, opacityPopup->slider->minimum,
                                   opacityPopup->slider->maximum);
    updating_ = true;
    opacityPopup->setValue(value);
    updating_ = false;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Buttons and pop-ups
// ---------------------------------------------------------------------------------------

void GUINavigationPanel::pressButton(int32_t buttonId)
{
    // Any press but the shape button's closes the shape pop-up.
    if (buttonId != NAV_SHAPE) closePopups();
    // Without a document controller the panel has no tool state to read back, so it highlights the
    // clicked tool or shape itself and still toggles the pop-ups.
    if (!controller_) {
        if (isToolButton(buttonId) && buttonId != NAV_SHAPE) setSelectedTool(buttonId);
        if (buttonId == NAV_SHAPE) toggleShapePopup();
        if (buttonId == NAV_WINDOW_OPACITY) toggleOpacityPopup();
        if (isShapeButton(buttonId)) setSelectedTool(buttonId);
        return;
    }
    ToolController& tools = controller_->tools();
    switch (buttonId) {
    case NAV_ZOOM: tools.setTool(TOOL_ZOOM_CANVAS, false); break;
    case NAV_PAN: tools.setTool(TOOL_PAN_CANVAS, false); break;
    case NAV_ROTATE: tools.setTool(TOOL_ROTATE_CANVAS, false); break;
    // The brush and eraser buttons select the stored pen or eraser preset instead of setting a
    // tool, so the eraser flag that buttonForTool reads comes from the preset.
    case NAV_BRUSH: tools.selectPreset(tools.state().penPresetId); break;
    case NAV_ERASER: tools.selectPreset(tools.state().eraserPresetId); break;
    case NAV_COLOR_PICKER: tools.setTool(TOOL_COLOUR_PICKER, false); break;
    // This case is reached with the shape pop-up still open (closePopups is skipped above), so the
    // toggle can close it.
    case NAV_SHAPE: toggleShapePopup(); break;
    case NAV_SELECTION: tools.setTool(TOOL_MARQUEE, false); break;
    case NAV_WINDOW_OPACITY: toggleOpacityPopup(); break;
    case NAV_UNDO: controller_->history().undo(); break;
    case NAV_REDO: controller_->history().redo(); break;
    default:
        for (const ShapeButton& shape : SHAPE_BUTTONS)
            if (shape.id == buttonId) tools.setTool(shape.tool, false);
        break;
    }
    // The highlight follows what the controller reports, not the click.
    if (highlighted && highlighted->id != buttonId) {
        auto clicked = buttons.find(buttonId);
        if (clicked != buttons.end() && clicked->second->state == GUI_STATE_SELECTED && buttonId != NAV_SHAPE &&
            buttonId != NAV_WINDOW_OPACITY)
            clicked->second->setState(GUI_STATE_NORMAL);
    }
    // Clearing the cache makes followTool redo the highlight even when the tool did not change,
    // for example after undo or after the state above was reset.
    followedTool_ = -2;
    followTool();
    controller_->requestRedraw();
}

void GUINavigationPanel::toggleShapePopup()
{
    if (!shapePopup) return;
    // Decided before the opacity pop-up is hidden, so the two pop-ups are never open together.
    const bool show = !shapePopup->visible;
    if (opacityPopup) opacityPopup->visible = false;
    if (buttons.count(NAV_WINDOW_OPACITY)) buttons[NAV_WINDOW_OPACITY]->setState(GUI_STATE_NORMAL);
    shapePopup->visible = show;
    const bool shapeTool = highlighted && isShapeButton(highlighted->id);
    // The shape button stays Selected after the pop-up closes as long as a shape tool is
    // highlighted.
    buttons[NAV_SHAPE]->setState(show || shapeTool ? GUI_STATE_SELECTED : GUI_STATE_NORMAL);
    placePopups();
}

void GUINavigationPanel::toggleOpacityPopup()
{
    if (!opacityPopup) return;
    // Read before closePopups runs; the visibility is then flipped from this value.
    const bool show = !opacityPopup->visible;
    closePopups();
    opacityPopup->visible = show;
    buttons[NAV_WINDOW_OPACITY]->setState(show ? GUI_STATE_SELECTED : GUI_STATE_NORMAL);
    placePopups();
}

void GUINavigationPanel::closePopups()
{
    // Only the shape pop-up is closed here; the opacity pop-up is closed through
    // toggleOpacityPopup or setGroupShown.
    if (shapePopup && shapePopup->visible) {
        shapePopup->visible = false;
        const bool shapeTool = highlighted && isShapeButton(highlighted->id);
        buttons[NAV_SHAPE]->setState(shapeTool ? GUI_STATE_SELECTED : GUI_STATE_NORMAL);
    }
}

// ---------------------------------------------------------------------------------------
// [SECTION] Groups
// ---------------------------------------------------------------------------------------

void GUINavigationPanel::setGroupShown(NavigationGroup group, bool shown)
{
    // The enum values 0 to 2 index shown_ directly.
    bool& flag = shown_[static_cast<size_t>(group)];
    // Nothing to do when the group is already in the asked state, so no relayout happens.
    if (flag == shown) return;
    flag = shown;
    // Both pop-ups close, their buttons back to Normal.
    closePopups();
    if (opacityPopup) opacityPopup->visible = false;
    if (buttons.count(NAV_WINDOW_OPACITY)) buttons[NAV_WINDOW_OPACITY]->setState(GUI_STATE_NORMAL);
    std::vector<int32_t> groupIds;
    switch (group) {
    case NavigationGroup::Shape: groupIds = {NAV_SHAPE}; break;
    case NavigationGroup::Opacity: groupIds = {NAV_WINDOW_OPACITY}; break;
    case NavigationGroup::UndoRedo: groupIds = {NAV_UNDO, NAV_REDO}; break;
    }
    // Uses operator[], so the build must have run first; a hidden button takes no space when the
    // frame is remeasured.
    for (int32_t buttonId : groupIds) buttons[buttonId]->visible = shown;
    // y is the bottom edge and top = y + height. For example y = 100 and height 400 give top 500;
    // if hiding undo and redo shrinks the height to 340, the panel moves to y = 160 so the top
    // stays at 500.
    const int32_t top = y + height;
    relayout();
    setPosition(x, top - height);
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUINavigationController
// ---------------------------------------------------------------------------------------

GUINavigationController& GUINavigationController::instance()
{
    // One controller for the whole program; the base constructor registers it in
    // GUIPanelController::all, so it receives broadcasts.
    static GUINavigationController controller;
    return controller;
}

GUINavigationController::GUINavigationController() : GUIPanelController(GUI_PANEL_NAVIGATION) {}

std::shared_ptr<GUINavigationPanel> GUINavigationController::build(DocumentController* controller)
{
    // The order matters: build creates the buttons, the back link is set, followTool sets the
    // first highlight and slider value, and only then does the controller hold the panel.
    auto navigation = std::make_shared<GUINavigationPanel>(controller);
    navigation->build();
    navigation->controller = this;
    navigation->followTool();
    panel = navigation;
    return navigation;
}

// After this, navigation() is null and every forwarding method does nothing.
void GUINavigationController::release() { panel.reset(); }

void GUINavigationController::setSelectedTool(int32_t buttonId)
{
    if (GUINavigationPanel* nav = navigation()) nav->setSelectedTool(buttonId);
}

void GUINavigationController::toggleVisible()
{
    if (panel) panel->setVisible(!panel->isVisible());
}

bool GUINavigationController::isVisible() const { return panel && panel->isVisible(); }

void GUINavigationController::toggleShapeTool()
{
    // Flips the group's visibility as the Window menu item toggles it; the *Shown queries below
    // give the menu its check state.
    if (GUINavigationPanel* nav = navigation()) nav->setGroupShown(NavigationGroup::Shape, !nav->groupShown(NavigationGroup::Shape));
}

void GUINavigationController::toggleUndoRedoTool()
{
    if (GUINavigationPanel* nav = navigation())
        nav->setGroupShown(NavigationGroup::UndoRedo, !nav->groupShown(NavigationGroup::UndoRedo));
}

void GUINavigationController::toggleOpacityTool()
{
    if (GUINavigationPanel* nav = navigation())
        nav->setGroupShown(NavigationGroup::Opacity, !nav->groupShown(NavigationGroup::Opacity));
}

bool GUINavigationController::shapeToolShown() const
{
    return navigation() && navigation()->groupShown(NavigationGroup::Shape);
}

bool GUINavigationController::undoRedoShown() const
{
    return navigation() && navigation()->groupShown(NavigationGroup::UndoRedo);
}

bool GUINavigationController::opacityToolShown() const
{
    return navigation() && navigation()->groupShown(NavigationGroup::Opacity);
}

void GUINavigationController::setWindowOpacity(float fraction)
{
    if (GUINavigationPanel* nav = navigation()) nav->setWindowOpacity(fraction);
}

void GUINavigationController::closePopups()
{
    if (GUINavigationPanel* nav = navigation()) nav->closePopups();
}

void GUINavigationController::onDocumentEvent(int32_t kind)
{
    // Only navigation and all-event kinds cause the panel to re-read the controller's tool and
    // opacity.
    if (kind != GUI_EVENT_NAVIGATION && kind != GUI_EVENT_ALL) return;
    if (GUINavigationPanel* nav = navigation()) nav->followTool();
}

void GUINavigationController::restoreDefaults(int32_t kind, bool afterRestore)
{
    // Acts only after a layout or full restore has been applied.
    if (!afterRestore || (kind != DEFAULTS_LAYOUT && kind != DEFAULTS_ALL)) return;
    GUINavigationPanel* nav = navigation();
    if (!nav) return;
    nav->closePopups();
    // closePopups leaves the opacity pop-up open, so it is toggled shut separately.
    if (nav->opacityPopupShown()) nav->toggleOpacityPopup();
    // The loop bound 3 covers the three NavigationGroup values, so every group is shown again with
    // the top edge kept.
    for (int group = 0; group < 3; ++group) nav->setGroupShown(static_cast<NavigationGroup>(group), true);
}
