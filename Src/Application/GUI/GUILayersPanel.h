// The layers and pins panel: a dock (id 11) whose mini variant is a strip of two icons
// and whose rich variant, GUILayerRichPanel, has a layers page (rows with a preview,
// visibility and a drag handle, the paper row, the layer tools and the opacity slider)
// and a pins page (GUIPinItemList of GUIPinItem rows, the pin tools). Every change is
// carried out by the document controller; the panel asks, then shows the document.
//
// Rows of both lists are dragged to reorder them: a drag starts once the pointer is 10
// pixels from the press on either axis, a marker shows where the row will land, and the
// release moves the layer or the pin.
#pragma once

#include "GUI/GUILayerPreviews.h"
#include "GUI/GUIPaperPanel.h"
#include "GUI/GUIPanel.h"
#include "GUI/GUISlider.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DocumentController;

// Button ids of the layers dock.
inline constexpr int32_t LAYERS_PREVIOUS_ROW = 5000;
inline constexpr int32_t LAYERS_NEXT_ROW = 5001;
inline constexpr int32_t LAYERS_ADD = 5002;
inline constexpr int32_t LAYERS_SCALE_TOOL = 5003;
inline constexpr int32_t LAYERS_PAN_TOOL = 5004;
inline constexpr int32_t LAYERS_ROTATE_TOOL = 5005;
inline constexpr int32_t LAYERS_MERGE_DOWN = 5006;
inline constexpr int32_t LAYERS_CLEAR = 5007;
inline constexpr int32_t LAYERS_DELETE = 5008;
inline constexpr int32_t LAYERS_OPACITY_SLIDER = 5013;
inline constexpr int32_t LAYERS_TAB_BAR = 5014;
inline constexpr int32_t PINS_ADD = 5017;
inline constexpr int32_t PINS_DELETE = 5018;
inline constexpr int32_t PINS_FIRST = 5019;
inline constexpr int32_t PINS_PREVIOUS = 5020;
inline constexpr int32_t PINS_NEXT = 5021;
inline constexpr int32_t PINS_LAST = 5022;
inline constexpr int32_t LAYERS_MINI_LAYERS = 5023;
inline constexpr int32_t LAYERS_MINI_PINS = 5024;
inline constexpr int32_t PINS_SHOW_MAP = 5025;

inline constexpr int32_t ROW_DRAG_THRESHOLD = 10;
inline constexpr size_t RENAME_TEXT_LIMIT = 128;
inline constexpr const char* LAYER_NAME_TITLE = "Enter Layer Name";
inline constexpr const char* PIN_NAME_TITLE = "Enter Pin Name";
inline constexpr int32_t PAPER_ROW_INDEX = -1;

class GUIRowList;

// [SECTION] Rows
// One row of a reorderable list. Its pickable children (the visibility toggle) take
// their own presses; anywhere else the press is the row's, and the list runs it.
class GUIListRow : public GUIContainer {
public:
    GUIListRow(GUIRowList* list, int32_t itemIndex);
    void draw() override;
    void pick(GUIPickRecord& record) override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseDrag(int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool releaseOutside(int32_t x, int32_t y) override;
    bool resetOnLeave() override { return true; }

    GUIRowList* list;
    int32_t index;  // the layer's position or the pin's index; PAPER_ROW_INDEX for the paper
    bool current = false;
    // A row outside any list (the paper row): its click.
    std::function<void()> clickedAlone;
    GUITextureRef highlight;
    std::shared_ptr<GUITextLabel> name;
};
using GUIListRowRef = std::shared_ptr<GUIListRow>;

// A layer's row: preview, visibility, name and drag handle.
class GUILayerRow : public GUIListRow {
public:
    GUILayerRow(GUIRowList* list, int32_t position);
    void draw() override;
    std::shared_ptr<GUIImage> previewBox;
    std::shared_ptr<GUIToggleButton> visibility;
    std::shared_ptr<GUIImage> dragHandle;
    GUITextureRef preview;
    bool premultiplied = true;  // a layer's preview; the paper row's thumbnail is not
};

// GUIPinItem: a pin's row — its icon (highlighted for the current pin), name and separator.
class GUIPinItem : public GUIListRow {
public:
    GUIPinItem(GUIRowList* list, int32_t pinIndex);
    void draw() override;
    std::shared_ptr<GUIImage> icon;
    std::shared_ptr<GUIImage> separatorLine;
    GUITextureRef normalIcon;
    GUITextureRef highlightedIcon;
    void setCurrent(bool flag);
};

// [SECTION] GUIRowList
// The rows in a scroll list, first row on top, with the press, drag and release rules.
class GUIRowList : public GUIScrollList {
public:
    GUIRowList();
    void draw() override;

