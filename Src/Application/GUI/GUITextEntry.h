// GUITextEntry: the editing model behind a text box — the text, the caret and the
// selection, fed by the window's key events. It knows nothing of widgets or GL, so
// every editing key can be tested on its own.
//
// Keys: printable characters replace the selection; Backspace and Delete; Left and
// Right (Shift extends the selection); Home and End; Ctrl+A selects everything;
// Ctrl+C, Ctrl+X and Ctrl+V go through the clipboard functions; Enter, Escape and Tab
// finish editing.
#pragma once

#include "Commands/KeyCombos.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum class GUITextKeyResult {
    Ignored,   // not an editing key: it goes nowhere else while the box has focus
    Moved,     // the caret or the selection moved
    Edited,    // the text changed
    Finished,  // Enter, Escape or Tab: editing ends
};

class GUITextEntry {
public:
    // Replaces the text; the caret goes to its end and nothing is selected.
    void setText(const std::string& value);
    const std::string& text() const { return text_; }
    void selectAll();
    size_t selectionStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
    size_t selectionEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
    size_t caret() const { return caret_; }
    bool hasSelection() const { return anchor_ != caret_; }
    // Replaces the selection with `value` (bytes below 32 and 127 are dropped).
    void insert(const std::string& value);

    // A character key with WINDOW_MODIFIER_* bits, and a special key (WindowKeys.h).
    GUITextKeyResult characterKey(int32_t key, int32_t windowModifiers);
    GUITextKeyResult specialKey(int32_t key, int32_t windowModifiers);

    std::function<std::string()> readClipboard;
    std::function<void(const std::string&)> writeClipboard;

private:
    void moveCaret(size_t to, bool extend);
    bool eraseSelection();

    std::string text_;
    size_t anchor_ = 0;
    size_t caret_ = 0;
};

// GLUT's Home and End special keys.
inline constexpr int32_t WINDOW_KEY_HOME = 106;
inline constexpr int32_t WINDOW_KEY_END = 107;
inline constexpr int32_t KEY_BACKSPACE = 8;
inline constexpr int32_t KEY_DELETE = 127;
