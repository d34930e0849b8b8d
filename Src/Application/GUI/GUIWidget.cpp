/*
 * Implements the widget toolkit: flat GL fills, the base widget's sizing and hit test, containers
 * that measure and place children along one axis, and the leaf and button widgets. Sizes passed in
 * are logical and multiplied by guiScale(). Padding is never stored; it is derived from totalWidth
 * and totalHeight, so each resize reads it first and rebuilds the totals afterwards. A layout runs
 * measure before setPosition, because placement reads the sizes measure leaves. Picking walks
 * containers in priority order until a leaf claims the point, and buttons run copies of their
 * handler lists.
 */
#include "GUI/GUIWidget.h"

#include "GUI/GUIFontManager.h"

#include <GL/glew.h>

#include <algorithm>

// [SECTION] GUIWidget
// [SECTION] GUIContainer
// [SECTION] Leaf widgets
// [SECTION] Buttons

void guiFillRect(GUIPackedColor color, float x, float y, float width, float height)
{
    // Texturing is switched off only for the quad and restored afterwards, so a caller drawing
    // textures around this fill keeps its state.
    const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
    if (texturing) glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The packed colour holds red in the lowest byte, then green, blue and alpha; 0x80FF0000 gives
    // a half-transparent blue.
    glColor4ub(static_cast<GLubyte>(color & 0xFF), static_cast<GLubyte>((color >> 8) & 0xFF),
               static_cast<GLubyte>((color >> 16) & 0xFF), static_cast<GLubyte>((color >> 24) & 0xFF));
    glBegin(GL_QUADS);
    glVertex2f(x, y);
    glVertex2f(x + width, y);
    glVertex2f(x + width, y + height);
    glVertex2f(x, y + height);
    glEnd();
    glDisable(GL_BLEND);
    if (texturing) glEnable(GL_TEXTURE_2D);
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUIWidget
// ---------------------------------------------------------------------------------------

void GUIWidget::draw()
{
    if (!visible) return;
    // A widget with neither a colour nor an image draws nothing.
    if (background != 0 || image) drawBackgroundAndImage();
}

void GUIWidget::drawBackgroundAndImage()
{
    glPushMatrix();
    // Inside the push and pop pair drawing is relative to the widget, so the fill and the image
    // both start at (0, 0).
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
    if (background != 0) guiFillRect(background, 0, 0, static_cast<float>(width), static_cast<float>(height));
    if (image) {
        drawTextureRect(*image, 0, 0, static_cast<float>(image->width), static_cast<float>(image->height));
    }
    glPopMatrix();
}

void GUIWidget::pick(GUIPickRecord& record)
{
    if (pickable && hitTest(record.x, record.y)) {
        // Clearing searching makes the containers above stop offering the point, so the first
        // pickable hit wins.
        record.target = shared_from_this();
        record.searching = false;
    }
}

bool GUIWidget::mouseDown(bool, int32_t, int32_t) { return false; }
bool GUIWidget::mouseUp(int32_t, int32_t) { return false; }
bool GUIWidget::mouseDrag(int32_t, int32_t) { return false; }
bool GUIWidget::mouseMove(int32_t, int32_t) { return false; }
bool GUIWidget::releaseOutside(int32_t, int32_t) { return false; }
bool GUIWidget::resetOnLeave() { return true; }
void GUIWidget::measure() {}

void GUIWidget::setPosition(int32_t px, int32_t py)
{
    x = px;
    y = py;
}

void GUIWidget::setState(GUIState s) { state = s; }

void GUIWidget::recomputeTotal(int32_t paddingX, int32_t paddingY)
{
    // Padding is logical and scaled here: width 100, padding 4 and scale 2 give totalWidth 116.
    const int32_t scale = guiScale();
    totalWidth = width + 2 * paddingX * scale;
    totalHeight = height + 2 * paddingY * scale;
}

void GUIWidget::setSize(int32_t w, int32_t h)
{
    int32_t paddingX = 0;
    int32_t paddingY = 0;
    // Padding is read before width changes because getPadding derives it from the old width; a
    // widget never padded keeps both totals at 0.
    const bool padded = totalWidth != 0 || totalHeight != 0;
    getPadding(&paddingX, &paddingY);
    const int32_t scale = guiScale();
    width = w * scale;
    height = h * scale;
    if (padded) recomputeTotal(paddingX, paddingY);
    // sizeFixed stops measure from overwriting this size; sizeGiven also stops remeasure.
    sizeFixed = true;
    sizeGiven = true;
}

void GUIWidget::setPadding(int32_t paddingX, int32_t paddingY) { recomputeTotal(paddingX, paddingY); }

void GUIWidget::getPadding(int32_t* paddingX, int32_t* paddingY) const
{
    // Gives the logical padding per side: totalWidth 116, width 100 and scale 2 give (116 - 100) /
    // 4 = 4.
    const int32_t scale = guiScale();
    *paddingX = totalWidth == 0 ? 0 : (totalWidth - width) / (2 * scale);
    *paddingY = totalHeight == 0 ? 0 : (totalHeight - height) / (2 * scale);
}

void GUIWidget::setMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const int32_t scale = guiScale();
    marginLeft = left * scale;
    marginTop = top * scale;
    marginRight = right * scale;
    marginBottom = bottom * scale;
}

