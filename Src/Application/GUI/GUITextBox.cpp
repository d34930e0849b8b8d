/*
 * Draws and edits a single-line text box, keeping the committed `text` apart from the `entry`
 * editing model that holds the caret and selection while the box has focus. setText passes every
 * new value through the digit, hex, range and length filters, then calls the text-changed
 * handlers. One static weak slot records the focused box, and the static key entry points send
 * window keys only to that box. A mouse release toggles the state between pressed, selected and
 * normal, and reaching selected takes focus. handleKeyResult commits each edit through setText, or
 * drops focus when the entry reports Finished.
 */
#include "GUI/GUITextBox.h"

#include "WindowKeys.h"
#include "WindowLayer.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Weak so a destroyed box cannot stay focused; lock() then gives null and no box receives keys.
std::weak_ptr<GUITextBox>& focusSlot()
{
    static std::weak_ptr<GUITextBox> slot;
    return slot;
}

constexpr GUIPackedColor SELECTION_COLOR = guiPackColor(32, 32, 192);

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Sixteen bytes hold any int32_t in "%d", for example "-2147483648" plus the terminator.
std::string formatInt(int32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return buffer;
}

}  // namespace

GUITextBox::GUITextBox(bool isFrameless) : frameless(isFrameless)
{
    // With no window layer, paste reads an empty string and copy does nothing.
    entry.readClipboard = [] { return windowLayer() ? windowLayer()->clipboardText() : std::string(); };
    entry.writeClipboard = [](const std::string& value) {
        if (windowLayer()) windowLayer()->setClipboardText(value);
    };
    if (!frameless) {
        const char* names[3] = {"/Widget/textbox_left_field.png", "/Widget/textbox_mid_field.png",
                                "/Widget/textbox_right_field.png"};
        // Keys 0, 1 and 2 are the left cap, stretched middle and right cap that drawFrame looks
        // up.
        for (int32_t key = 0; key < 3; ++key) loadImage(names[key], &stateImages[key]);
    }
}

GUITextBox::~GUITextBox() = default;

// One callback shared by every box; while it is empty, redraws are skipped.
std::function<void()>& GUITextBox::redrawRequest()
{
    static std::function<void()> request;
    return request;
}

void GUITextBox::setTextOffset(int32_t offsetX, int32_t offsetY)
{
    // Stored in device pixels, so draw adds them to x and y unscaled.
    textOffsetX = offsetX * guiScale();
    textOffsetY = offsetY * guiScale();
}

void GUITextBox::setRange(int32_t minimum, int32_t maximum)
{
    rangeMinimum = minimum;
    rangeMaximum = maximum;
}

void GUITextBox::setText(const std::string& value, bool silent)
{
    const std::string previous = text;
    std::string next = value;
    bool rewrite = false;
    if (!next.empty()) {
        const char last = next.back();
        // Only the last character is checked, which is the one typing appends: with digitsOnly,
        // "12a" becomes "12".
        if ((digitsOnly && !isDigit(last)) || (hexOnly && !isHexDigit(last))) {
            next.pop_back();
            rewrite = true;
        }
    }
    // Clamping runs only for a real range and non-empty text: with 1..100, "250" becomes "100" and
    // "0" becomes "1".
    if (digitsOnly && rangeMinimum < rangeMaximum && !next.empty()) {
        const long number = std::strtol(next.c_str(), nullptr, 10);
        if (number < rangeMinimum) {
            next = formatInt(rangeMinimum);
            rewrite = true;
        } else if (number > rangeMaximum) {
            next = formatInt(rangeMaximum);
            rewrite = true;
        }
    }
    // A negative maximumLength means no limit.
    if (maximumLength >= 0 && next.size() > static_cast<size_t>(maximumLength)) {
        next.resize(static_cast<size_t>(maximumLength));
        rewrite = true;
    }
    text = next;
    // The editing model follows: a filtered text puts the caret at its end.
    if (rewrite || entry.text() != text) entry.setText(text);
    if (!silent && text != previous) {
        // Iterates over a copy, so a handler may add or remove handlers without invalidating the
        // loop.
        const auto handlers = textChangedHandlers;
        for (const auto& handler : handlers) handler(text);
        if (redrawRequest()) redrawRequest()();
    }
}

// ---- focus ------------------------------------------------------------------------------

bool GUITextBox::hasFocus() const
{
    const std::shared_ptr<GUITextBox> current = focusSlot().lock();
    return current.get() == this;
}

std::shared_ptr<GUITextBox> GUITextBox::focused()
{
    std::shared_ptr<GUITextBox> box = focusSlot().lock();
    // A hidden box cannot be typed into.
    if (box && !box->visible) {
        box->loseFocus();
        return nullptr;
    }
    return box;
}

void GUITextBox::takeFocus()
{
    std::shared_ptr<GUITextBox> previous = focusSlot().lock();
    // Clicking the focused box again keeps its current selection.
    if (previous.get() == this) return;
    if (previous) previous->loseFocus();
    focusSlot() = std::static_pointer_cast<GUITextBox>(shared_from_this());
    // Reloads the entry from the committed text and selects it all, so the first key typed
    // replaces the whole value.
    entry.setText(text);
    entry.selectAll();
}

void GUITextBox::loseFocus()
{
    if (!hasFocus()) return;
    // The slot is cleared first, so the setText below and later draws see the box as unfocused.
    focusSlot().reset();
    state = GUI_STATE_NORMAL;
    // A negative minimumOnExit disables this. With 5, leaving "2" or an empty box (strtol gives 0)
    // writes "5" and notifies handlers.
    if (minimumOnExit >= 0 && std::strtol(text.c_str(), nullptr, 10) < minimumOnExit)
        setText(formatInt(minimumOnExit), false);
    if (redrawRequest()) redrawRequest()();
}

