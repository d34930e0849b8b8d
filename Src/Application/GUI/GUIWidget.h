// The widget toolkit of the self-drawn interface: the widget base with its virtual
// operations, containers that stack their children in a column or a row, and the
// leaf widgets (images, colour boxes, three-slices, dividers, text labels, buttons,
// toggle and choice buttons).
//
// Each widget reads the same way: hit test → behaviour (press, drag, release) →
// draw. Which widget is pressed or hovered is the panel's business (GUIPanel.h).
// Widgets are shared objects; a container owns its children.
#pragma once

#include "GUI/GUIResources.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum GUIState : int32_t {
    GUI_STATE_NORMAL = 0,
    GUI_STATE_PRESSED = 1,
    GUI_STATE_SELECTED = 2,
    GUI_STATE_HOVER = 3,
};

class GUIWidget;
using GUIWidgetRef = std::shared_ptr<GUIWidget>;

// A pick walks the widgets under a point; the first pickable one hit is the target.
struct GUIPickRecord {
    int32_t x = 0;
    int32_t y = 0;
    bool searching = true;
    GUIWidgetRef target;
};

// [SECTION] GUIWidget
class GUIWidget : public std::enable_shared_from_this<GUIWidget> {
public:
    GUIWidget() = default;
    GUIWidget(const GUIWidget&) = delete;
    GUIWidget& operator=(const GUIWidget&) = delete;
    virtual ~GUIWidget() = default;

    // The virtual operations, in slot order (the destructor is the first).
    virtual void draw();
    virtual void pick(GUIPickRecord& record);
    virtual bool mouseDown(bool doubleClick, int32_t x, int32_t y);
    virtual bool mouseUp(int32_t x, int32_t y);  // released over this widget, which was pressed
    virtual bool mouseDrag(int32_t x, int32_t y);
    virtual bool mouseMove(int32_t x, int32_t y);
    virtual bool releaseOutside(int32_t x, int32_t y);  // released anywhere else
    virtual bool resetOnLeave();  // back to Normal when hovering ends?
    virtual void measure();
    virtual void setPosition(int32_t x, int32_t y);
    virtual void setState(GUIState state);

    // Sizes in logical units, stored × the GUI scale.
    void setSize(int32_t width, int32_t height);
    void setPadding(int32_t paddingX, int32_t paddingY);
    void getPadding(int32_t* paddingX, int32_t* paddingY) const;
    void setMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Content width = `width` × scale, height = the current image's (device pixels).
    void setWidthFromImage(int32_t width);
    // Loads `name` into a new texture drawn `offsetX` (logical) to the right; on failure
    // the widget keeps no image. False when nothing loaded.
    bool setImage(const std::string& name, int32_t offsetX = 0);
    void setImage(GUITextureRef texture) { image = std::move(texture); }
    bool hitTest(int32_t px, int32_t py) const;
    // Lets a container measure this widget again (its content changed).
    void clearSize() { sizeFixed = false; }

    // The full width and height the parent's stacking reserves (margins included).
    int32_t stackedWidth() const { return marginLeft + width + marginRight; }
    int32_t stackedHeight() const { return marginBottom + height + marginTop; }

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;   // content size, device pixels
    int32_t height = 0;
    int32_t totalWidth = 0;   // content plus padding on both sides; 0 when never padded
    int32_t totalHeight = 0;
    int32_t marginLeft = 0;
    int32_t marginTop = 0;
    int32_t marginRight = 0;
    int32_t marginBottom = 0;
    GUITextureRef image;
    std::map<int32_t, GUITextureRef> stateImages;
    GUIState state = GUI_STATE_NORMAL;
    GUIPackedColor background = 0;
    int32_t pickPriority = 0;  // lower values are offered the pick first
    bool visible = true;
    bool sizeFixed = false;
    bool pickable = true;
    bool sizeGiven = false;  // set by setSize: measuring again keeps it

protected:
    // Background colour, then the current image, at the widget's position.
    void drawBackgroundAndImage();
    void recomputeTotal(int32_t paddingX, int32_t paddingY);
};

// [SECTION] GUIContainer
inline constexpr int32_t GUI_COLUMN = 0;  // children stacked upwards from the lower-left corner
inline constexpr int32_t GUI_ROW = 1;     // children left to right

class GUIContainer : public GUIWidget {
public:
    explicit GUIContainer(int32_t stacking = GUI_COLUMN) : orientation(stacking) {}

    void draw() override;
    void pick(GUIPickRecord& record) override;
    void measure() override;
    void setPosition(int32_t x, int32_t y) override;
    // Creates the container's widgets (panels override it).
    virtual void build() {}

    void addChild(GUIWidgetRef child) { children.push_back(std::move(child)); }
    // Measures again from scratch: this container and every nested one.
    void remeasure();

    bool container = true;
    std::vector<GUIWidgetRef> children;
    int32_t orientation = GUI_COLUMN;
};
using GUIContainerRef = std::shared_ptr<GUIContainer>;