    // Row events.
    void rowPressed(GUIListRow& row, bool doubleClick, int32_t x, int32_t y);
    void rowDragged(int32_t x, int32_t y);
    void rowReleased(int32_t x, int32_t y);
    // The row under a point (by height, anywhere across the list), or null.
    GUIListRow* rowAt(int32_t y) const;
    bool draggingRow() const { return dragging; }

    // What the panel does with them.
    std::function<void(GUIListRow& row)> pressed;              // every press on a row
    std::function<bool(const GUIListRow& row)> canDrag;        // may this row start a drag?
    std::function<void(GUIListRow& row, bool doubleClick)> clicked;  // released without a drag
    std::function<void(int32_t from, int32_t to)> moved;       // dropped on another row

    GUIListRow* pressedRow = nullptr;
    int32_t pressX = 0;
    int32_t pressY = 0;
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    bool pressedTwice = false;
    bool dragging = false;
    bool markerShown = false;
    int32_t markerY = 0;
    GUITextureRef marker;

private:
    void placeMarker();
};

// [SECTION] GUILayersPanelController
class GUILayersPanelController : public GUIPanelController {
public:
    static GUILayersPanelController& instance();

    GUIPanelDockRef build(DocumentController* controller);
    void release();
    GUIPanelDock* dock() const { return static_cast<GUIPanelDock*>(panel.get()); }

    // The rows again from the document (rebuilt when layers came, went, moved or were
    // renamed; otherwise the current row and the visibility follow), and the slider.
    void refreshLayers();
    void refreshPins();
    // Previews are drawn again at the next frame.
    void invalidatePreviews() { previewsStale_ = true; }
    void prepareFrame() override;
    void onDocumentEvent(int32_t kind) override;
    void restoreDefaults(int32_t kind, bool afterRestore) override;

    void toggleVisible();
    bool isVisible() const;
    int32_t mode() const;
    void setMode(int32_t mode);
    // The rich variant on its layers (false) or pins (true) page.
    void showPage(bool pins);
    bool pinsPage() const { return pinsPage_; }
    // Which of the layer scale, pan and rotate tools is on (any other tool: none).
    void setLayerToolButton(int32_t tool);

    // What the buttons and rows ask of the document.
    void selectLayer(int32_t position);
    void setLayerVisibility(int32_t position, bool visible);
    void moveLayer(int32_t from, int32_t to);
    void renameCurrentLayer();
    void renamePin(int32_t index);
    void selectPin(int32_t index);
    void movePin(int32_t from, int32_t to);
    void previousRow();
    void nextRow();
    void pressButton(int32_t buttonId);
    // The paper row: opens (or closes) the paper panel beside it. While it is open the
    // colour picker picks the paper's colour.
    void togglePaperPanel();
    // The paper panel from the document: the selected paper, its strength and colour.
    void refreshPaper();
    // A colour the picker took while the paper was its target.
    void showPickedPaperColour(const uint8_t rgb[3]);

    struct Rich {
        GUIPanelRef panel;
        std::shared_ptr<GUIToggleButton> tabs;
        std::shared_ptr<GUIContainer> layersPage;
        std::shared_ptr<GUIContainer> pinsPage;
        std::shared_ptr<GUIRowList> layerList;
        std::shared_ptr<GUILayerRow> paperRow;
        std::shared_ptr<GUIPaperPanel> paper;
        std::vector<std::shared_ptr<GUILayerRow>> layerRows;
        std::shared_ptr<GUISlider> opacity;
        std::shared_ptr<GUITextLabel> opacityValue;
        std::shared_ptr<GUIRowList> pinList;  // GUIPinItemList
        std::vector<std::shared_ptr<GUIPinItem>> pinRows;
        std::map<int32_t, GUIButtonRef> buttons;
    };
    GUIPanelRef mini;
    Rich rich;

private:
    GUILayersPanelController();
    GUIPanelRef buildMini();
    void buildRich();
    void updatePreviews();

    DocumentController* controller_ = nullptr;
    bool pinsPage_ = false;
    bool previewsStale_ = true;
    bool updating_ = false;
    // What the rows were built from: a change rebuilds them.
    std::vector<std::string> shownLayers_;
    std::vector<std::string> shownPins_;
    std::shared_ptr<bool> listening_;  // the pin list's observer lives while this is true
    std::unique_ptr<GUILayerPreviewRenderer> previews_;
};
