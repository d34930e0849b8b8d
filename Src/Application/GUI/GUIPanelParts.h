// Small builders the panels share: labels, icon and text buttons, number boxes,
// spacers and rows. Sizes are logical, as everywhere in the toolkit.
#pragma once

#include "GUI/GUITextBox.h"
#include "GUI/GUIWidget.h"

#include <memory>
#include <string>

// A line of text `width` × `height`, its baseline `offsetY` above the bottom.
std::shared_ptr<GUITextLabel> panelLabel(const std::string& text, int32_t width, int32_t height = 14,
                                         int32_t offsetX = 0, int32_t offsetY = 3);
// A button showing `icon`, with the tool button's pressed and hover backgrounds (and
// its selected one when `selectable`).
GUIButtonRef iconButton(int32_t id, const std::string& icon, int32_t width, int32_t height, bool selectable = false);
// A button with a text label on the attribute-button images.
std::shared_ptr<GUITextButton> textButton(int32_t id, const std::string& text, int32_t width, int32_t height);
// A digits-only (or hexadecimal) box.
std::shared_ptr<GUITextBox> numberBox(int32_t id, int32_t width, int32_t height, bool hexadecimal = false);
// Empty space.
GUIWidgetRef spacer(int32_t width, int32_t height);
// A row of `children` (left to right), each followed by `gap` logical pixels.
std::shared_ptr<GUIContainer> panelRow(std::initializer_list<GUIWidgetRef> children, int32_t gap = 0);
// A column of `children` listed top to bottom (containers stack from the bottom).
std::shared_ptr<GUIContainer> panelColumn(std::initializer_list<GUIWidgetRef> topToBottom, int32_t gap = 0);
