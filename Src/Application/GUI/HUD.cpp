/*
 * Holds the floating panels drawn over the canvas, routes pointer input through them, places them
 * in the window and saves and restores their places. build asks the four panel controllers for
 * their panels in the order navigation, layers, colour, brush; pointer events try them in that
 * order and then the pin map, while drawing runs backwards so the first panel ends on top. The
 * first layout() applies any records read by loadLayoutRecords, falling back to fixed corners;
 * later size or scale changes re-anchor panels that touch the right or top edge. drawFrame runs
 * once per frame: it rebuilds after a large-interface switch (capturing and restoring the layout
 * around it), passes document flags on as events, then draws in a pixel-sized orthographic
 * projection.
 */
#include "GUI/HUD.h"

#include "Document/DocumentController.h"
#include "GUI/GUIBrushPanel.h"
#include "GUI/GUIColorPanel.h"
#include "GUI/GUILayersPanel.h"
#include "GUI/GUIPinMap.h"
#include "GUI/GUINavigationPanel.h"
#include "GUI/GUIStateRecords.h"
#include "GUI/GUITextBox.h"
#include "Menus/MenuCommands.h"

#include <GL/glew.h>

#include <cstring>

// [SECTION] Building
// [SECTION] Layout
// [SECTION] Drawing
// [SECTION] Pointer routing
// [SECTION] Saved layout
// [SECTION] Interface switches

namespace {

// Record slots by panel id: 0 colour, 3 brush, 6 navigation, 11 layers.
size_t slotOf(int32_t panelId)
{
    // Colour maps to slot 0, brush to 1, navigation to 2, and every other id, layers included, to
    // 3, matching the four entries of records_.
    switch (panelId) {
    case GUI_PANEL_COLOR: return 0;
    case GUI_PANEL_BRUSH: return 1;
    case GUI_PANEL_NAVIGATION: return 2;
    default: return 3;
    }
}

// Links a state-file tag to a panel and its field count: four common fields (x, y, mode, visible)
// plus flags, three for navigation and one (swatches) for colour.
struct LayoutTag {
    uint16_t tag;
    int32_t panelId;
    int32_t fields;  // 32-bit fields of the record
};
// The write order; reading takes them in any order.
constexpr LayoutTag LAYOUT_TAGS[] = {
    {LAYOUT_TAG_NAVIGATION, GUI_PANEL_NAVIGATION, 7},
    {LAYOUT_TAG_COLOR, GUI_PANEL_COLOR, 5},
    {LAYOUT_TAG_BRUSH, GUI_PANEL_BRUSH, 4},
    {LAYOUT_TAG_LAYERS, GUI_PANEL_LAYERS, 4},
};

// A saved position in the scale of today: value × current / saved.
int32_t convertScale(int32_t value, int32_t fromScale, int32_t toScale)
{
    // A saved scale of zero or less leaves the value unchanged instead of dividing by it. For
    // example, x = 300 saved at scale 2 becomes 300 × 1 / 2 = 150 at scale 1; integer division
    // drops any remainder.
    if (fromScale == toScale || fromScale <= 0) return value;
    return value * toScale / fromScale;
}

}  // namespace

