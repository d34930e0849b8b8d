// GUITextBox: a one-line text field drawn by the interface, edited through a
// GUITextEntry fed by the window's keys while the box has the keyboard focus.
//
// Filters: digits only or hexadecimal digits only (a last character that does not
// fit is dropped), a numeric range for digits (clamped), a maximum length, and a
// minimum applied when editing ends. Selecting the box (a click) selects its whole
// text and takes the focus; a press elsewhere, Enter, Escape or Tab ends editing.
#pragma once

#include "GUI/GUIFontManager.h"
#include "GUI/GUITextEntry.h"
#include "GUI/GUIWidget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GUITextBox : public GUIWidget {
public:
    GUITextBox(bool frameless = false);
    ~GUITextBox() override;

    void draw() override;
    bool mouseDown(bool doubleClick, int32_t x, int32_t y) override;
    bool mouseUp(int32_t x, int32_t y) override;
    void setState(GUIState state) override;
    bool resetOnLeave() override { return !hasFocus(); }

    void setFontSize() { fontSize = 10 * guiScale(); }
    void setTextOffset(int32_t offsetX, int32_t offsetY);
    // Stores `value` through the filters; unless `silent`, a change calls the
    // text-changed handlers and asks for a redraw.
    void setText(const std::string& value, bool silent);
    void setRange(int32_t minimum, int32_t maximum);
    void setMaximumLength(int32_t length) { maximumLength = length; }
    void setMinimumOnExit(int32_t value) { minimumOnExit = value; }
    void setDigitsOnly(bool flag) { digitsOnly = flag; }
    void setHexOnly(bool flag) { hexOnly = flag; }
    void setFrameless(bool flag) { frameless = flag; }
    void setSuffix(const std::string& value) { suffix = value; }
    void addActivationHandler(std::function<void(int32_t)> handler) { activationHandlers.push_back(std::move(handler)); }
    void addTextChangedHandler(std::function<void(const std::string&)> handler)
    {
        textChangedHandlers.push_back(std::move(handler));
    }

    // ---- the keyboard focus ----
    bool hasFocus() const;
    void takeFocus();
    // Ends editing: the minimum on exit applies, the box goes back to Normal.
    void loseFocus();
    // The box with the keyboard focus, if any.
    static std::shared_ptr<GUITextBox> focused();
    // Hands a key to the focused box: true when a box has the focus (it takes every
    // key but the wheel, so typed text never reaches the key bindings).
    static bool focusedCharacterKey(int32_t key, int32_t windowModifiers);
    static bool focusedSpecialKey(int32_t key, int32_t windowModifiers);
    // Where a redraw is asked for after a change (the window layer's postRedisplay).
    static std::function<void()>& redrawRequest();

    GUITextEntry entry;
    std::vector<std::function<void(int32_t)>> activationHandlers;
    std::vector<std::function<void(const std::string&)>> textChangedHandlers;
    int32_t id = -1;
    int32_t fontSize = 12;
    std::string text;
    std::string suffix;
    int32_t textOffsetX = 0;
    int32_t textOffsetY = 0;
    int32_t rangeMinimum = 0;
    int32_t rangeMaximum = 0;
    int32_t maximumLength = -1;
    int32_t minimumOnExit = -1;
    bool frameless = false;
    bool digitsOnly = false;
    bool hexOnly = false;

private:
    void handleKeyResult(GUITextKeyResult result, const std::string& before);
    void drawFrame();
};