void GUIWidget::setWidthFromImage(int32_t w)
{
    int32_t paddingX = 0;
    int32_t paddingY = 0;
    const bool padded = totalWidth != 0 || totalHeight != 0;
    getPadding(&paddingX, &paddingY);
    width = w * guiScale();
    // The height is the current image's, in device pixels and unscaled; with no image it is 0.
    height = image ? image->height : 0;
    if (padded) recomputeTotal(paddingX, paddingY);
    sizeFixed = true;
    sizeGiven = true;
}

bool GUIWidget::setImage(const std::string& name, int32_t offsetX)
{
    GUITextureRef texture;
    if (!loadImage(name, &texture)) {
        image.reset();
        return false;
    }
    texture->offsetX = offsetX * guiScale();
    image = std::move(texture);
    return true;
}

bool GUIWidget::hitTest(int32_t px, int32_t py) const
{
    if (!visible) return false;
    // The hit rectangle grows by half the extra padding on each side; a total below the content
    // size adds nothing.
    const int32_t padX = totalWidth != 0 && totalWidth > width ? (totalWidth - width) / 2 : 0;
    const int32_t padY = totalHeight != 0 && totalHeight > height ? (totalHeight - height) / 2 : 0;
    int32_t left = x - padX;
    int32_t right = x + width + padX;
    int32_t bottom = y - padY;
    int32_t top = y + height + padY;
    // An image drawn off the widget's corner counts as part of it.
    if (image && image->offsetX != 0 && image->offsetY != 0) {
        if (image->offsetX < 0) left += image->offsetX;
        if (image->width + left > x + width) right = image->width + left;
        if (image->offsetY < 0) bottom += image->offsetY;
        if (image->height + bottom > y + height) top = image->height + bottom;
    }
    return px >= left && px <= right && py >= bottom && py <= top;
}

// ---------------------------------------------------------------------------------------
// [SECTION] GUIContainer
// ---------------------------------------------------------------------------------------

void GUIContainer::draw()
{
    if (!visible) return;
    GUIWidget::draw();
    // Children draw after the container's own background, in list order, so later children paint
    // over earlier ones.
    for (const GUIWidgetRef& child : children) child->draw();
}

void GUIContainer::pick(GUIPickRecord& record)
{
    // A point outside the container's own rectangle is never offered to its children.
    if (!visible || !hitTest(record.x, record.y)) return;
    // Lower priorities first; equal ones in list order.
    std::vector<GUIWidget*> order;
    order.reserve(children.size());
    for (const GUIWidgetRef& child : children) order.push_back(child.get());
    // stable_sort keeps list order among equal priorities; sorting raw pointers leaves children
    // itself unchanged.
    std::stable_sort(order.begin(), order.end(),
                     [](const GUIWidget* a, const GUIWidget* b) { return a->pickPriority < b->pickPriority; });
    for (GUIWidget* child : order) {
        // Stops once a child, or a widget nested in it, has claimed the point.
        if (!record.searching) break;
        child->pick(record);
    }
}

void GUIContainer::measure()
{
    if (sizeFixed) return;
    // Children are measured first because this size is built from theirs; children already fixed
    // keep their size.
    for (const GUIWidgetRef& child : children)
        if (child->visible && !child->sizeFixed) child->measure();
    int32_t along = 0;
    int32_t across = 0;
    for (const GUIWidgetRef& child : children) {
        if (!child->visible) continue;
        if (orientation == GUI_COLUMN) {
            // A column is as wide as its widest child and as high as all of them: children 40 and
            // 60 wide, 20 and 30 high give 60 by 50, margins included.
            across = std::max(across, child->stackedWidth());
            along += child->stackedHeight();
        } else {
            along += child->stackedWidth();
            across = std::max(across, child->stackedHeight());
        }
    }
    int32_t paddingX = 0;
    int32_t paddingY = 0;
    const bool padded = totalWidth != 0 || totalHeight != 0;
    getPadding(&paddingX, &paddingY);
    width = orientation == GUI_COLUMN ? across : along;
    height = orientation == GUI_COLUMN ? along : across;
    sizeFixed = true;
    // The padding read above is reapplied around the new content size.
    if (padded) recomputeTotal(paddingX, paddingY);
}

