/*
 * Implements the editing model: each key handler changes text_ and the anchor and caret pair, then
 * reports what happened as a GUITextKeyResult, and leaves focus, filtering and redraws to its
 * caller. The selection is the span between anchor_ and caret_, in either order. Every edit first
 * removes that span, then places the caret and collapses the anchor onto it. Clipboard access goes
 * only through the two optional function members, so without them copy does nothing and paste is
 * Ignored.
 */
#include "GUI/GUITextEntry.h"

#include "WindowKeys.h"

#include <algorithm>

void GUITextEntry::setText(const std::string& value)
{
    text_ = value;
    anchor_ = caret_ = text_.size();
}

void GUITextEntry::selectAll()
{
    anchor_ = 0;
    caret_ = text_.size();
}

bool GUITextEntry::eraseSelection()
{
    if (!hasSelection()) return false;
    const size_t start = selectionStart();
    text_.erase(start, selectionEnd() - start);
    anchor_ = caret_ = start;
    return true;
}

void GUITextEntry::insert(const std::string& value)
{
    std::string clean;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Keeps bytes 32 to 126 and 128 to 255, so pasted tabs and newlines vanish while UTF-8
        // multibyte sequences pass through.
        if (byte >= 32 && byte != 127) clean.push_back(c);
    }
    // Erasing first leaves caret_ at the old selection start: "hello" with "ell" selected and "a"
    // typed gives "hao", caret at 2.
    eraseSelection();
    text_.insert(caret_, clean);
    caret_ += clean.size();
    anchor_ = caret_;
}

void GUITextEntry::moveCaret(size_t to, bool extend)
{
    caret_ = std::min(to, text_.size());
    if (!extend) anchor_ = caret_;
}

GUITextKeyResult GUITextEntry::characterKey(int32_t key, int32_t windowModifiers)
{
    const bool ctrl = (windowModifiers & WINDOW_MODIFIER_CTRL) != 0;
    const bool alt = (windowModifiers & WINDOW_MODIFIER_ALT) != 0;
    if (ctrl) {
        // Ctrl+A may arrive as the letter or as its control character.
        const int32_t letter = normalizeCharacter(key, true);
        switch (letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter) {
        case 'A': selectAll(); return GUITextKeyResult::Moved;
        case 'C':
            if (hasSelection() && writeClipboard) writeClipboard(text_.substr(selectionStart(), selectionEnd() - selectionStart()));
            return GUITextKeyResult::Moved;
        case 'X':
            if (!hasSelection()) return GUITextKeyResult::Moved;
            if (writeClipboard) writeClipboard(text_.substr(selectionStart(), selectionEnd() - selectionStart()));
            eraseSelection();
            return GUITextKeyResult::Edited;
        case 'V': {
            if (!readClipboard) return GUITextKeyResult::Ignored;
            const std::string before = text_;
            insert(readClipboard());
            // Pasting an empty clipboard with no selection leaves the text unchanged, which
            // reports Moved rather than Edited.
            return text_ == before ? GUITextKeyResult::Moved : GUITextKeyResult::Edited;
        }
        default: return GUITextKeyResult::Ignored;
        }
    }
    switch (key) {
    case KEY_ENTER:
    case KEY_ESCAPE:
    case KEY_TAB: return GUITextKeyResult::Finished;
    case KEY_BACKSPACE:
        if (eraseSelection()) return GUITextKeyResult::Edited;
        // This guard keeps the pre-decrement below from wrapping caret_ past zero.
        if (caret_ == 0) return GUITextKeyResult::Moved;
        text_.erase(--caret_, 1);
        anchor_ = caret_;
        return GUITextKeyResult::Edited;
    case KEY_DELETE:
        if (eraseSelection()) return GUITextKeyResult::Edited;
        if (caret_ >= text_.size()) return GUITextKeyResult::Moved;
        text_.erase(caret_, 1);
        return GUITextKeyResult::Edited;
    default: break;
    }
    // Alt combinations and any remaining control codes are not typed.
    if (alt || key < 32) return GUITextKeyResult::Ignored;
    insert(std::string(1, static_cast<char>(key)));
    return GUITextKeyResult::Edited;
}

GUITextKeyResult GUITextEntry::specialKey(int32_t key, int32_t windowModifiers)
{
    const bool shift = (windowModifiers & WINDOW_MODIFIER_SHIFT) != 0;
    switch (key) {
    case WINDOW_KEY_LEFT:
        // Without Shift a selection collapses to its start.
        if (!shift && hasSelection()) moveCaret(selectionStart(), false);
        else moveCaret(caret_ == 0 ? 0 : caret_ - 1, shift);
        return GUITextKeyResult::Moved;
    case WINDOW_KEY_RIGHT:
        if (!shift && hasSelection()) moveCaret(selectionEnd(), false);
        else moveCaret(caret_ + 1, shift);
        return GUITextKeyResult::Moved;
    case WINDOW_KEY_HOME: moveCaret(0, shift); return GUITextKeyResult::Moved;
    case WINDOW_KEY_END: moveCaret(text_.size(), shift); return GUITextKeyResult::Moved;
    default: return GUITextKeyResult::Ignored;
    }
}
