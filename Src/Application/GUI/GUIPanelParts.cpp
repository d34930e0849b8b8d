/*
 * Builds the small widgets the panels share: each builder creates one widget with make_shared,
 * sets its id, state images, text options and logical size, and returns it for the caller to
 * place. panelRow and panelColumn wrap a list of such widgets in a row or column container and can
 * add the same gap after each child.
 */
#include "GUI/GUIPanelParts.h"

#include <vector>

std::shared_ptr<GUITextLabel> panelLabel(const std::string& text, int32_t width, int32_t height, int32_t offsetX,
                                         int32_t offsetY)
{
    auto label = std::make_shared<GUITextLabel>();
    label->setText(text);
    label->setSize(width, height);
    label->setTextOffset(offsetX, offsetY);
    return label;
}

GUIButtonRef iconButton(int32_t id, const std::string& icon, int32_t width, int32_t height, bool selectable)
{
    auto button = std::make_shared<GUIButton>();
    button->id = id;
    // The pressed and hover backgrounds are always set; the selected background is left empty
    // unless `selectable`, so a plain icon button never shows a selected look.
    button->setStateImages(icon, "/Widget/tool_button_pressed.png", selectable ? "/Widget/tool_button_selected.png" : "",
                           "/Widget/tool_button_hover.png");
    button->setSize(width, height);
    return button;
}

std::shared_ptr<GUITextButton> textButton(int32_t id, const std::string& text, int32_t width, int32_t height)
{
    auto button = std::make_shared<GUITextButton>(text);
    button->id = id;
    button->setStateImages("/BrushPanel/button_attr_brush_bg.png", "/BrushPanel/button_attr_brush_selected.png", "",
                           "/BrushPanel/button_attr_brush_hover.png");
    button->setSize(width, height);
    // The label is 8 narrower and 6 lower than the button so its text stays inside the button's
    // background.
    button->label->setSize(width - 8, height - 6);
    button->label->setTextOffset(0, 2);
    return button;
}

std::shared_ptr<GUITextBox> numberBox(int32_t id, int32_t width, int32_t height, bool hexadecimal)
{
    auto box = std::make_shared<GUITextBox>();
    box->id = id;
    box->setSize(width, height);
    box->setFontSize();
    box->setTextOffset(4, 4);
    if (hexadecimal) box->setHexOnly(true);
    else box->setDigitsOnly(true);
    return box;
}

GUIWidgetRef spacer(int32_t width, int32_t height)
{
    auto space = std::make_shared<GUIWidget>();
    space->setSize(width, height);
    space->pickable = false;
    return space;
}

std::shared_ptr<GUIContainer> panelRow(std::initializer_list<GUIWidgetRef> children, int32_t gap)
{
    auto row = std::make_shared<GUIContainer>(GUI_ROW);
    for (const GUIWidgetRef& child : children) {
        // Only the right margin takes the gap; the other three stored margins are divided by
        // guiScale() so setMargins gets them back in logical units, like the gap, and does not
        // scale them twice.
        if (gap) child->setMargins(child->marginLeft / guiScale(), child->marginTop / guiScale(), gap,
                                   child->marginBottom / guiScale());
        row->addChild(child);
    }
    return row;
}

std::shared_ptr<GUIContainer> panelColumn(std::initializer_list<GUIWidgetRef> topToBottom, int32_t gap)
{
    auto column = std::make_shared<GUIContainer>(GUI_COLUMN);
    std::vector<GUIWidgetRef> order(topToBottom);
    // Children are added last first because a column stacks from the bottom, so the first listed
    // ends up on top; the gap goes into each child's top margin.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (gap) (*it)->setMargins((*it)->marginLeft / guiScale(), gap, (*it)->marginRight / guiScale(),
                                   (*it)->marginBottom / guiScale());
        column->addChild(*it);
    }
    return column;
}