void GUIContainer::remeasure()
{
    // A container sized by setSize keeps its size, and so do the containers nested in it.
    if (sizeGiven) return;
    for (const GUIWidgetRef& child : children)
        if (auto* nested = dynamic_cast<GUIContainer*>(child.get())) nested->remeasure();
    sizeFixed = false;
    measure();
}

void GUIContainer::setPosition(int32_t px, int32_t py)
{
    x = px;
    y = py;
    int32_t cursorX = px;
    int32_t cursorY = py;
    for (const GUIWidgetRef& child : children) {
        if (!child->visible) continue;
        // Each child sits at the cursor plus its left and bottom margins, and the cursor then
        // moves by its full stacked size, so a column grows upwards from y.
        child->setPosition(cursorX + child->marginLeft, cursorY + child->marginBottom);
        if (orientation == GUI_COLUMN) cursorY += child->stackedHeight();
        else cursorX += child->stackedWidth();
    }
}

// ---------------------------------------------------------------------------------------
// [SECTION] Leaf widgets
// ---------------------------------------------------------------------------------------

void GUIImage::draw()
{
    if (!visible) return;
    // Without stretch, or with no image, it draws like any widget, at the image's own size.
    if (!stretch || !image) {
        GUIWidget::draw();
        return;
    }
    if (background != 0) guiFillRect(background, static_cast<float>(x), static_cast<float>(y),
                                      static_cast<float>(width), static_cast<float>(height));
    if (width > 0 && height > 0)
        drawTextureRect(*image, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                        static_cast<float>(height));
}

void GUIColorBox::draw()
{
    if (!visible || (background == 0 && !image)) return;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    // Setting the alpha byte forces the fill opaque whatever alpha the background holds.
    guiFillRect(background | 0xFF000000u, fx, fy, fw, fh);
    if (framed) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LINE_SMOOTH);
        glLineWidth(2.0f);
        glColor3f(0.7f, 0.7f, 0.7f);
        glBegin(GL_LINE_LOOP);
        glVertex2f(fx, fy);
        glVertex2f(fx + fw, fy);
        glVertex2f(fx + fw, fy + fh);
        glVertex2f(fx, fy + fh);
        glEnd();
        glLineWidth(1.0f);
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_BLEND);
    }
    if (image) drawTextureRect(*image, fx, fy, fw, fh, framed);
}

bool GUIThreeSlice::load(const std::string& start, const std::string& middle, const std::string& end)
{
    const bool a = loadImage(start, &startCap);
    const bool b = loadImage(middle, &centre);
    const bool c = loadImage(end, &endCap);
    // All three loads run even when one fails, and a single failure leaves ready false, so draw
    // shows none of the slices.
    ready = a && b && c;
    return ready;
}

void GUIThreeSlice::draw()
{
    if (!visible) return;
    GUIWidget::draw();
    if (!ready) return;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    if (!vertical) {
        // The centre stretches across what the caps leave: width 100 with caps 10 and 12 gives a
        // centre of 78 and the end cap at x + 88; a box narrower than both caps gives 0.
        const int32_t middle = std::max(0, width - startCap->width - endCap->width);
        drawTextureRect(*startCap, fx, fy, static_cast<float>(startCap->width), static_cast<float>(startCap->height));
        drawTextureRect(*centre, fx + static_cast<float>(startCap->width), fy, static_cast<float>(middle),
                        static_cast<float>(centre->height));
        drawTextureRect(*endCap, fx + static_cast<float>(startCap->width + middle), fy,
                        static_cast<float>(endCap->width), static_cast<float>(endCap->height));
    } else {
        const int32_t middle = std::max(0, height - startCap->height - endCap->height);
        drawTextureRect(*startCap, fx, fy, static_cast<float>(startCap->width), static_cast<float>(startCap->height));
        drawTextureRect(*centre, fx, fy + static_cast<float>(startCap->height), static_cast<float>(centre->width),
                        static_cast<float>(middle));
        drawTextureRect(*endCap, fx, fy + static_cast<float>(startCap->height + middle),
                        static_cast<float>(endCap->width), static_cast<float>(endCap->height));
    }
}