// [SECTION] Leaf widgets

// Shows its image and/or background. A stretched image covers the content rectangle
// (slider tracks and fills) instead of its own size.
class GUIImage : public GUIWidget {
public:
    void draw() override;
    bool stretch = false;
};

class GUIColorBox : public GUIWidget {
public:
    void draw() override;
    bool framed = false;
};

// Start cap, stretchable centre and end cap, along x or (vertical) along y.
class GUIThreeSlice : public GUIWidget {
public:
    void draw() override;
    bool load(const std::string& start, const std::string& centre, const std::string& end);

    GUITextureRef startCap;
    GUITextureRef centre;
    GUITextureRef endCap;
    bool vertical = false;
    bool ready = false;
};

class GUIDivider : public GUIThreeSlice {
public:
    explicit GUIDivider(bool thin = false);
};

class GUISolidDivider : public GUIColorBox {
public:
    GUISolidDivider();
};

// A line of text. A release on it is a click; a second within 0.3 s a double click.
class GUITextLabel : public GUIWidget {
public:
    static constexpr double DOUBLE_CLICK_SECONDS = 0.3;

    GUITextLabel();
    void draw() override;
    bool mouseUp(int32_t x, int32_t y) override;
    void setText(const std::string& value) { text = value; }
    void setTextOffset(int32_t offsetX, int32_t offsetY);
    void addClickHandler(std::function<void(int32_t)> handler) { clickHandlers.push_back(std::move(handler)); }
    void addDoubleClickHandler(std::function<void(int32_t)> handler)
    {
        doubleClickHandlers.push_back(std::move(handler));
    }

    std::string text;
    int32_t textOffsetX = 0;
    int32_t textOffsetY = 0;
    int32_t fontSize = 10;
    std::vector<std::function<void(int32_t)>> clickHandlers;
    std::vector<std::function<void(int32_t)>> doubleClickHandlers;
    double lastClick = -1000.0;
};

// [SECTION] Buttons

// State images act as backgrounds under the Normal image. A press makes it Pressed;
// the release over it clicks, and leaves it Selected when it has a Selected image.
class GUIButton : public GUIContainer {
public:
    GUIButton();
    void draw() override;
    // A button is picked as a whole: its content is part of it.
    void pick(GUIPickRecord& record) override { GUIWidget::pick(record); }
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool releaseOutside(int32_t x, int32_t y) override;
    void setPosition(int32_t x, int32_t y) override;
    void setState(GUIState state) override;

    // Any of the four names may be empty. The Normal image becomes the current one.
    void setStateImages(const std::string& normal, const std::string& pressed, const std::string& selected,
                        const std::string& hover);
    void addClickHandler(std::function<void(int32_t)> handler) { clickHandlers.push_back(std::move(handler)); }
    bool hasStateImage(GUIState s) const { return (stateImageFlags & (1 << s)) != 0; }

    std::vector<std::function<void(int32_t)>> clickHandlers;
    int32_t id = -1;
    int32_t stateImageFlags = 0;
    GUIWidgetRef content;

protected:
    void callClickHandlers();
    void drawNormalOver();
};
using GUIButtonRef = std::shared_ptr<GUIButton>;

class GUITextButton : public GUIButton {
public:
    explicit GUITextButton(const std::string& text);
    std::shared_ptr<GUITextLabel> label;
};

// Keys of a toggle button's images.
inline constexpr int32_t GUI_TOGGLE_UNCHECKED = 0;
inline constexpr int32_t GUI_TOGGLE_CHECKED = 1;
inline constexpr int32_t GUI_TOGGLE_HOVER_UNCHECKED = 2;
inline constexpr int32_t GUI_TOGGLE_HOVER_CHECKED = 3;

class GUIToggleButton : public GUIButton {
public:
    // The image of its checked state (and hover), then its content.
    void draw() override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    void setState(GUIState state) override;
    void setToggleImages(const std::string& unchecked, const std::string& checked, const std::string& hoverUnchecked,
                         const std::string& hoverChecked);
    void setChecked(bool flag);

    bool checked = false;

private:
    void showImage(int32_t key);
};

// One of several: reacts only while enabled, keeps Selected, hands its two payload
// values to its handlers.
class GUIChoiceButton : public GUIButton {
public:
    void draw() override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    bool resetOnLeave() override { return state != GUI_STATE_SELECTED; }
    void setState(GUIState state) override;
    void addHandler(std::function<void(int32_t, int32_t)> handler) { handlers.push_back(std::move(handler)); }

    bool enabled = true;
    int32_t payloadA = 0;
    int32_t payloadB = 0;
    GUITextureRef overlay;
    std::vector<std::function<void(int32_t, int32_t)>> handlers;
};

// Fills `background` quad (0, 0)-(w, h) with a packed colour at the current matrix.
void guiFillRect(GUIPackedColor color, float x, float y, float width, float height);
