/*
 * A single controller builds and updates the layers panel, which is a dock of a mini strip and a
 * rich panel with a layers page and a pins page. Layer and pin rows are GUIListRow objects owned
 * by a GUIRowList, which turns press, drag and release into the pressed, clicked and moved
 * callbacks and draws a drop marker. refreshLayers and refreshPins rebuild the rows only when
 * names or counts change; otherwise they update the current row, visibility and button states.
 * Layer previews are marked stale by changes and rendered in prepareFrame, only when the layers
 * page is visible. build must run before anything else, and release drops the dock and the
 * document controller.
 */
#include "GUI/GUILayersPanel.h"

#include "Canvas/LayerOperations.h"
#include "Canvas/Papers.h"
#include "Canvas/Pins.h"
#include "Document/DocumentController.h"
#include "GUI/GUIPanelParts.h"
#include "Menus/MenuCommands.h"
#include "Support/Utf8Text.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

// [SECTION] Rows
// [SECTION] GUIRowList
// [SECTION] Building the variants
// [SECTION] Layers
// [SECTION] Pins
// [SECTION] Buttons
// [SECTION] Previews, events and defaults

namespace {

constexpr int32_t RICH_WIDTH = 220;
constexpr int32_t ROW_WIDTH = 202;
constexpr int32_t LAYER_ROW_HEIGHT = 44;
constexpr int32_t PIN_ROW_HEIGHT = 28;
// The list shows four layer rows at once, and the pin list below shows eight pin rows.
constexpr int32_t LAYER_LIST_HEIGHT = 4 * LAYER_ROW_HEIGHT;
constexpr int32_t PIN_LIST_HEIGHT = 8 * PIN_ROW_HEIGHT;
// 36×26 leaves an inset of 2 on each side of the 40×30 box, the same inset GUILayerRow::draw uses.
// updatePreviews multiplies the size by the interface scale.
constexpr int32_t PREVIEW_WIDTH = 36;  // inside the 40 × 30 preview box
constexpr int32_t PREVIEW_HEIGHT = 26;

// selectable is passed to iconButton for the tool-mode buttons, whose selected state
// setLayerToolButton sets.
struct ToolButton {
    int32_t id;
    const char* image;
    bool selectable;
};
// The order of each array is the order of the buttons in its row.
constexpr ToolButton LAYER_TOOLS[] = {
    {LAYERS_ADD, "/LayersPanel/pin_add_icon.png", false},
    {LAYERS_SCALE_TOOL, "/LayersPanel/button_scale_layer.png", true},
    {LAYERS_PAN_TOOL, "/LayersPanel/button_pan_layer.png", true},
    {LAYERS_ROTATE_TOOL, "/LayersPanel/button_rotate_layer.png", true},
    {LAYERS_MERGE_DOWN, "/LayersPanel/button_merge_layer.png", false},
    {LAYERS_CLEAR, "/LayersPanel/button_clear_layer.png", false},
    {LAYERS_DELETE, "/LayersPanel/button_delete_layer.png", false},
};
constexpr ToolButton PIN_TOOLS[] = {
    {PINS_ADD, "/LayersPanel/pin_add_icon.png", false},
    {PINS_DELETE, "/LayersPanel/button_delete_layer.png", false},
    {PINS_SHOW_MAP, "/LayersPanel/button_show_pins.png", true},
    {PINS_FIRST, "/LayersPanel/last_icon.png", false},
    {PINS_PREVIOUS, "/LayersPanel/previous_icon.png", false},
    {PINS_NEXT, "/LayersPanel/next_icon.png", false},
    {PINS_LAST, "/LayersPanel/latest_icon.png", false},
};

GUIPackedColor markerColour()
{
    return GUIResources::instance().theme == GUI_THEME_DARK ? guiPackColor(0x5B, 0x9B, 0xFF) : guiPackColor(0x2F, 0x7C, 0xF6);
}

// Rounds half up. For example, 0.125 gives 12.5 + 0.5 = 13, which prints "13%".
std::string percent(float value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int32_t>(value * 100.0f + 0.5f));
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] Rows
// ---------------------------------------------------------------------------------------

GUIListRow::GUIListRow(GUIRowList* owner, int32_t itemIndex) : GUIContainer(GUI_ROW), list(owner), index(itemIndex)
{
    loadImage("/LayersPanel/highlight_list_hoverstate.png", &highlight);
}

// Visible pickable children are asked first, and one that takes the pick ends the search. The
// name, preview box and handle are not pickable, so pressing them makes the row itself the target
// and starts a row press or drag.
void GUIListRow::pick(GUIPickRecord& record)
{
    if (!visible || !hitTest(record.x, record.y)) return;
    for (const GUIWidgetRef& child : children) {
        if (!child->pickable || !child->visible) continue;
        child->pick(record);
        if (!record.searching) return;
    }
    record.target = shared_from_this();
    record.searching = false;
}

void GUIListRow::draw()
{
    if (!visible) return;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    // Drawn in this order: background, then the highlight for the current or hovered row, then the
    // children on top.
    if (image) drawTextureRect(*image, fx, fy, static_cast<float>(width), static_cast<float>(height));
    if ((current || state == GUI_STATE_HOVER) && highlight)
        drawTextureRect(*highlight, fx, fy, static_cast<float>(width), static_cast<float>(height));
    for (const GUIWidgetRef& child : children) child->draw();
}