GUIDivider::GUIDivider(bool thin)
{
    if (thin)
        load("/Widget/divider_left_edge_thin.png", "/Widget/divider_centre_thin.png",
             "/Widget/divider_right_edge_thin.png");
    else
        load("/Widget/divider_left_edge.png", "/Widget/divider_centre.png", "/Widget/divider_right_edge.png");
}

GUISolidDivider::GUISolidDivider() { GUIWidget::setImage("/Widget/divider_solid.png"); }

GUITextLabel::GUITextLabel() { fontSize = 10 * guiScale(); }

void GUITextLabel::setTextOffset(int32_t offsetX, int32_t offsetY)
{
    textOffsetX = offsetX * guiScale();
    textOffsetY = offsetY * guiScale();
}

void GUITextLabel::draw()
{
    if (!visible) return;
    GUIWidget::draw();
    if (text.empty()) return;
    drawText(GUIResources::instance().fontManager, text.c_str(), x + textOffsetX, y + textOffsetY, fontSize,
             themeTextColor(), nullptr);
}

bool GUITextLabel::mouseUp(int32_t px, int32_t py)
{
    if (!hitTest(px, py)) return false;
    const double now = guiSeconds();
    // A release at 1.0 s stores 1.0; another at 1.2 s is within 0.3 s, a double click; the reset
    // to -1000 then makes a third at 1.35 s a single click again.
    if (now - lastClick > DOUBLE_CLICK_SECONDS) {
        lastClick = now;
        // Handlers run from a copy, so one that adds handlers does not disturb the loop.
        for (const auto& handler : std::vector(clickHandlers)) handler(0);
    } else {
        // A third release starts over.
        lastClick = -1000.0;
        for (const auto& handler : std::vector(doubleClickHandlers)) handler(0);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Buttons
// ---------------------------------------------------------------------------------------

GUIButton::GUIButton() : GUIContainer(GUI_COLUMN)
{
    content = std::make_shared<GUIImage>();
    content->pickable = false;  // a press anywhere on the button is the button's
    children.push_back(content);
}

void GUIButton::setStateImages(const std::string& normal, const std::string& pressed, const std::string& selected,
                               const std::string& hover)
{
    const std::string* names[4] = {&normal, &pressed, &selected, &hover};
    for (int32_t s = 0; s < 4; ++s) {
        if (names[s]->empty()) continue;
        GUITextureRef texture;
        loadImage(*names[s], &texture);
        stateImages[s] = texture;
        // The bit for state s is set for each non-empty name, whatever loadImage returned, and
        // hasStateImage reads it.
        stateImageFlags |= 1 << s;
        // The Normal image also becomes the current one, so it shows before any state change.
        if (s == GUI_STATE_NORMAL) image = texture;
    }
}

void GUIButton::drawNormalOver()
{
    GUITextureRef current = image;
    auto normal = stateImages.find(GUI_STATE_NORMAL);
    // The current image is swapped for the Normal one only for this draw and then restored, so the
    // image setState chose survives.
    image = normal != stateImages.end() ? normal->second : nullptr;
    GUIContainer::draw();
    image = std::move(current);
}

void GUIButton::draw()
{
    if (!visible) return;
    content->draw();
    // The pressed, selected or hover image goes under the Normal image drawn next.
    if (state != GUI_STATE_NORMAL) drawBackgroundAndImage();
    drawNormalOver();
}

bool GUIButton::mouseDown(bool, int32_t, int32_t)
{
    // A selected button stays selected on press, so the release below can turn it off.
    if (state != GUI_STATE_SELECTED) setState(GUI_STATE_PRESSED);
    return true;
}

void GUIButton::callClickHandlers()
{
    // A handler may add handlers or rebuild the panel holding this button.
    const auto handlers = clickHandlers;
    // The id is read before any handler runs, since a handler may rebuild the panel.
    const int32_t buttonId = id;
    for (const auto& handler : handlers) handler(buttonId);
}

bool GUIButton::mouseUp(int32_t, int32_t)
{
    // A click on a selected button returns it to Normal and still runs the handlers.
    if (state == GUI_STATE_SELECTED) {
        setState(GUI_STATE_NORMAL);
        callClickHandlers();
    } else if (state == GUI_STATE_PRESSED) {
        // Without a Selected image a click leaves the button Normal.
        setState(hasStateImage(GUI_STATE_SELECTED) ? GUI_STATE_SELECTED : GUI_STATE_NORMAL);
        callClickHandlers();
    }
    return true;
}

// A press that ends elsewhere clicks nothing, and the button must not stay pressed:
// it would never take the hover state again.
bool GUIButton::releaseOutside(int32_t, int32_t)
{
    if (state == GUI_STATE_PRESSED) setState(GUI_STATE_NORMAL);
    return false;
}

void GUIButton::setPosition(int32_t px, int32_t py)
{
    x = px;
    y = py;
    // The content is centred: a 100-wide button with 60-wide content puts it at x + 20.
    content->setPosition(px + (width - content->width) / 2, py + (height - content->height) / 2);
}

void GUIButton::setState(GUIState s)
{
    state = s;
    auto found = stateImages.find(s);
    // A state with no image keeps whatever image was current.
    if (found != stateImages.end()) image = found->second;
}

GUITextButton::GUITextButton(const std::string& text)
{
    label = std::make_shared<GUITextLabel>();
    label->setText(text);
    label->pickable = false;
    content = label;
    // The label replaces the image the base constructor put first, so it is both the content and
    // the only child.
    children[0] = label;
}

void GUIToggleButton::setToggleImages(const std::string& unchecked, const std::string& checkedName,
                                      const std::string& hoverUnchecked, const std::string& hoverChecked)
{
    const std::string* names[4] = {&unchecked, &checkedName, &hoverUnchecked, &hoverChecked};
    for (int32_t key = 0; key < 4; ++key) {
        if (names[key]->empty()) continue;
        GUITextureRef texture;
        loadImage(*names[key], &texture);
        stateImages[key] = texture;
    }
    // The image for the current checked value shows at once.
    showImage(checked ? GUI_TOGGLE_CHECKED : GUI_TOGGLE_UNCHECKED);
}

void GUIToggleButton::draw()
{
    if (!visible) return;
    drawBackgroundAndImage();
    content->draw();
}

void GUIToggleButton::showImage(int32_t key)
{
    auto found = stateImages.find(key);
    if (found != stateImages.end()) image = found->second;
}

void GUIToggleButton::setChecked(bool flag)
{
    checked = flag;
    showImage(checked ? GUI_TOGGLE_CHECKED : GUI_TOGGLE_UNCHECKED);
}

bool GUIToggleButton::mouseDown(bool, int32_t, int32_t)
{
    // state is assigned directly, so a press changes no image.
    state = GUI_STATE_PRESSED;
    return true;
}

bool GUIToggleButton::mouseUp(int32_t, int32_t)
{
    // A release without a press on this button only claims the event.
    if (state != GUI_STATE_PRESSED) return true;
    state = GUI_STATE_NORMAL;
    setChecked(!checked);
    callClickHandlers();
    return true;
}

void GUIToggleButton::setState(GUIState s)
{
    state = s;
    // Pressed and Selected leave the image unchanged.
    if (s == GUI_STATE_HOVER) showImage(checked ? GUI_TOGGLE_HOVER_CHECKED : GUI_TOGGLE_HOVER_UNCHECKED);
    else if (s == GUI_STATE_NORMAL) showImage(checked ? GUI_TOGGLE_CHECKED : GUI_TOGGLE_UNCHECKED);
}

void GUIChoiceButton::setState(GUIState s)
{
    // A disabled choice ignores every state change.
    if (!enabled) return;
    GUIButton::setState(s);
}

bool GUIChoiceButton::mouseDown(bool, int32_t, int32_t)
{
    if (!enabled) return false;
    if (state != GUI_STATE_SELECTED) setState(GUI_STATE_PRESSED);
    return true;
}

bool GUIChoiceButton::mouseUp(int32_t, int32_t)
{
    if (!enabled) return false;
    // A release on an already selected choice keeps it Selected and runs the handlers again, from
    // a copy.
    if (state == GUI_STATE_PRESSED || state == GUI_STATE_SELECTED) {
        setState(GUI_STATE_SELECTED);
        const auto list = handlers;
        for (const auto& handler : list) handler(payloadA, payloadB);
    }
    return true;
}

void GUIChoiceButton::draw()
{
    if (!visible) return;
    // Unlike GUIButton, the Normal image is drawn first and the state image over it.
    drawNormalOver();
    if (state != GUI_STATE_NORMAL) {
        auto found = stateImages.find(state);
        GUITextureRef current = image;
        image = found != stateImages.end() ? found->second : nullptr;
        drawBackgroundAndImage();
        image = std::move(current);
    }
    // The overlay covers the whole content rectangle and shows only while enabled.
    if (enabled && overlay)
        drawTextureRect(*overlay, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                        static_cast<float>(height));
}
