/*
 * Implements the floating HUD panel and its helpers. A GUIPanel is a column container whose child
 * is a margined frame; an optional header adds a drag handle and a mode button, and pop-up panels
 * hang off anchor widgets. Mouse events go to visible pop-ups first, then to the widget under the
 * pointer, tracked through the pressed and hovered fields across down, drag, up and move calls.
 * Positions use a bottom-left origin, with y growing upwards, and are clamped to the client area;
 * the frame is drawn from nine textures. GUIPanelDock shows one of two panel variants and forwards
 * every call to it. GUIPanelController keeps a static registry of controllers that broadcast
 * reaches.
 */
#include "GUI/GUIPanel.h"

#include <algorithm>

// [SECTION] GUIPanel: building
// [SECTION] GUIPanel: events
// [SECTION] GUIPanel: placement and drawing
// [SECTION] GUIPanelDock
// [SECTION] GUIPanelController

namespace {

// Inset of the frame's content on all four sides.
constexpr int32_t FRAME_MARGIN = 6;
constexpr int32_t HEADER_BUTTON_WIDTH = 15;
constexpr int32_t HEADER_HEIGHT = 14;
constexpr int32_t HANDLE_IMAGE_WIDTH = 10;
// Scaled by guiScale when applied, unlike the other constants here.
constexpr int32_t HANDLE_IMAGE_LIFT = 6;

// Gives the idle image of the header button. Handle-only headers get nullptr, but they never
// create a button.
const char* headerButtonImage(GUIHeaderType type)
{
    switch (type) {
    case GUI_HEADER_EXPAND_LEFT: return "/Panel/panel_expand_left.png";
    case GUI_HEADER_EXPAND_RIGHT: return "/Panel/panel_expand_right.png";
    case GUI_HEADER_SHRINK_LEFT: return "/Panel/panel_shrink_left.png";
    case GUI_HEADER_SHRINK_RIGHT: return "/Panel/panel_shrink_right.png";
    default: return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] GUIPanel: building
// ---------------------------------------------------------------------------------------

GUIPanel::GUIPanel(int32_t panelId) : GUIContainer(GUI_COLUMN), id(panelId)
{
    frame = std::make_shared<GUIContainer>(GUI_COLUMN);
    // The panel's content lives inside frame, and frame->hitTest bounds every mouse event below.
    frame->setMargins(FRAME_MARGIN, FRAME_MARGIN, FRAME_MARGIN, FRAME_MARGIN);
    children.push_back(frame);
}

void GUIPanel::loadFrameImages()
{
    // One texture per slot of frameTextures, which drawFrame reads by fixed index.
    for (size_t i = 0; i < frameTextures.size(); ++i) loadImage(GUI_PANEL_FRAME_IMAGES[i], &frameTextures[i]);
}

void GUIPanel::addHeader(GUIHeaderType type, int32_t headerWidth, int32_t handleOffset)
{
    auto header = std::make_shared<GUIContainer>(GUI_ROW);
    auto handle = std::make_shared<GUIDragHandle>();
    const bool hasButton = type != GUI_HEADER_HANDLE_ONLY;
    // For example a 36-wide header with a button leaves 36 - 15 = 21 for the handle.
    const int32_t handleWidth = hasButton ? headerWidth - HEADER_BUTTON_WIDTH : headerWidth;
    int32_t imageOffset = 0;
    switch (type) {
    case GUI_HEADER_EXPAND_LEFT:
    case GUI_HEADER_SHRINK_RIGHT: imageOffset = handleWidth - 31; break;
    case GUI_HEADER_EXPAND_RIGHT:
    case GUI_HEADER_SHRINK_LEFT: imageOffset = 6; break;
    // For a handle-only header a negative handleOffset centres the image, for example (36 - 10) /
    // 2 = 13; otherwise the offset counts back from the right edge, so 16 gives 20.
    default: imageOffset = handleOffset < 0 ? (headerWidth - HANDLE_IMAGE_WIDTH) / 2 : headerWidth - handleOffset; break;
    }
    // The max keeps an offset that came out negative, such as handleWidth below 31, at zero.
    handle->setImage("/Panel/panel_drag_handle.png", std::max(0, imageOffset));
    if (handle->image) handle->image->offsetY = HANDLE_IMAGE_LIFT * guiScale();
    handle->setSize(handleWidth, HEADER_HEIGHT);
    dragHandle = handle;
    if (hasButton) {
        headerButton = std::make_shared<GUIButton>();
        headerButton->id = GUI_HEADER_BUTTON_ID;
        headerButton->setStateImages(headerButtonImage(type), "/Panel/panel_button_pressed.png", "",
                                     "/Panel/panel_button_hover.png");
        headerButton->setSize(HEADER_BUTTON_WIDTH, HEADER_HEIGHT);
    }
    // Expand-left and shrink-right headers put the button left of the handle; the other types put
    // it right.
    const bool buttonFirst = type == GUI_HEADER_EXPAND_LEFT || type == GUI_HEADER_SHRINK_RIGHT;
    if (hasButton && buttonFirst) header->addChild(headerButton);
    header->addChild(handle);
    if (hasButton && !buttonFirst) header->addChild(headerButton);
    frame->addChild(header);
}

void GUIPanel::relayout()
{
    // sizeFixed is cleared so measure recomputes the size from the remeasured frame instead of
    // keeping the old one.
    frame->remeasure();
    sizeFixed = false;
    measure();
    // Re-applying the position re-clamps the panel to the client area and moves its pop-ups to the
    // new size.
    setPosition(x, y);
}

void GUIPanel::relayoutKeepingEdge()
{
    // A panel at or below the bottom edge keeps its bottom; any other panel keeps its top edge.
    if (y <= 0) {
        relayout();
        return;
    }
    const int32_t top = y + height;
    relayout();
    setPosition(x, top - height);
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUIPanel: events
// ---------------------------------------------------------------------------------------

void GUIPanel::pick(GUIPickRecord& record) { GUIContainer::pick(record); }

// An empty hook; subclasses can react when a press lands on a new widget.
void GUIPanel::onPress(const GUIWidgetRef&) {}

bool GUIPanel::contains(int32_t px, int32_t py) const
{
    if (!visible) return false;
    // Pop-ups count as part of the panel for hit tests, even where they stick out past the frame.
    for (const Popup& popup : popups)
        if (popup.panel->contains(px, py)) return true;
    return frame->hitTest(px, py);
}

bool GUIPanel::offerToPopups(const std::function<bool(GUIPanel&)>& event)
{
    if (!visible) return false;
    // Iterates over a copy, so a handler that adds or removes pop-ups does not invalidate the
    // loop; the first pop-up that takes the event stops it.
    for (const Popup& popup : std::vector(popups))
        if (event(*popup.panel)) return true;
    return false;
}

void GUIPanel::addPopup(GUIPanelRef popup, GUIWidgetRef anchor)
{
    // New pop-ups start hidden, and placePopups skips them until they are shown.
    popup->visible = false;
    popups.push_back({std::move(popup), std::move(anchor)});
}

void GUIPanel::placePopups()
{
    const GUIResources& resources = GUIResources::instance();
    for (const Popup& popup : popups) {
        GUIPanel& p = *popup.panel;
        if (!p.visible) continue;
        const GUIWidget& anchor = *popup.anchor;
        int32_t px = x + width;
        // Placed to the right of the panel, and flipped to the left when it would overflow a known
        // client width.
        if (resources.clientWidth > 0 && px + p.width > resources.clientWidth) px = x - p.width;
        // Vertically centred on its anchor: an anchor at y = 300 with height 30 and a pop-up of
        // height 42 give 300 + 15 - 21 = 294.
        const int32_t py = anchor.y + anchor.height / 2 - p.height / 2;
        p.setPosition(px, py);
    }
}

bool GUIPanel::mouseDown(bool doubleClick, int32_t px, int32_t py)
{
    // Cleared first, so a press that lands outside the frame leaves no stale pressed widget for
    // mouseDrag and mouseUp.
    pressed.reset();
    if (offerToPopups([&](GUIPanel& popup) { return popup.mouseDown(doubleClick, px, py); })) return true;
    if (!visible || !frame->hitTest(px, py)) return false;
    GUIPickRecord record{px, py};
    pick(record);
    GUIWidgetRef target = record.target;
    if (target && target != pressed) {
        onPress(target);
        pressed = target;
    }
    if (!target) return true;
    // A press on the drag handle records where panel and pointer started; mouseDrag moves the
    // panel by the pointer's offset from there.
    if (target == dragHandle) {
        dragPanelX = x;
        dragPanelY = y;
        dragPointerX = px;
        dragPointerY = py;
    } else if (target == hovered) {
        hovered.reset();  // the press takes over from the hover; its state stays
    }
    target->mouseDown(doubleClick, px, py);
    return true;
}

bool GUIPanel::mouseDrag(int32_t px, int32_t py)
{
    if (offerToPopups([&](GUIPanel& popup) { return popup.mouseDrag(px, py); })) return true;
    if (!pressed) return false;
    // For example a panel at (100, 200) pressed at (110, 210) and dragged to (150, 190) moves to
    // (140, 180).
    if (pressed == dragHandle) moveTo(dragPanelX + px - dragPointerX, dragPanelY + py - dragPointerY);
    else pressed->mouseDrag(px, py);
    return true;
}

bool GUIPanel::mouseUp(int32_t px, int32_t py)
{
    // A pop-up answers for the release of its own press.
    for (const Popup& popup : std::vector(popups)) {
        // Only the pop-up that holds the press gets the release, even when the pointer has left
        // it.
        if (!popup.panel->pressed) continue;
        popup.panel->mouseUp(px, py);
        return true;
    }
    if (visible && frame->hitTest(px, py)) {
        if (!pressed) return false;
        GUIPickRecord record{px, py};
        pick(record);
        GUIWidgetRef widget = std::move(pressed);
        pressed.reset();
        // A click completes only when the release lands on the widget that was pressed; otherwise
        // that widget gets releaseOutside.
        if (record.target == widget) {
            widget->mouseUp(px, py);
            return true;
        }
        widget->releaseOutside(px, py);
        return false;
    }
    // With nothing pressed the panel itself gets releaseOutside. A pressed widget that is Selected
    // keeps its state when released outside, so a toggled button is not switched off.
    if (!pressed || pressed->state == GUI_STATE_SELECTED) {
        releaseOutside(px, py);
        return false;
    }
    GUIWidgetRef widget = std::move(pressed);
    pressed.reset();
    widget->setState(GUI_STATE_NORMAL);
    widget->releaseOutside(px, py);
    return false;
}

bool GUIPanel::mouseMove(int32_t px, int32_t py)
{
    bool popupChanged = false;
    for (const Popup& popup : std::vector(popups))
        if (popup.panel->visible) popupChanged = popup.panel->mouseMove(px, py) || popupChanged;
    for (const Popup& popup : popups)
        if (popup.panel->contains(px, py)) return popupChanged;
    if (visible && frame->hitTest(px, py)) {
        // Moving within the hovered widget goes straight to it, with no new pick.
        if (hovered && hovered->hitTest(px, py)) return hovered->mouseMove(px, py);
        GUIPickRecord record{px, py};
        pick(record);
        GUIWidgetRef target = record.target;
        // Only a widget in the Normal state takes the hover, so Selected or pressed widgets keep
        // their look.
        if (target && target->state == GUI_STATE_NORMAL && target != hovered) {
            if (hovered && hovered->resetOnLeave()) hovered->setState(GUI_STATE_NORMAL);
            hovered = target;
            target->setState(GUI_STATE_HOVER);
            target->mouseMove(px, py);
            return true;
        }
        return false;
    }
    // Leaving the frame clears the hover and returns true because the state changed.
    if (!hovered) return popupChanged;
    if (hovered->resetOnLeave()) hovered->setState(GUI_STATE_NORMAL);
    hovered.reset();
    return true;
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUIPanel: placement and drawing
// ---------------------------------------------------------------------------------------

void GUIPanel::measure() { GUIContainer::measure(); }

void GUIPanel::setPosition(int32_t px, int32_t py)
{
    const GUIResources& resources = GUIResources::instance();
    // The client size is used only when it is at least 1 by 1. For example width 36 at x = 790 in
    // an 800-wide client is pulled back to 764.
    if (resources.clientWidth >= 1 && resources.clientHeight >= 1) {
        px = std::max(px, 0);
        if (px + width > resources.clientWidth) px = resources.clientWidth - width;
        py = std::max(py, 0);
        if (py + height > resources.clientHeight) py = resources.clientHeight - height;
    }
    GUIContainer::setPosition(px, py);
    // Pop-ups follow every move of the panel.
    placePopups();
}

void GUIPanel::getPosition(int32_t* px, int32_t* py) const
{
    *px = x;
    *py = y;
}

void GUIPanel::getSize(int32_t* w, int32_t* h) const
{
    *w = width;
    *h = height;
}

int32_t GUIPanel::frameStyleForPosition() const
{
    // A panel touching the left edge, and narrower than the client, drops its left frame column;
    // one touching the right edge (and not at x 0) drops its right column.
    if (!frameFollowsPosition) return frameStyle;
    const GUIResources& resources = GUIResources::instance();
    if (x <= 0 && width < resources.clientWidth) return GUI_FRAME_OPEN_LEFT;
    if (resources.clientWidth > 0 && x + width >= resources.clientWidth && x > 0) return GUI_FRAME_OPEN_RIGHT;
    return GUI_FRAME_CLOSED;
}

void GUIPanel::drawFrame(int32_t style)
{
    for (const GUITextureRef& texture : frameTextures)
        if (!texture) return;  // a frame with a missing piece is not drawn
    // The order of frameTextures is fixed: the four corners, the left and right sides, the top and
    // bottom edges, and the centre.
    const GUITexture& topLeft = *frameTextures[0];
    const GUITexture& bottomLeft = *frameTextures[1];
    const GUITexture& topRight = *frameTextures[2];
    const GUITexture& bottomRight = *frameTextures[3];
    const GUITexture& leftMid = *frameTextures[4];
    const GUITexture& rightMid = *frameTextures[5];
    const GUITexture& topMid = *frameTextures[6];
    const GUITexture& bottomMid = *frameTextures[7];
    const GUITexture& midPoint = *frameTextures[8];
    // An open side draws no corner or side column, and its width becomes 0 so the centre pieces
    // reach that edge.
    const bool leftColumn = style != GUI_FRAME_OPEN_LEFT;
    const bool rightColumn = style != GUI_FRAME_OPEN_RIGHT;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float leftW = leftColumn ? static_cast<float>(topLeft.width) : 0.0f;
    const float rightW = rightColumn ? static_cast<float>(topRight.width) : 0.0f;
    const float bottomH = static_cast<float>(bottomMid.height);
    const float topH = static_cast<float>(topMid.height);
    const float innerW = std::max(0.0f, w - leftW - rightW);
    // Clamped at 0 so a panel smaller than its frame pieces does not get negative stretches.
    const float innerH = std::max(0.0f, h - bottomH - topH);
    if (leftColumn) {
        // With y growing upwards, the bottom pieces sit at fy and the top pieces at fy + h minus
        // their height.
        drawTextureRect(bottomLeft, fx, fy, leftW, static_cast<float>(bottomLeft.height));
        drawTextureRect(leftMid, fx, fy + bottomH, static_cast<float>(leftMid.width), innerH);
        drawTextureRect(topLeft, fx, fy + h - static_cast<float>(topLeft.height), leftW,
                        static_cast<float>(topLeft.height));
    }
    if (rightColumn) {
        const float rx = fx + w - rightW;
        drawTextureRect(bottomRight, rx, fy, rightW, static_cast<float>(bottomRight.height));
        drawTextureRect(rightMid, rx, fy + bottomH, static_cast<float>(rightMid.width), innerH);
        drawTextureRect(topRight, rx, fy + h - static_cast<float>(topRight.height), rightW,
                        static_cast<float>(topRight.height));
    }
    drawTextureRect(bottomMid, fx + leftW, fy, innerW, bottomH);
    drawTextureRect(topMid, fx + leftW, fy + h - topH, innerW, topH);
    drawTextureRect(midPoint, fx + leftW, fy + bottomH, innerW, innerH);
}

void GUIPanel::draw()
{
    if (!visible) return;
    drawFrame(frameStyleForPosition());
    GUIWidget::draw();
    for (const GUIWidgetRef& child : children) child->draw();
    // Pop-ups are drawn last so they cover the panel; each skips drawing while hidden.
    for (const Popup& popup : popups) popup.panel->draw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUIPanelDock
// ---------------------------------------------------------------------------------------

GUIPanelDock::GUIPanelDock(int32_t panelId, GUIPanelRef miniPanel, GUIPanelRef richPanel)
    : GUIPanel(panelId), mini(std::move(miniPanel)), rich(std::move(richPanel))
{
    // The dock has no frame or children of its own; every call goes to one of the two variants.
    children.clear();
    frame.reset();
    // Either variant's header button switches the mode.
    for (GUIPanel* variant : {mini.get(), rich.get()}) {
        if (variant && variant->headerButton)
            variant->headerButton->addClickHandler([this](int32_t) { switchMode(); });
    }
    if (rich) rich->visible = false;
}

GUIPanel* GUIPanelDock::current() const
{
    // If the variant for dockMode is missing, whichever one exists is used.
    if (dockMode == GUI_DOCK_RICH && rich) return rich.get();
    if (dockMode == GUI_DOCK_MINI && mini) return mini.get();
    return mini ? mini.get() : rich.get();
}

int32_t GUIPanelDock::mode() const
{
    if (dockMode == GUI_DOCK_MINI && mini) return GUI_DOCK_MINI;
    if (dockMode == GUI_DOCK_RICH && rich) return GUI_DOCK_RICH;
    // Returns -1 when the variant for the current mode is missing, even though current() may still
    // return the other one.
    return -1;
}

void GUIPanelDock::setMode(int32_t newMode)
{
    // Other values are ignored.
    if (newMode != GUI_DOCK_MINI && newMode != GUI_DOCK_RICH) return;
    if (newMode != dockMode) switchMode();
}

void GUIPanelDock::switchMode()
{
    GUIPanel* shown = current();
    GUIPanel* other = dockMode == GUI_DOCK_MINI ? rich.get() : mini.get();
    if (!shown || !other) return;
    // A panel anchored at the top keeps its top edge where it was.
    const GUIResources& resources = GUIResources::instance();
    // A panel that reaches the top of the client keeps its top edge: shown at y = 500 with height
    // 100 in a 600-high client, and the other variant 250 high, gives py = 350.
    const bool atTop = resources.clientHeight > 0 && shown->y + shown->height >= resources.clientHeight;
    int32_t px = shown->x;
    int32_t py = atTop ? shown->y + shown->height - other->height : shown->y;
    if (resources.clientWidth > 0 && shown->x + shown->width >= resources.clientWidth && shown->x > 0)
        px = shown->x + shown->width - other->width;  // and one at the right edge its right edge
    shown->moveTo(shown->x, shown->y);
    other->moveTo(px, py);
    // The other variant takes over the visibility, and the hidden one drops its press and hover so
    // it does not come back with stale state.
    other->visible = shown->visible;
    shown->visible = false;
    shown->pressed.reset();
    if (shown->hovered) {
        shown->hovered->setState(GUI_STATE_NORMAL);
        shown->hovered.reset();
    }
    dockMode = dockMode == GUI_DOCK_MINI ? GUI_DOCK_RICH : GUI_DOCK_MINI;
}

void GUIPanelDock::draw()
{
    if (GUIPanel* panel = current()) panel->draw();
}
void GUIPanelDock::pick(GUIPickRecord& record)
{
    if (GUIPanel* panel = current()) panel->pick(record);
}
bool GUIPanelDock::mouseDown(bool doubleClick, int32_t px, int32_t py)
{
    GUIPanel* panel = current();
    return panel && panel->mouseDown(doubleClick, px, py);
}
bool GUIPanelDock::mouseUp(int32_t px, int32_t py)
{
    GUIPanel* panel = current();
    return panel && panel->mouseUp(px, py);
}
bool GUIPanelDock::mouseDrag(int32_t px, int32_t py)
{
    GUIPanel* panel = current();
    return panel && panel->mouseDrag(px, py);
}
bool GUIPanelDock::mouseMove(int32_t px, int32_t py)
{
    GUIPanel* panel = current();
    return panel && panel->mouseMove(px, py);
}
void GUIPanelDock::measure()
{
    if (mini) mini->measure();
    if (rich) rich->measure();
}
void GUIPanelDock::setPosition(int32_t px, int32_t py)
{
    if (GUIPanel* panel = current()) panel->setPosition(px, py);
}
void GUIPanelDock::moveTo(int32_t px, int32_t py)
{
    if (GUIPanel* panel = current()) panel->moveTo(px, py);
}
void GUIPanelDock::getPosition(int32_t* px, int32_t* py) const
{
    *px = *py = 0;
    if (GUIPanel* panel = current()) panel->getPosition(px, py);
}
void GUIPanelDock::getSize(int32_t* w, int32_t* h) const
{
    *w = *h = 0;
    if (GUIPanel* panel = current()) panel->getSize(w, h);
}
bool GUIPanelDock::isVisible() const
{
    GUIPanel* panel = current();
    return panel && panel->isVisible();
}
void GUIPanelDock::setVisible(bool flag)
{
    // The dock keeps its own flag as well as the one of the variant shown.
    visible = flag;
    if (GUIPanel* panel = current()) panel->setVisible(flag);
}
bool GUIPanelDock::contains(int32_t px, int32_t py) const
{
    GUIPanel* panel = current();
    return panel && panel->contains(px, py);
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUIPanelController
// ---------------------------------------------------------------------------------------

GUIPanelController::GUIPanelController(int32_t id) : panelId(id) { all().push_back(this); }

// Removing itself keeps broadcast from calling a destroyed controller.
GUIPanelController::~GUIPanelController()
{
    auto& list = all();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<GUIPanelController*>& GUIPanelController::all()
{
    // A function-local static, so the registry exists before the first controller registers.
    static std::vector<GUIPanelController*> controllers;
    return controllers;
}

void GUIPanelController::broadcast(int32_t kind)
{
    // Iterates over a copy, so a controller created or destroyed during a call does not disturb
    // the loop.
    for (GUIPanelController* controller : std::vector(all())) controller->onDocumentEvent(kind);
}