HUD& HUD::instance()
{
    // A function-local static, built on the first call and shared by every caller after that.
    static HUD hud;
    return hud;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Building
// ---------------------------------------------------------------------------------------

void HUD::build(DocumentController* controller, const std::string& resourceDirectory, bool largeInterface,
                GUIFontManager* fonts)
{
    // The list is emptied first so it holds exactly the four panels built below, whatever a
    // previous build left.
    panels_.clear();
    controller_ = controller;
    resourceDirectory_ = resourceDirectory;
    fonts_ = fonts;
    // The shared resources take the size choice and fonts before any panel controller builds.
    GUIResources::instance().fill(resourceDirectory, largeInterface, fonts);

    // Push order sets priority: navigation is offered the pointer first and, because draw walks
    // the list backwards, is painted last.
    std::shared_ptr<GUINavigationPanel> navigation = GUINavigationController::instance().build(controller);
    panels_.push_back(navigation);
    panels_.push_back(GUILayersPanelController::instance().build(controller));
    panels_.push_back(GUIColorPanelController::instance().build(controller));
    panels_.push_back(GUIBrushPanelController::instance().build(controller));
    // With a null controller the pin map is left as it stands: empty after reset, or an overlay
    // given through setPinMap.
    if (controller) pinMap_ = std::make_unique<GUIPinMap>(controller);

    // The navigation groups and the swatches flag survive a rebuild through the records.
    const GUILayoutRecord& saved = record(GUI_PANEL_NAVIGATION);
    // Records are invalid until something is captured or loaded, so on a first build the panel
    // keeps its own group defaults.
    if (saved.valid)
        for (int group = 0; group < 3; ++group)
            navigation->setGroupShown(static_cast<NavigationGroup>(group), saved.flags[static_cast<size_t>(group)]);
    // swatchesShown_ is refreshed by captureLayout, which drawFrame runs before reset, so the
    // swatches choice survives the rebuild.
    GUIColorPanelController::instance().setSwatchesShown(swatchesShown_);
    if (controller) controller->markClean();
}

void HUD::reset()
{
    // Records, the layout flags and the controller are kept so that a following build can restore
    // the same places. overGui_ is cleared so the next hover over a panel sets the arrow cursor
    // again.
    pinMap_.reset();
    panels_.clear();
    GUIColorPanelController::instance().release();
    GUIBrushPanelController::instance().release();
    GUILayersPanelController::instance().release();
    GUINavigationController::instance().release();
    overGui_ = false;
}

void HUD::forget()
{
    reset();
    controller_ = nullptr;
    records_ = {};
    savedScale = 1;
    laidOut_ = false;
    visible_ = true;
    lastLeft_ = lastTop_ = lastWidth_ = lastHeight_ = 0;
    lastScale_ = 1;
    swatchesShown_ = false;
    // A press time far in the past means the first press after this can never count as a double
    // click.
    lastPressSeconds_ = -1000.0;
    // Clearing the source lets listenForDefaults register a listener again, even on the same
    // menus.
    defaultsSource_ = nullptr;
}

GUIPanel* HUD::panel(int32_t panelId) const
{
    // Linear search that returns the first panel with the id, or null before build or after reset.
    for (const GUIPanelRef& candidate : panels_)
        if (candidate->id == panelId) return candidate.get();
    return nullptr;
}

// Null both when the panel is missing and when it is not a dock.
GUIPanelDock* HUD::dock(int32_t panelId) const { return dynamic_cast<GUIPanelDock*>(panel(panelId)); }

GUINavigationPanel* HUD::navigation() const { return dynamic_cast<GUINavigationPanel*>(panel(GUI_PANEL_NAVIGATION)); }

// ---------------------------------------------------------------------------------------
// [SECTION] Layout
// ---------------------------------------------------------------------------------------

void HUD::applyDefaultLayout(int32_t width, int32_t height, bool toolbarOnRight)
{
    GUIResources::instance().clientWidth = width;
    GUIResources::instance().clientHeight = height;
    // y grows upward in the projection drawFrame sets, so "top" means y = height − h. With a 1000
    // × 800 area and a 200 × 300 panel, top-right is (800, 500).
    auto place = [&](int32_t panelId, bool right, bool top) {
        GUIPanel* p = panel(panelId);
        if (!p) return;
        int32_t w = 0;
        int32_t h = 0;
        p->getSize(&w, &h);
        p->moveTo(right ? width - w : 0, top ? height - h : 0);
    };
    // With the toolbar on the left it trades corners with the colour panel.
    place(GUI_PANEL_NAVIGATION, toolbarOnRight, true);
    place(GUI_PANEL_LAYERS, true, false);
    place(GUI_PANEL_BRUSH, false, false);
    place(GUI_PANEL_COLOR, !toolbarOnRight, true);
}

void HUD::layout(int32_t left, int32_t top, int32_t width, int32_t height)
{
    // A zero or negative area, as with a minimised window, changes nothing, and the last sizes
    // keep their values for the next comparison.
    if (width < 1 || height < 1) return;
    GUIResources& resources = GUIResources::instance();
    resources.clientWidth = width;
    resources.clientHeight = height;
    if (!laidOut_) {
        // Without a controller the default layout puts the toolbar on the right.
        if (!applySavedLayout()) applyDefaultLayout(width, height, controller_ ? controller_->interfaceState().toolbarOnRight : true);
        laidOut_ = true;
    } else if (width != lastWidth_ || height != lastHeight_ || resources.scale != lastScale_) {
        for (int32_t id : {GUI_PANEL_NAVIGATION, GUI_PANEL_LAYERS, GUI_PANEL_BRUSH, GUI_PANEL_COLOR})
            if (GUIPanel* p = panel(id)) reanchor(*p, width, height);
    }
    lastLeft_ = left;
    lastTop_ = top;
    lastWidth_ = width;
    lastHeight_ = height;
    lastScale_ = resources.scale;
}

void HUD::reanchor(GUIPanel& p, int32_t width, int32_t height)
{
    int32_t px = 0;
    int32_t py = 0;
    p.getPosition(&px, &py);
    const int32_t scale = GUIResources::instance().scale;
    // The previous size is converted into today's scale first. For example, 800 wide at scale 1
    // becomes 1600 at scale 2, which compares equal to a new width of 1600.
    const int32_t lastWidth = convertScale(lastWidth_, lastScale_, scale);
    const int32_t lastHeight = convertScale(lastHeight_, lastScale_, scale);
    // Only the scale changed and the converted size matches the new one, so the panel stays put
    // and its place is written to its record.
    if (lastWidth == width && lastHeight == height && scale != lastScale_) {
        updateSavedLayout(p.id, px, py);
        return;
    }
    int32_t w = 0;
    int32_t h = 0;
    p.getSize(&w, &h);
    // Panels flush with the right or the top edge stay flush; those at 0 stay at 0.
    if (px != 0 && px + w == lastWidth) px = width - w;
    if (py != 0 && py + h == lastHeight) py = height - h;
    p.moveTo(px, py);
}

void HUD::layOut()
{
    // Forces the corner layout, ignoring any records, and stores the size and scale so later
    // resizes re-anchor from these values.
    if (!controller_) return;
    const MainWindowState& state = controller_->windowState();
    applyDefaultLayout(state.clientWidth, state.clientHeight, controller_->interfaceState().toolbarOnRight);
    laidOut_ = true;
    lastWidth_ = state.clientWidth;
    lastHeight_ = state.clientHeight;
    lastScale_ = GUIResources::instance().scale;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Drawing
// ---------------------------------------------------------------------------------------

void HUD::draw()
{
    // The pin map is drawn even while the interface is hidden, and beneath the panels.
    if (pinMap_) pinMap_->draw();
    if (!visible_) return;
    if (GUINavigationPanel* nav = navigation()) nav->followTool();
    // The first panel in the list ends on top.
    for (auto it = panels_.rbegin(); it != panels_.rend(); ++it) (*it)->draw();
}

void HUD::drawFrame(DocumentController& controller)
{
    InterfaceState& interface = controller.interfaceState();
    if (interface.largeInterfaceNeedsRebuild) {
        const bool wasLaidOut = laidOut_;
        // The places are captured before reset releases the panels. build then restores the
        // toolbar groups and swatches, and clearing laidOut_ makes layout() apply the records,
        // converted from savedScale to the new scale.
        captureLayout();
        reset();
        build(&controller, resourceDirectory_, interface.largeInterface, fonts_);
        if (wasLaidOut) {
            laidOut_ = false;
            const MainWindowState& state = controller.windowState();
            layout(state.left, state.top, state.clientWidth, state.clientHeight);
        }
        interface.largeInterfaceNeedsRebuild = false;
    }
    // Flags are consumed even when the client area is empty, so they do not pile up while the
    // window is minimised.
    deliverDocumentEvents(controller);
    const MainWindowState& state = controller.windowState();
    if (state.clientWidth < 1 || state.clientHeight < 1) return;
    if (visible_)
        for (GUIPanelController* panelController : std::vector(GUIPanelController::all())) panelController->prepareFrame();
    // All GL state touched here is saved, and both matrix stacks are pushed, then popped in
    // reverse after draw(), leaving modelview current.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_VIEWPORT_BIT |
                 GL_TRANSFORM_BIT | GL_TEXTURE_BIT | GL_SCISSOR_BIT);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_STIPPLE);
    glViewport(0, 0, state.clientWidth, state.clientHeight);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit per client pixel with the origin at the bottom-left, the same space panel
    // coordinates use.
    glOrtho(0, state.clientWidth, 0, state.clientHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    draw();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void HUD::listenForDefaults(MenuCommands& menus)
{
    // Only a repeat call with the same menus object is skipped; a different MenuCommands gets a
    // listener of its own.
    if (defaultsSource_ == &menus) return;
    defaultsSource_ = &menus;
    menus.addDefaultsListener([](int32_t kind, DefaultsPhase phase) {
        for (GUIPanelController* panelController : std::vector(GUIPanelController::all()))
            panelController->restoreDefaults(kind, phase == DefaultsPhase::AfterRestore);
    });
}

void HUD::deliverDocumentEvents(DocumentController& controller)
{
    InterfaceState& interface = controller.interfaceState();
    const bool all = interface.documentChanged;
    const bool layers = interface.layersChanged;
    // A colour picked for the paper goes to the layers panel rather than out as a colour event.
    const bool colour = interface.colourPicked && !interface.paperColourTarget;
    if (interface.colourPicked && interface.paperColourTarget)
        GUILayersPanelController::instance().showPickedPaperColour(controller.tools().state().pickedColour);
    const bool navigation = interface.navigationChanged || interface.toolChanged;
    const bool pen = interface.penChanged;
    // Flags are cleared before broadcasting, so any a handler raises while handling an event stay
    // set for the next frame.
    interface.documentChanged = interface.layersChanged = interface.colourPicked = interface.navigationChanged = false;
    interface.penChanged = interface.toolChanged = false;
    // A whole-document change sends one event in place of the others; the brush refresh is skipped
    // too.
    if (all) {
        GUIPanelController::broadcast(GUI_EVENT_ALL);
        return;
    }
    if (pen) GUIBrushPanelController::instance().refresh();
    if (navigation) GUIPanelController::broadcast(GUI_EVENT_NAVIGATION);
    if (colour) GUIPanelController::broadcast(GUI_EVENT_COLOUR);
    if (layers) GUIPanelController::broadcast(GUI_EVENT_LAYERS);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Pointer routing
// ---------------------------------------------------------------------------------------

void HUD::requestRedraw()
{
    // Does nothing without a controller.
    if (controller_) controller_->requestRedraw();
}

bool HUD::mouseDown(bool doubleClick, int32_t x, int32_t y)
{
    // A press anywhere but on the box being edited ends its editing.
    if (std::shared_ptr<GUITextBox> box = GUITextBox::focused(); box && !box->hitTest(x, y)) box->loseFocus();
    if (visible_) {
        // The first visible panel that accepts wins; the pin map is tried only when no panel took
        // the press.
        for (const GUIPanelRef& p : panels_) {
            if (p->mouseDown(doubleClick, x, y)) {
                requestRedraw();
                return true;
            }
        }
    }
    if (pinMap_ && pinMap_->mouseDown(doubleClick, x, y)) {
        requestRedraw();
        return true;
    }
    // The press goes to the canvas: the toolbar's shape pop-up closes.
    GUINavigationController::instance().closePopups();
    return false;
}

bool HUD::mouseUp(int32_t x, int32_t y)
{
    if (visible_) {
        for (const GUIPanelRef& p : panels_) {
            if (p->mouseUp(x, y)) {
                requestRedraw();
                return true;
            }
        }
    }
    if (pinMap_ && pinMap_->mouseUp(x, y)) {
        requestRedraw();
        return true;
    }
    return false;
}

bool HUD::mouseDrag(int32_t x, int32_t y)
{
    if (visible_) {
        for (const GUIPanelRef& p : panels_) {
            if (p->mouseDrag(x, y)) {
                requestRedraw();
                return true;
            }
        }
    }
    if (pinMap_ && pinMap_->mouseDrag(x, y)) {
        requestRedraw();
        return true;
    }
    return false;
}

void HUD::enterGui()
{
    // Repeated moves inside the panels do nothing more. overGui_ is set even without a controller.
    if (overGui_) return;
    overGui_ = true;
    if (!controller_) return;
    // The arrow over the panels; a tool chosen meanwhile leaves it (keepCursor).
    controller_->interfaceState().keepCursor = true;
    controller_->window().setCursor(CursorKind::Arrow);
}

void HUD::leaveGui()
{
    overGui_ = false;
    if (!controller_) return;
    controller_->interfaceState().keepCursor = false;
    // The cursor kept while over the panels is replaced by whatever the current tool shows.
    controller_->tools().setToolCursor();  // the tool may have changed while over the panels
}

bool HUD::mouseMove(int32_t x, int32_t y)
{
    bool inside = false;
    bool changed = false;
    if (visible_) {
        for (const GUIPanelRef& p : panels_) {
            // The calls come first in each || so that every panel is asked; hover state can then
            // clear on panels the pointer has left.
            inside = p->contains(x, y) || inside;
            changed = p->mouseMove(x, y) || changed;
        }
    }
    // The pin map is consulted only when no panel contains the pointer.
    if (!inside && pinMap_) {
        inside = pinMap_->contains(x, y);
        changed = pinMap_->mouseMove(x, y) || changed;
    }
    if (changed) requestRedraw();
    if (inside) {
        enterGui();
        return true;
    }
    // Returns true once on leaving; leaveGui clears overGui_, so later moves outside return false.
    if (overGui_) {
        leaveGui();
        return true;
    }
    return false;
}

bool HUD::pointerEvent(int32_t phase, float fx, float fy)
{
    // The casts drop the fraction, rounding toward zero.
    const int32_t x = static_cast<int32_t>(fx);
    const int32_t y = static_cast<int32_t>(fy);
    switch (phase) {
    case 0: {
        // The controller's clock and interval decide double clicks, as for the tools.
        bool doubleClick = false;
        if (controller_) {
            const double now = controller_->window().monotonicSeconds();
            // Each press resets the clock, so three quick presses give two double clicks. Without
            // a controller no press is ever a double click.
            doubleClick = now - lastPressSeconds_ < controller_->windowState().doubleClickSeconds;
            lastPressSeconds_ = now;
        }
        return mouseDown(doubleClick, x, y);
    }
    case 1: return mouseDrag(x, y);
    case 2: return mouseUp(x, y);
    // Any phase outside 0–2 is treated as a hover.
    default: return mouseMove(x, y);
    }
}

// ---------------------------------------------------------------------------------------
// [SECTION] Saved layout
// ---------------------------------------------------------------------------------------

GUILayoutRecord& HUD::record(int32_t panelId) { return records_[slotOf(panelId)]; }

void HUD::updateSavedLayout(int32_t panelId, int32_t x, int32_t y)
{
    GUIPanel* p = panel(panelId);
    GUILayoutRecord& r = record(panelId);
    // Marked valid even when the panel is missing; mode and visibility are then left as they were.
    r.valid = true;
    r.x = x;
    r.y = y;
    if (p) {
        GUIPanelDock* asDock = dynamic_cast<GUIPanelDock*>(p);
        r.mode = asDock ? asDock->mode() : 0;
        r.visible = p->isVisible();
    }
    if (panelId == GUI_PANEL_NAVIGATION) {
        if (GUINavigationPanel* nav = navigation())
            for (int group = 0; group < 3; ++group)
                r.flags[static_cast<size_t>(group)] = nav->groupShown(static_cast<NavigationGroup>(group));
    } else if (panelId == GUI_PANEL_COLOR) {
        // When the colour panel is absent, the last known swatches choice is stored instead.
        if (GUIColorPanelController::instance().panel) swatchesShown_ = GUIColorPanelController::instance().swatchesShown();
        r.flags[0] = swatchesShown_;
    }
    // One scale serves all records, stamped with today's scale on every update.
    savedScale = GUIResources::instance().scale;
}

void HUD::captureLayout()
{
    for (const GUIPanelRef& p : panels_) {
        int32_t px = 0;
        int32_t py = 0;
        p->getPosition(&px, &py);
        updateSavedLayout(p->id, px, py);
    }
}

bool HUD::saveLayout(std::vector<uint8_t>* out)
{
    // Records are refreshed from the panels as they stand before anything is written.
    captureLayout();
    putStateMarker(out, LAYOUT_TAG_OPEN, '<');
    putStateRecord(out, LAYOUT_TAG_SCALE, {savedScale});
    for (const LayoutTag& tag : LAYOUT_TAGS) {
        const GUILayoutRecord& r = record(tag.panelId);
        // Navigation always writes mode 0. The extra fields bring the counts to 7 for navigation
        // and 5 for colour, as LAYOUT_TAGS lists.
        std::vector<int32_t> fields = {r.x, r.y, tag.panelId == GUI_PANEL_NAVIGATION ? 0 : r.mode, r.visible ? 1 : 0};
        if (tag.panelId == GUI_PANEL_NAVIGATION)
            for (bool flag : r.flags) fields.push_back(flag ? 1 : 0);
        if (tag.panelId == GUI_PANEL_COLOR) fields.push_back(r.flags[0] ? 1 : 0);
        putStateRecord(out, tag.tag, fields);
    }
    putStateMarker(out, LAYOUT_TAG_CLOSE, '>');
    return true;
}

size_t HUD::loadLayoutRecords(const uint8_t* data, size_t size)
{
    StateRecordReader reader(data, size);
    while (reader.next()) {
        reader.consume();
        const uint8_t* body = reader.body;
        // A scale record of any other length is not recognised and, since the scale tag is not in
        // LAYOUT_TAGS, ends the group below.
        if (reader.tag == LAYOUT_TAG_SCALE && reader.length == 4) {
            savedScale = static_cast<int32_t>(readStateU32(body));
            continue;
        }
        const LayoutTag* known = nullptr;
        for (const LayoutTag& candidate : LAYOUT_TAGS)
            if (candidate.tag == reader.tag) known = &candidate;
        // An unknown tag (the closing one included) ends the group.
        if (!known) break;
        // A known tag with the wrong length is skipped, and reading goes on with the next record.
        if (reader.length != static_cast<uint32_t>(known->fields) * 4) continue;
        GUILayoutRecord& r = record(known->panelId);
        r.valid = true;
        r.x = static_cast<int32_t>(readStateU32(body));
        r.y = static_cast<int32_t>(readStateU32(body + 4));
        r.mode = static_cast<int32_t>(readStateU32(body + 8));
        r.visible = readStateU32(body + 12) != 0;
        // Fields after the fourth fill flags from index 0: three for navigation, one for colour.
        for (int32_t extra = 4; extra < known->fields; ++extra)
            r.flags[static_cast<size_t>(extra - 4)] = readStateU32(body + extra * 4) != 0;
    }
    return reader.at;
}

bool HUD::applySavedLayout()
{
    const int32_t scale = GUIResources::instance().scale;
    bool applied = false;
    for (int32_t id : {GUI_PANEL_NAVIGATION, GUI_PANEL_COLOR, GUI_PANEL_BRUSH, GUI_PANEL_LAYERS}) {
        GUILayoutRecord& r = record(id);
        GUIPanel* p = panel(id);
        // Records for missing panels are skipped. A record is applied even if it was never loaded,
        // as long as it was captured earlier.
        if (!r.valid || !p) continue;
        if (GUIPanelDock* asDock = dynamic_cast<GUIPanelDock*>(p)) asDock->setMode(r.mode);
        // For example, x = 400 saved at scale 2 is placed at 200 when the scale is now 1.
        p->moveTo(convertScale(r.x, savedScale, scale), convertScale(r.y, savedScale, scale));
        p->setVisible(r.visible);
        if (id == GUI_PANEL_NAVIGATION) {
            if (GUINavigationPanel* nav = navigation())
                for (int group = 0; group < 3; ++group)
                    nav->setGroupShown(static_cast<NavigationGroup>(group), r.flags[static_cast<size_t>(group)]);
        } else if (id == GUI_PANEL_COLOR) {
            swatchesShown_ = r.flags[0];
            GUIColorPanelController::instance().setSwatchesShown(swatchesShown_);
        }
        // A single applied record makes layout() skip the corner defaults; panels without records
        // keep their current places.
        applied = true;
    }
    return applied;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Interface switches
// ---------------------------------------------------------------------------------------

bool HUD::panelShown(InterfacePanel which) const
{
    const GUINavigationPanel* nav = navigation();
    switch (which) {
    // A missing panel reads as hidden.
    case InterfacePanel::Colour: return panel(GUI_PANEL_COLOR) && panel(GUI_PANEL_COLOR)->isVisible();
    case InterfacePanel::Brush: return panel(GUI_PANEL_BRUSH) && panel(GUI_PANEL_BRUSH)->isVisible();
    case InterfacePanel::Layers: return panel(GUI_PANEL_LAYERS) && panel(GUI_PANEL_LAYERS)->isVisible();
    case InterfacePanel::Toolbar: return nav && nav->isVisible();
    case InterfacePanel::ShapeTool: return nav && nav->groupShown(NavigationGroup::Shape);
    case InterfacePanel::OpacityTool: return nav && nav->groupShown(NavigationGroup::Opacity);
    case InterfacePanel::UndoRedoTool: return nav && nav->groupShown(NavigationGroup::UndoRedo);
    }
    // Reached only for a value outside the listed cases.
    return false;
}

void HUD::setPanelShown(InterfacePanel which, bool shown)
{
    GUINavigationPanel* nav = navigation();
    switch (which) {
    case InterfacePanel::Colour:
        if (GUIPanel* p = panel(GUI_PANEL_COLOR)) p->setVisible(shown);
        break;
    case InterfacePanel::Brush:
        if (GUIPanel* p = panel(GUI_PANEL_BRUSH)) p->setVisible(shown);
        break;
    case InterfacePanel::Layers:
        if (GUIPanel* p = panel(GUI_PANEL_LAYERS)) p->setVisible(shown);
        break;
    case InterfacePanel::Toolbar:
        if (nav) nav->setVisible(shown);
        break;
    case InterfacePanel::ShapeTool:
        if (nav) nav->setGroupShown(NavigationGroup::Shape, shown);
        break;
    case InterfacePanel::OpacityTool:
        if (nav) nav->setGroupShown(NavigationGroup::Opacity, shown);
        break;
    case InterfacePanel::UndoRedoTool:
        if (nav) nav->setGroupShown(NavigationGroup::UndoRedo, shown);
        break;
    }
    // Redraw is asked for even when the target panel is missing.
    requestRedraw();
}

void HUD::restoreDefaultVisibility()
{
    // Shows each panel and each toolbar group by casting every index below the count; the
    // whole-interface flag visible_ is left as it is.
    for (int i = 0; i < INTERFACE_PANEL_COUNT; ++i) setPanelShown(static_cast<InterfacePanel>(i), true);
}