void GUITextBox::handleKeyResult(GUITextKeyResult result, const std::string& before)
{
    // Finished commits nothing new; text already holds every earlier Edited result.
    if (result == GUITextKeyResult::Finished) {
        loseFocus();
        return;
    }
    // setText may filter the value and write it back into the entry, so the entry always matches
    // text.
    if (result == GUITextKeyResult::Edited && entry.text() != before) setText(entry.text(), false);
    if (redrawRequest()) redrawRequest()();
}

bool GUITextBox::focusedCharacterKey(int32_t key, int32_t windowModifiers)
{
    std::shared_ptr<GUITextBox> box = focused();
    if (!box) return false;
    // Captured before the key so handleKeyResult can tell whether the entry actually changed.
    const std::string before = box->entry.text();
    box->handleKeyResult(box->entry.characterKey(key, windowModifiers), before);
    return true;
}

bool GUITextBox::focusedSpecialKey(int32_t key, int32_t windowModifiers)
{
    if (key == WINDOW_KEY_WHEEL) return false;  // the wheel still zooms the canvas
    std::shared_ptr<GUITextBox> box = focused();
    if (!box) return false;
    const std::string before = box->entry.text();
    box->handleKeyResult(box->entry.specialKey(key, windowModifiers), before);
    return true;
}

// ---- events -----------------------------------------------------------------------------

bool GUITextBox::mouseDown(bool, int32_t, int32_t)
{
    // A selected box stays selected here, so the release that follows turns it back to normal.
    if (state != GUI_STATE_SELECTED) state = GUI_STATE_PRESSED;
    return true;
}

bool GUITextBox::mouseUp(int32_t, int32_t)
{
    // Clicks alternate: the first selects and focuses the box, the second returns it to normal and
    // drops focus. Activation handlers run on every release.
    if (state == GUI_STATE_SELECTED) setState(GUI_STATE_NORMAL);
    else if (state == GUI_STATE_PRESSED) setState(GUI_STATE_SELECTED);
    const auto handlers = activationHandlers;
    for (const auto& handler : handlers) handler(id);
    return true;
}

void GUITextBox::setState(GUIState s)
{
    state = s;
    // State and focus move together: only the selected state holds focus.
    if (s == GUI_STATE_SELECTED) takeFocus();
    else if (s == GUI_STATE_NORMAL && hasFocus()) loseFocus();
}

// ---- drawing ----------------------------------------------------------------------------

void GUITextBox::drawFrame()
{
    auto left = stateImages.find(0);
    auto middle = stateImages.find(1);
    auto right = stateImages.find(2);
    // A frameless box, or one with a missing image, draws no frame.
    if (left == stateImages.end() || middle == stateImages.end() || right == stateImages.end() || !left->second ||
        !middle->second || !right->second)
        return;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    // The middle slice stretches across whatever width the caps leave, never less than zero.
    const int32_t middleWidth = std::max(0, width - left->second->width - right->second->width);
    drawTextureRect(*left->second, fx, fy, static_cast<float>(left->second->width),
                    static_cast<float>(left->second->height));
    drawTextureRect(*middle->second, fx + static_cast<float>(left->second->width), fy,
                    static_cast<float>(middleWidth), static_cast<float>(middle->second->height));
    drawTextureRect(*right->second, fx + static_cast<float>(left->second->width + middleWidth), fy,
                    static_cast<float>(right->second->width), static_cast<float>(right->second->height));
}

void GUITextBox::draw()
{
    if (!visible) return;
    if (!frameless) drawFrame();
    GUIFontManager* fonts = GUIResources::instance().fontManager;
    const GUIColor3 colour = themeTextColor();
    const int32_t textX = x + textOffsetX;
    const int32_t textY = y + textOffsetY;
    const GUIClipRect clip{x, y, width, height};
    if (!hasFocus()) {
        // The suffix is shown only while unfocused; editing shows the bare entry text.
        const std::string shown = suffix.empty() ? text : text + suffix;
        drawText(fonts, shown.c_str(), textX, textY, fontSize, colour, &clip);
        return;
    }
    const std::string& value = entry.text();
    const size_t start = entry.selectionStart();
    const size_t end = entry.selectionEnd();
    // Each edge's x is the measured width of the characters before it, with negative widths
    // treated as 0.
    const int32_t startX = textX + std::max(0, measureText(fonts, value.c_str(), start, fontSize));
    const int32_t endX = textX + std::max(0, measureText(fonts, value.c_str(), end, fontSize));
    const std::string before = value.substr(0, start);
    const std::string selected = value.substr(start, end - start);
    const std::string after = value.substr(end);
    drawText(fonts, before.c_str(), textX, textY, fontSize, colour, &clip);
    // Two pixels wider than the selection, so an empty one is a caret bar.
    guiFillRect(SELECTION_COLOR, static_cast<float>(startX - 1), static_cast<float>(textY - 1),
                static_cast<float>(endX - startX + 2), static_cast<float>(fontSize - 2));
    // Each channel is inverted against the blue highlight, so white (255,255,255) text becomes
    // black.
    const GUIColor3 inverse{static_cast<uint8_t>(colour.r ^ 0xFF), static_cast<uint8_t>(colour.g ^ 0xFF),
                            static_cast<uint8_t>(colour.b ^ 0xFF)};
    drawText(fonts, selected.c_str(), startX, textY, fontSize, inverse, &clip);
    drawText(fonts, after.c_str(), endX, textY, fontSize, colour, &clip);
}