bool GUIListRow::mouseDown(bool doubleClick, int32_t px, int32_t py)
{
    // The press is always consumed. The list does the rest.
    if (list) list->rowPressed(*this, doubleClick, px, py);
    return true;
}

bool GUIListRow::mouseDrag(int32_t px, int32_t py)
{
    if (list) list->rowDragged(px, py);
    return true;
}

bool GUIListRow::mouseUp(int32_t px, int32_t py)
{
    // A row with no list, such as the paper row, runs clickedAlone on release instead.
    if (list) list->rowReleased(px, py);
    else if (clickedAlone) clickedAlone();
    return true;
}

bool GUIListRow::releaseOutside(int32_t px, int32_t py)
{
    if (list) list->rowReleased(px, py);
    // Still ends the list's press, so a drag released outside the row is completed. It returns
    // false, unlike the other handlers.
    return false;
}

GUILayerRow::GUILayerRow(GUIRowList* owner, int32_t position) : GUIListRow(owner, position)
{
    GUIWidget::setImage("/LayersPanel/rich_layer_bg_normal.png");
    // The vertical margins below centre each child in the 44 height: (44−30)/2 = 7, (44−24)/2 =
    // 10, (44−12)/2 = 16, and 15 for the 14-high handle.
    setSize(ROW_WIDTH, LAYER_ROW_HEIGHT);
    previewBox = std::make_shared<GUIImage>();
    previewBox->GUIWidget::setImage("/LayersPanel/layer_preview_box.png");
    previewBox->setSize(40, 30);
    previewBox->setMargins(5, 0, 0, 7);
    previewBox->pickable = false;
    visibility = std::make_shared<GUIToggleButton>();
    visibility->setToggleImages("/LayersPanel/layer_hidden.png", "/LayersPanel/layer_visible.png", "", "");
    visibility->setSize(24, 24);
    visibility->setMargins(3, 0, 0, 10);
    name = panelLabel("", 113, 12, 0, 2);
    name->setPadding(8, 8);
    name->setMargins(4, 0, 0, 16);
    name->pickable = false;
    dragHandle = std::make_shared<GUIImage>();
    dragHandle->GUIWidget::setImage("/LayersPanel/layer_drag_handle.png");
    dragHandle->setSize(10, 14);
    dragHandle->setMargins(2, 0, 0, 15);
    dragHandle->pickable = false;
    for (const GUIWidgetRef& child : {GUIWidgetRef(previewBox), GUIWidgetRef(visibility), GUIWidgetRef(name),
                                      GUIWidgetRef(dragHandle)})
        addChild(child);
}

void GUILayerRow::draw()
{
    GUIListRow::draw();
    if (!visible || !preview) return;
    // The 2-unit inset is scaled so the preview stays inside the box's frame at any scale.
    const int32_t inset = 2 * guiScale();
    const float px = static_cast<float>(previewBox->x + inset);
    const float py = static_cast<float>(previewBox->y + inset);
    const float pw = static_cast<float>(previewBox->width - 2 * inset);
    const float ph = static_cast<float>(previewBox->height - 2 * inset);
    // A layer's preview keeps its transparency over the box's checkerboard.
    if (premultiplied) drawPremultiplied(*preview, px, py, pw, ph);
    else drawTextureRect(*preview, px, py, pw, ph);
}

GUIPinItem::GUIPinItem(GUIRowList* owner, int32_t pinIndex) : GUIListRow(owner, pinIndex)
{
    setSize(ROW_WIDTH, PIN_ROW_HEIGHT);
    loadImage("/LayersPanel/Pin_icon.png", &normalIcon);
    loadImage("/LayersPanel/Pin_icon_highlighted.png", &highlightedIcon);
    icon = std::make_shared<GUIImage>();
    icon->setImage(normalIcon);
    icon->setSize(22, 22);
    icon->setMargins(6, 0, 0, 3);
    icon->pickable = false;
    name = panelLabel("", 132, 12, 0, 2);
    name->setPadding(8, 8);
    name->setMargins(8, 0, 0, 8);
    name->pickable = false;
    // The separator is not a child, so it takes no room in the row's layout. draw() paints it
    // across the full row width, guiScale() high.
    auto separator = std::make_shared<GUIImage>();
    separator->GUIWidget::setImage("/LayersPanel/pin_separator.png");
    separator->stretch = true;
    addChild(icon);
    addChild(name);
    // The separator runs under the whole row.
    separatorLine = separator;
}

void GUIPinItem::setCurrent(bool flag)
{
    // Besides marking the row current, swaps to the highlighted pin icon.
    current = flag;
    icon->setImage(flag ? highlightedIcon : normalIcon);
}

void GUIPinItem::draw()
{
    GUIListRow::draw();
    if (!visible || !separatorLine || !separatorLine->image) return;
    drawTextureRect(*separatorLine->image, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                    static_cast<float>(guiScale()));
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUIRowList
// ---------------------------------------------------------------------------------------

GUIRowList::GUIRowList() : GUIScrollList(GUI_COLUMN) {}

GUIListRow* GUIRowList::rowAt(int32_t py) const
{
    // Points outside the list's own area match no row, so rows scrolled out of the window are
    // never a drop target. The first visible row that contains py is returned.
    if (py < y || py > y + height) return nullptr;
    for (const GUIWidgetRef& row : rows)
        if (row->visible && py >= row->y && py < row->y + row->height) return static_cast<GUIListRow*>(row.get());
    return nullptr;
}

void GUIRowList::rowPressed(GUIListRow& row, bool doubleClick, int32_t px, int32_t py)
{
    // Every press resets the drag state, and pressed fires at once, so a layer is selected on
    // press rather than on release.
    pressedRow = &row;
    pressX = pointerX = px;
    pressY = pointerY = py;
    pressedTwice = doubleClick;
    dragging = false;
    markerShown = false;
    if (pressed) pressed(row);
}

void GUIRowList::rowDragged(int32_t px, int32_t py)
{
    if (!pressedRow) return;
    pointerX = px;
    pointerY = py;
    if (!dragging) {
        // Movement of at least ROW_DRAG_THRESHOLD on either axis is needed. A canDrag veto leaves
        // dragging false, so each later move asks again.
        const bool far = std::abs(px - pressX) >= ROW_DRAG_THRESHOLD || std::abs(py - pressY) >= ROW_DRAG_THRESHOLD;
        if (!far || (canDrag && !canDrag(*pressedRow))) return;
        dragging = true;
    }
    placeMarker();
}

void GUIRowList::placeMarker()
{
    markerShown = false;
    GUIListRow* target = rowAt(pointerY);
    // The pressed row itself and rows with a negative index, such as a paper row, get no marker.
    if (!target || !pressedRow || target == pressedRow || target->index < 0) return;
    // Above the dragged row it lands on the target's top edge, below it on the bottom.
    markerShown = true;
    markerY = target->y > pressedRow->y ? target->y + target->height - 1 : target->y - 1;
}

void GUIRowList::rowReleased(int32_t px, int32_t py)
{
    GUIListRow* row = pressedRow;
    if (!row) return;
    // The press state is cleared before any callback runs, so a callback that rebuilds the rows
    // leaves no stale pointer behind.
    pressedRow = nullptr;
    const bool wasDragging = dragging;
    dragging = false;
    markerShown = false;
    if (wasDragging) {
        GUIListRow* target = rowAt(py);
        // A drag that ends outside the list finds no target row and moves nothing.
        if (target && target != row && target->index >= 0 && row->index >= 0 && moved) moved(row->index, target->index);
        return;
    }
    // No drag: an ordinary click when released over the pressed row.
    if (row->hitTest(px, py) && clicked) clicked(*row, pressedTwice);
}

void GUIRowList::draw()
{
    if (!visible) return;
    GUIScrollList::draw();
    // The marker spans the list's window without the scroll bar, 2 × guiScale thick and centred on
    // markerY.
    const int32_t windowWidth = width - scrollBar->width;
    if (markerShown)
        guiFillRect(markerColour(), static_cast<float>(x), static_cast<float>(markerY - guiScale()),
                    static_cast<float>(windowWidth), static_cast<float>(2 * guiScale()));
    if (dragging && pressedRow) {
        // The drag image: the row itself, centred on the pointer.
        const int32_t oldX = pressedRow->x;
        const int32_t oldY = pressedRow->y;
        // The row is moved only for this draw and put back, so the list's layout keeps its place.
        pressedRow->setPosition(pointerX - pressedRow->width / 2, pointerY - pressedRow->height / 2);
        pressedRow->draw();
        pressedRow->setPosition(oldX, oldY);
    }
}

// ---------------------------------------------------------------------------------------
// [SECTION] Building the variants
// ---------------------------------------------------------------------------------------

GUILayersPanelController& GUILayersPanelController::instance()
{
    // A function-local static, which is why the pin observer reaches the controller through
    // instance() rather than a captured pointer.
    static GUILayersPanelController controller;
    return controller;
}

GUILayersPanelController::GUILayersPanelController() : GUIPanelController(GUI_PANEL_LAYERS) {}

GUIPanelRef GUILayersPanelController::buildMini()
{
    // A strip of two icons that open the rich panel on its layers or its pins page.
    auto strip = std::make_shared<GUIPanel>(GUI_PANEL_LAYERS);
    strip->loadFrameImages();
    auto pins = iconButton(LAYERS_MINI_PINS, "/LayersPanel/Pins_miniicon.png", 36, 30);
    auto layers = iconButton(LAYERS_MINI_LAYERS, "/LayersPanel/Layers_miniicon.png", 36, 30);
    for (const GUIButtonRef& button : {pins, layers})
        button->addClickHandler([this](int32_t id) {
            setMode(GUI_DOCK_RICH);
            showPage(id == LAYERS_MINI_PINS);
        });
    strip->frame->addChild(pins);
    strip->frame->addChild(layers);
    strip->addHeader(GUI_HEADER_HANDLE_ONLY, 36);
    strip->measure();
    return strip;
}

void GUILayersPanelController::buildRich()
{
    // Built in a local Rich and moved into rich at the end. Handlers capture this and reach the
    // parts through rich, so they work only once the move is done.
    Rich r;
    r.panel = std::make_shared<GUIPanel>(GUI_PANEL_LAYERS);
    r.panel->loadFrameImages();

    r.tabs = std::make_shared<GUIToggleButton>();
    r.tabs->id = LAYERS_TAB_BAR;
    r.tabs->setToggleImages("/LayersPanel/LayersTab_open.png", "/LayersPanel/PinsTab_open.png", "", "");
    r.tabs->setSize(208, 28);
    r.tabs->setMargins(6, 0, 0, 0);
    auto tabIcon = [](const char* name, int32_t left) {
        auto image = std::make_shared<GUIImage>();
        image->GUIWidget::setImage(name);
        image->setSize(22, 22);
        image->setMargins(left, 0, 0, 0);
        return image;
    };
    auto tabContent = panelRow({tabIcon("/LayersPanel/Layers_icon.png", 10), panelLabel("Layers", 70, 22, 4, 7),
                                tabIcon("/LayersPanel/Pin_icon.png", 12), panelLabel("Pins", 70, 22, 4, 7)});
    tabContent->setSize(208, 22);
    tabContent->pickable = false;
    // The tab row replaces the toggle's first child and is drawn as its content. It is not
    // pickable, so clicks reach the toggle.
    r.tabs->content = tabContent;
    r.tabs->children[0] = tabContent;
    r.tabs->addClickHandler([this](int32_t) { showPage(rich.tabs->checked); });

    auto toolRow = [this, &r](const ToolButton* tools, size_t count) {
        auto row = std::make_shared<GUIContainer>(GUI_ROW);
        row->setMargins(9, 0, 0, 0);
        for (size_t i = 0; i < count; ++i) {
            auto button = iconButton(tools[i].id, tools[i].image, 28, 26, tools[i].selectable);
            button->addClickHandler([this](int32_t id) { pressButton(id); });
            // Each button is registered by id, so setLayerToolButton and refreshPins can set its
            // state later.
            r.buttons[tools[i].id] = button;
            row->addChild(button);
        }
        return row;
    };

    // The layers page.
    r.layerList = std::make_shared<GUIRowList>();
    r.layerList->setSize(RICH_WIDTH, LAYER_LIST_HEIGHT);
    r.layerList->pressed = [this](GUIListRow& row) { selectLayer(row.index); };
    r.layerList->canDrag = [this](const GUIListRow& row) {
        // Only the current layer drags. pressed has already made the pressed row current, so a
        // drag normally goes ahead.
        return controller_ && row.index >= 0 && row.index == controller_->layers().currentPosition();
    };
    r.layerList->clicked = [this](GUIListRow& row, bool doubleClick) {
        if (!doubleClick || !row.name) return;
        // A double click on the name of the current layer's row renames it.
        if (controller_ && row.index == controller_->layers().currentPosition()) renameCurrentLayer();
    };
    r.layerList->moved = [this](int32_t from, int32_t to) { moveLayer(from, to); };
    // The paper row: no eye, no handle; it opens the paper panel.
    r.paperRow = std::make_shared<GUILayerRow>(nullptr, PAPER_ROW_INDEX);
    r.paperRow->visibility->visible = false;
    r.paperRow->dragHandle->visible = false;
    r.paperRow->premultiplied = false;
    r.paperRow->name->setText("Paper");
    r.paperRow->name->setMargins(31, 0, 0, 16);
    r.paperRow->clickedAlone = [this] { togglePaperPanel(); };
    r.paper = std::make_shared<GUIPaperPanel>();
    r.paper->build();
    r.paper->strengthHandlers.push_back([this](float strength) {
        if (controller_) controller_->papers().setPaperStrength(strength);
    });
    r.paper->applyHandlers.push_back([this](int32_t paper) {
        if (!controller_) return;
        controller_->papers().selectPaper(paper);
        refreshPaper();
    });
    r.paper->colourHandlers.push_back([this](uint8_t red, uint8_t green, uint8_t blue) {
        if (controller_) controller_->papers().setPaperColour(red, green, blue);
    });
    r.paper->closeHandlers.push_back([this] {
        if (controller_) controller_->interfaceState().paperColourTarget = false;
        if (rich.paperRow) rich.paperRow->current = false;
    });
    r.opacity = std::make_shared<GUISlider>();
    r.opacity->setSize(118, 20);
    r.opacity->setImages(SLIDER_TRACK_IMAGE, SLIDER_FILL_IMAGE, SLIDER_THUMB_IMAGE);
    // updating_ drops the change that refreshLayers itself makes. A refused opacity calls
    // refreshLayers, which puts the slider back to the layer's real value.
    r.opacity->addValueChangedHandler([this](float value) {
        if (updating_ || !controller_) return;
        if (controller_->layers().setOpacity(value) == LAYER_OPACITY_REFUSED) refreshLayers();
        else rich.opacityValue->setText(percent(value));
    });
    r.opacityValue = panelLabel("100%", 36, 20, 6, 6);
    auto opacityRow = panelRow({panelLabel("Opacity:", 52, 20, 4, 6), r.opacity, r.opacityValue});
    opacityRow->setMargins(9, 0, 0, 0);
    r.layersPage = panelColumn({r.layerList, r.paperRow, toolRow(LAYER_TOOLS, std::size(LAYER_TOOLS)), opacityRow}, 4);

    // The pins page.
    r.pinList = std::make_shared<GUIRowList>();
    r.pinList->setSize(RICH_WIDTH, PIN_LIST_HEIGHT);
    // A single click goes to the pin and a double click renames it. The pin list has no canDrag,
    // so any pin row can be dragged.
    r.pinList->clicked = [this](GUIListRow& row, bool doubleClick) {
        if (doubleClick) renamePin(row.index);
        else selectPin(row.index);
    };
    r.pinList->moved = [this](int32_t from, int32_t to) { movePin(from, to); };
    r.pinsPage = panelColumn({toolRow(PIN_TOOLS, std::size(PIN_TOOLS)), r.pinList}, 4);
    r.pinsPage->visible = false;

    // Rows up and down, on either page.
    auto up = iconButton(LAYERS_PREVIOUS_ROW, "/LayersPanel/previous_icon.png", 28, 24);
    auto down = iconButton(LAYERS_NEXT_ROW, "/LayersPanel/next_icon.png", 28, 24);
    up->addClickHandler([this](int32_t) { previousRow(); });
    down->addClickHandler([this](int32_t) { nextRow(); });
    r.buttons[LAYERS_PREVIOUS_ROW] = up;
    r.buttons[LAYERS_NEXT_ROW] = down;
    // The spacer is 220 − 56 − 9 = 155 wide, which pushes the two 28-wide buttons to the right
    // edge.
    auto rowButtons = panelRow({spacer(RICH_WIDTH - 56 - 9, 24), up, down});

    r.panel->frame->addChild(panelColumn({r.tabs, r.layersPage, r.pinsPage, rowButtons}, 4));
    r.panel->addHeader(GUI_HEADER_SHRINK_RIGHT, RICH_WIDTH);
    r.panel->measure();
    // Added after measure, with the paper popup anchored to the paper row.
    r.panel->addPopup(r.paper, r.paperRow);
    rich = std::move(r);
}

GUIPanelDockRef GUILayersPanelController::build(DocumentController* controller)
{
    controller_ = controller;
    // Clearing the shown lists forces the first refresh to build rows for the new panel.
    shownLayers_.clear();
    shownPins_.clear();
    mini = buildMini();
    buildRich();
    auto dock = std::make_shared<GUIPanelDock>(GUI_PANEL_LAYERS, mini, rich.panel);
    dock->controller = this;
    mini->controller = rich.panel->controller = this;
    panel = dock;
    previews_ = std::make_unique<GUILayerPreviewRenderer>();
    previewsStale_ = true;
    // Reopens the page that was shown before a rebuild, since pinsPage_ outlives release.
    showPage(pinsPage_);
    if (controller_) {
        // The pin list's observer: a pin chosen, added or renamed closes the pin map.
        listening_ = std::make_shared<bool>(true);
        std::weak_ptr<bool> alive = listening_;
        controller_->pins().list().listeners.add([alive](PinNotice, int32_t index) {
            const std::shared_ptr<bool> flag = alive.lock();
            if (!flag || !*flag) return;
            GUILayersPanelController& self = instance();
            // Notices with a non-negative index also close the pin map and reset its button. Any
            // notice refreshes the pin rows.
            if (index >= 0 && self.controller_) {
                self.controller_->pins().list().mapShown = false;
                auto found = self.rich.buttons.find(PINS_SHOW_MAP);
                if (found != self.rich.buttons.end()) found->second->setState(GUI_STATE_NORMAL);
            }
            self.refreshPins();
        });
        // The thumbnails of the papers the controller read.
        std::array<const std::vector<uint8_t>*, PAPER_CHOICES> papers{};
        for (int32_t index = 1; index < PAPER_CHOICES && index < Papers::PAPER_COUNT; ++index)
            papers[static_cast<size_t>(index)] = &controller_->papers().paper(index).bytes;
        rich.paper->setThumbnails(papers);
        refreshLayers();
        refreshPins();
        refreshPaper();
        setLayerToolButton(controller_->tools().tool());
    }
    return dock;
}

void GUILayersPanelController::release()
{
    // The observer stays in the pin list (the controller may be gone) but hears nothing.
    if (listening_) *listening_ = false;
    listening_.reset();
    panel.reset();
    mini.reset();
    rich = Rich{};
    previews_.reset();
    shownLayers_.clear();
    shownPins_.clear();
    controller_ = nullptr;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Layers
// ---------------------------------------------------------------------------------------

void GUILayersPanelController::refreshLayers()
{
    if (!controller_ || !rich.panel) return;
    GfxSketch* canvas = controller_->canvas();
    if (!canvas) return;
    LayerOperations& layers = controller_->layers();
    const int32_t count = layers.count();
    const int32_t current = layers.currentPosition();
    // The rows are rebuilt when the layers' names or number changed (or they moved).
    std::vector<std::string> names;
    std::vector<bool> shown;
    float currentOpacity = 1.0f;
    for (int32_t position = 0; position < count; ++position) {
        GfxLayerAttributes a;
        // Name, visibility and opacity are read in one call per layer. The engine's last error is
        // cleared after the loop, so a failed read does not linger.
        a.flags = GFX_LAYER_NAME | GFX_LAYER_VISIBLE | GFX_LAYER_OPACITY;
        gfxGetLayerAttributes(canvas, position, &a);
        names.emplace_back(a.name);
        shown.push_back(a.visible != 0);
        if (position == current) currentOpacity = a.opacity;
    }
    gfxClearLastError(controller_->engine());
    // Rebuilt only when the names or the row count differ. The scroll fraction is saved and
    // restored, so the list keeps its place.
    if (names != shownLayers_ || rich.layerRows.size() != names.size()) {
        shownLayers_ = names;
        const float fraction = rich.layerList->scrollBar->fraction();
        rich.layerList->clearRows();
        rich.layerRows.clear();
        // The top layer on top.
        for (int32_t position = count - 1; position >= 0; --position) {
            auto row = std::make_shared<GUILayerRow>(rich.layerList.get(), position);
            row->name->setText(names[static_cast<size_t>(position)]);
            // Looks up the row by position when clicked and passes on the eye's checked state.
            row->visibility->addClickHandler([this, position](int32_t) {
                for (const auto& r : rich.layerRows)
                    if (r->index == position) setLayerVisibility(position, r->visibility->checked);
            });
            rich.layerRows.push_back(row);
            rich.layerList->addRow(row);
        }
        rich.layerList->scrollTo(fraction);
        previewsStale_ = true;
    }
    for (const auto& row : rich.layerRows) {
        row->current = row->index == current;
        // shown is indexed by layer position, which is the row's index, not its place in the list.
        row->visibility->setChecked(shown[static_cast<size_t>(row->index)]);
    }
    // The current row in sight.
    for (size_t i = 0; i < rich.layerRows.size(); ++i)
        if (rich.layerRows[i]->current) rich.layerList->ensureVisible(i);
    updating_ = true;
    rich.opacity->setValue(currentOpacity);
    updating_ = false;
    // The label is taken from the slider after setValue, so it shows the value the slider actually
    // holds.
    rich.opacityValue->setText(percent(rich.opacity->getValue()));
}

void GUILayersPanelController::selectLayer(int32_t position)
{
    if (!controller_ || position < 0) return;
    // Reselecting the current layer does nothing. A real switch first finishes the tool's
    // interaction, so the interaction does not carry over to the new layer.
    if (position == controller_->layers().currentPosition()) return;
    controller_->tools().finishInteraction();
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_CURRENT_LAYER;
    a.currentLayer = position;
    gfxSetSketchAttributes(controller_->canvas(), &a);
    controller_->checkEngine();
    refreshLayers();
    controller_->requestRedraw();
}

void GUILayersPanelController::setLayerVisibility(int32_t position, bool visible)
{
    if (!controller_ || position < 0) return;
    GfxLayerAttributes a;
    a.flags = GFX_LAYER_VISIBLE;
    a.visible = visible ? 1 : 0;
    gfxSetLayerAttributes(controller_->canvas(), position, &a);
    controller_->checkEngine();
    controller_->markChanged();
    previewsStale_ = true;
    refreshLayers();
    controller_->requestRedraw();
}

void GUILayersPanelController::moveLayer(int32_t from, int32_t to)
{
    // Only the current layer can move, since moveLayerTo acts on the current layer.
    if (!controller_ || from != controller_->layers().currentPosition()) return;
    controller_->layers().moveLayerTo(to);
    refreshLayers();
}

void GUILayersPanelController::renameCurrentLayer()
{
    if (!controller_) return;
    const int32_t position = controller_->layers().currentPosition();
    if (position < 0) return;
    GfxLayerAttributes a;
    a.flags = GFX_LAYER_NAME;
    gfxGetLayerAttributes(controller_->canvas(), position, &a);
    TextEntryRequest request;
    request.title = LAYER_NAME_TITLE;
    // The current name is cut with utf8Prefix to RENAME_TEXT_LIMIT before it is offered. A
    // cancelled dialog returns no answer and leaves the name unchanged.
    request.initialText = utf8Prefix(a.name, std::numeric_limits<size_t>::max(), RENAME_TEXT_LIMIT);
    request.maxBytes = LAYER_NAME_MAX_BYTES;
    const std::optional<std::string> answer = controller_->window().askText(request);
    if (!answer) return;
    controller_->layers().renameLayer(*answer);
    refreshLayers();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Pins
// ---------------------------------------------------------------------------------------

void GUILayersPanelController::refreshPins()
{
    if (!controller_ || !rich.panel) return;
    const PinList& list = controller_->pins().list();
    std::vector<std::string> names;
    for (const Pin& pin : list.pins) names.push_back(pin.name);
    if (names != shownPins_ || rich.pinRows.size() != names.size()) {
        shownPins_ = names;
        const float fraction = rich.pinList->scrollBar->fraction();
        rich.pinList->clearRows();
        rich.pinRows.clear();
        for (int32_t index = 0; index < static_cast<int32_t>(names.size()); ++index) {
            auto row = std::make_shared<GUIPinItem>(rich.pinList.get(), index);
            row->name->setText(names[static_cast<size_t>(index)]);
            rich.pinRows.push_back(row);
            rich.pinList->addRow(row);
        }
        rich.pinList->scrollTo(fraction);
    }
    // Besides marking the current pin row, setCurrent swaps in its highlighted icon.
    for (const auto& row : rich.pinRows) row->setCurrent(row->index == list.current);
    if (list.current >= 0 && list.current < static_cast<int32_t>(rich.pinRows.size()))
        rich.pinList->ensureVisible(static_cast<size_t>(list.current));
    auto map = rich.buttons.find(PINS_SHOW_MAP);
    // The map button mirrors mapShown, which pressButton and the pin observer change.
    if (map != rich.buttons.end()) map->second->setState(list.mapShown ? GUI_STATE_SELECTED : GUI_STATE_NORMAL);
}

void GUILayersPanelController::selectPin(int32_t index)
{
    if (!controller_) return;
    controller_->pins().gotoPin(index);
}

void GUILayersPanelController::movePin(int32_t from, int32_t to)
{
    if (!controller_) return;
    controller_->pins().movePin(from, to);
    refreshPins();
}

void GUILayersPanelController::renamePin(int32_t index)
{
    if (!controller_) return;
    const PinList& list = controller_->pins().list();
    if (index < 0 || index >= static_cast<int32_t>(list.pins.size())) return;
    TextEntryRequest request;
    request.title = PIN_NAME_TITLE;
    request.initialText =
        utf8Prefix(list.pins[static_cast<size_t>(index)].name, std::numeric_limits<size_t>::max(), RENAME_TEXT_LIMIT);
    // A UTF-8 character takes at most 4 bytes, so this byte limit fits the character limit. For
    // example, 20 characters allow 80 bytes.
    request.maxBytes = PIN_NAME_MAX_CHARACTERS * 4;
    const std::optional<std::string> answer = controller_->window().askText(request);
    if (!answer) return;
    controller_->pins().renamePin(index, *answer);
    refreshPins();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Buttons
// ---------------------------------------------------------------------------------------

void GUILayersPanelController::previousRow()
{
    if (!controller_) return;
    if (pinsPage_) {
        controller_->pins().gotoPreviousPin();
        return;
    }
    // The row above: the layer over the current one.
    const int32_t position = controller_->layers().currentPosition();
    if (position + 1 < controller_->layers().count()) selectLayer(position + 1);
}

void GUILayersPanelController::nextRow()
{
    if (!controller_) return;
    if (pinsPage_) {
        controller_->pins().gotoNextPin();
        return;
    }
    const int32_t position = controller_->layers().currentPosition();
    // The row below is the next lower position. Nothing happens at position 0.
    if (position > 0) selectLayer(position - 1);
}

void GUILayersPanelController::pressButton(int32_t buttonId)
{
    if (!controller_) return;
    DocumentController& c = *controller_;
    auto layerTool = [&](int32_t tool) {
        // Pressing the active layer tool again goes back to the brush.
        c.tools().setTool(c.tools().tool() == tool ? TOOL_BRUSH : tool, false);
        setLayerToolButton(c.tools().tool());
    };
    switch (buttonId) {
    case LAYERS_ADD: c.layers().newLayer(); break;
    case LAYERS_SCALE_TOOL: layerTool(TOOL_ZOOM_LAYER); break;
    case LAYERS_PAN_TOOL: layerTool(TOOL_PAN_LAYER); break;
    case LAYERS_ROTATE_TOOL: layerTool(TOOL_ROTATE_LAYER); break;
    case LAYERS_MERGE_DOWN: c.layers().mergeLayerDown(); break;
    case LAYERS_CLEAR: c.layers().clearLayer(); break;
    case LAYERS_DELETE: c.layers().deleteLayer(); break;
    case PINS_ADD: c.pins().createPin(); break;
    case PINS_DELETE:
        if (c.pins().list().current >= 0) c.pins().deletePin(c.pins().list().current);
        break;
    case PINS_FIRST: c.pins().gotoFirstPin(); break;
    case PINS_PREVIOUS: c.pins().gotoPreviousPin(); break;
    case PINS_NEXT: c.pins().gotoNextPin(); break;
    case PINS_LAST: c.pins().gotoLastPin(); break;
    case PINS_SHOW_MAP: {
        PinList& list = c.pins().list();
        list.mapShown = !list.mapShown;
        break;
    }
    default: break;
    }
    // Every button refreshes both pages, whichever page it changed.
    refreshLayers();
    refreshPins();
    c.requestRedraw();
}

void GUILayersPanelController::setLayerToolButton(int32_t tool)
{
    const std::pair<int32_t, int32_t> tools[] = {
        {LAYERS_SCALE_TOOL, TOOL_ZOOM_LAYER}, {LAYERS_PAN_TOOL, TOOL_PAN_LAYER}, {LAYERS_ROTATE_TOOL, TOOL_ROTATE_LAYER}};
    for (const auto& [id, buttonTool] : tools) {
        auto found = rich.buttons.find(id);
        if (found != rich.buttons.end()) found->second->setState(tool == buttonTool ? GUI_STATE_SELECTED : GUI_STATE_NORMAL);
    }
}

void GUILayersPanelController::showPage(bool pins)
{
    // The flag is stored even before the panel exists, so build can restore the page.
    pinsPage_ = pins;
    if (!rich.panel) return;
    rich.tabs->setChecked(pins);
    rich.layersPage->visible = !pins;
    rich.pinsPage->visible = pins;
    rich.panel->relayoutKeepingEdge();
}

void GUILayersPanelController::togglePaperPanel()
{
    if (!rich.paper) return;
    // A second toggle closes the popup. Closing runs the close handler, which clears the colour
    // target and the row's highlight.
    if (rich.paper->visible) {
        rich.paper->close();
        return;
    }
    refreshPaper();
    rich.paper->visible = true;
    rich.paperRow->current = true;
    rich.panel->placePopups();
    if (controller_) {
        controller_->interfaceState().paperColourTarget = true;
        controller_->requestRedraw();
    }
}

void GUILayersPanelController::refreshPaper()
{
    if (!rich.paper) return;
    if (controller_ && controller_->canvas()) {
        GfxSketchAttributes a;
        a.flags = GFX_SKETCH_PAPER_TEXTURE_STRENGTH | GFX_SKETCH_PAPER_COLOUR;
        gfxGetSketchAttributes(controller_->canvas(), &a);
        const int32_t selected = controller_->papers().selected();
        if (selected != rich.paper->chosen()) rich.paper->choose(selected);
        // The stored strength runs from 0 to 1 and is shown as a rounded percent, so 0.5 gives 50.
        rich.paper->setStrength(static_cast<int32_t>(a.paperTextureStrength * 100.0f + 0.5f), false);
        rich.paper->showColour(GUIColor4{a.paperColour[0], a.paperColour[1], a.paperColour[2], 255});
        const auto& cells = rich.paper->cells;
        // The paper row shows the selected paper's thumbnail only for an index above 0 that lies
        // within the cells. Index 0 shows no preview.
        rich.paperRow->preview = selected > 0 && selected < static_cast<int32_t>(cells.size())
                                     ? cells[static_cast<size_t>(selected)]->thumbnail
                                     : nullptr;
    }
}

void GUILayersPanelController::showPickedPaperColour(const uint8_t rgb[3])
{
    if (rich.paper) rich.paper->showColour(GUIColor4{rgb[0], rgb[1], rgb[2], 255});
}

// ---------------------------------------------------------------------------------------
// [SECTION] Previews, events and defaults
// ---------------------------------------------------------------------------------------

void GUILayersPanelController::updatePreviews()
{
    // Relies on prepareFrame to have checked the controller and the canvas. viewport[2] and
    // viewport[3] are the view's width and height, which the renderer uses to letterbox.
    GfxSketch* canvas = controller_->canvas();
    float viewport[4] = {0, 0, 0, 0};
    gfxGetViewport(canvas, viewport);
    const int32_t scale = guiScale();
    for (const auto& row : rich.layerRows) {
        GfxLayerAttributes a;
        a.flags = GFX_LAYER_TEXTURE;
        gfxGetLayerAttributes(canvas, row->index, &a);
        row->preview = previews_->render(a.texture, viewport[2], viewport[3], PREVIEW_WIDTH * scale, PREVIEW_HEIGHT * scale);
    }
    gfxClearLastError(controller_->engine());
    previewsStale_ = false;
}

void GUILayersPanelController::prepareFrame()
{
    // Only the rich variant's layers page shows them: hidden, they wait.
    if (!previewsStale_ || !controller_ || !controller_->canvas() || !previews_ || !rich.panel) return;
    if (!rich.panel->visible || pinsPage_) return;
    updatePreviews();
}

void GUILayersPanelController::onDocumentEvent(int32_t kind)
{
    if (kind == GUI_EVENT_NAVIGATION) {
        // The view moved (the previews show the window's view) or the tool changed.
        previewsStale_ = true;
        if (controller_) setLayerToolButton(controller_->tools().tool());
        return;
    }
    if (kind != GUI_EVENT_LAYERS && kind != GUI_EVENT_ALL) return;
    previewsStale_ = true;
    refreshLayers();
    refreshPins();
    if (kind == GUI_EVENT_ALL) refreshPaper();
    if (controller_) setLayerToolButton(controller_->tools().tool());
}

void GUILayersPanelController::restoreDefaults(int32_t kind, bool afterRestore)
{
    // The paper: no paper on white (restoring everything has done that already).
    if (kind == DEFAULTS_PAPER && !afterRestore && controller_) controller_->papers().applyDefault();
    if ((kind == DEFAULTS_PAPER || kind == DEFAULTS_ALL) && afterRestore) refreshPaper();
    // Layout defaults, after the restore, close the popup, show the mini strip on the layers page,
    // and hide the pin map.
    if (!afterRestore || (kind != DEFAULTS_LAYOUT && kind != DEFAULTS_ALL)) return;
    if (rich.paper && rich.paper->visible) rich.paper->close();
    setMode(GUI_DOCK_MINI);
    showPage(false);
    if (controller_) controller_->pins().list().mapShown = false;
    refreshPins();
}

void GUILayersPanelController::toggleVisible()
{
    if (panel) panel->setVisible(!panel->isVisible());
}

bool GUILayersPanelController::isVisible() const { return panel && panel->isVisible(); }

// Returns -1 before build or after release, when there is no dock.
int32_t GUILayersPanelController::mode() const { return panel ? dock()->mode() : -1; }

void GUILayersPanelController::setMode(int32_t newMode)
{
    if (panel) dock()->setMode(newMode);
}
