/*
 * Builds the content of the shortcut help sheet from a fixed table of groups and rows, filling in
 * each row's keys from the binding table. makeShortcutSheet walks sheetGroups() in order. It looks
 * up every command a row names with findByCommand and records that command in a set. It then
 * appends a fixed group for the mouse and non-binding keys. Last, it compares the set against the
 * commands parsed from the table's saved script, so that bound commands with no row come back in
 * `unlisted`.
 */
#include "Commands/ShortcutSheet.h"

#include "Commands/KeyBindings.h"

#include <set>
#include <string_view>

namespace {

// A row names one or more commands. Their bound keys are shown together on one line, in the order
// the commands are listed here rather than the table's order.
struct RowSpec {
    const char* description;
    std::vector<const char*> commands;
    bool range = false;  // shown as "first … last" instead of every key
};

struct GroupSpec {
    const char* title;
    std::vector<RowSpec> rows;
};

// IMPORTANT: every command the default table binds needs a row (or an entry in
// NOT_ON_SHEET); the build stops otherwise.
const std::vector<GroupSpec>& sheetGroups()
{
    // Built once on first use and then shared. Group and row order here is the order the sheet
    // shows.
    static const std::vector<GroupSpec> groups = {
        {"File",
         {{"New canvas", {"menuNewDocument"}},
          {"Open", {"menuOpenDocument"}},
          {"Save", {"menuSaveDocument"}},
          {"Save as", {"menuSaveDocumentAs"}},
          {"Import image", {"menuImportImage"}},
          {"Export image", {"menuExport"}},
          {"Exit", {"menuExit"}}}},
        {"Edit",
         {{"Undo", {"menuUndo"}},
          {"Redo", {"menuRedo"}},
          {"Preferences", {"menuPreferences"}}}},
        {"View",
         {{"Reset canvas view", {"menuResetCanvasTransform"}},
          {"View all strokes", {"menuCenterAndScale"}},
          {"Flip canvas horizontally", {"menuFlipCanvasHorizontally"}},
          {"Flip canvas vertically", {"menuFlipCanvasVertically"}},
          {"Zoom in", {"hotkeyDiscreteScaleUp", "hotkeyDiscreteScaleUpAlt"}},
          {"Zoom out", {"hotkeyDiscreteScaleDown"}},
          {"Pan while held", {"hotkeyStartPan"}},
          {"Rotate while held", {"hotkeyStartRotate"}},
          {"Zoom while held", {"hotkeyStartZoom"}}}},
        {"Tools",
         {{"Brush", {"hotkeyPen"}},
          {"Eraser", {"hotkeyEraser"}},
          {"Color picker", {"hotkeyColorPicker"}},
          {"Pan tool", {"hotkeyPan"}},
          {"Zoom tool", {"hotkeyZoom"}},
          {"Rotate tool", {"hotkeyRotate"}},
          {"Pen scales with zoom", {"hotkeyPenScaleWithZoomOn"}},
          {"Pen keeps its size", {"hotkeyPenScaleWithZoomOff"}}}},
        {"Pen",
         {{"Thinner pen", {"hotkeyDecreasePenWidth", "hotkeyDecreasePenWidthAlt"}},
          {"Thicker pen", {"hotkeyIncreasePenWidth", "hotkeyIncreasePenWidthAlt"}},
          {"Pen opacity 10% \u2026 90%",
           {"hotkeyPenOpacity1", "hotkeyPenOpacity2", "hotkeyPenOpacity3", "hotkeyPenOpacity4", "hotkeyPenOpacity5",
            "hotkeyPenOpacity6", "hotkeyPenOpacity7", "hotkeyPenOpacity8", "hotkeyPenOpacity9"},
           true},
          {"Pen opacity 100%", {"hotkeyPenOpacity0"}}}},
        {"Window",
         {{"Window opacity on or off", {"menuToggleOpacity"}},
          {"More opaque window", {"menuIncreaseOpacity"}},
          {"More transparent window", {"menuDecreaseOpacity"}},
          {"Hide or show the interface", {"menuToggleToolPanel"}}}},
        {"Pins",
         {{"Next pin", {"hotkeyGotoNextPin"}},
          {"Previous pin", {"hotkeyGotoPreviousPin"}},
          {"Last pin", {"hotkeyGotoLastPin"}},
          {"First pin", {"hotkeyGotoFirstPin"}},
          {"Pin map", {"hotkeyPinMap"}}}},
    };
    return groups;
}

// Bound by default, but nothing runs when pressed: the sheet does not offer it.
const std::set<std::string_view> NOT_ON_SHEET = {"playbackDrawing"};

// The commands the table binds, from its saved script ("bind <combination> <command>").
std::vector<std::string> boundCommands(const KeyBindings& bindings)
{
    // Walks the script one CRLF-separated line at a time. For "bind Ctrl+S menuSaveDocument", the
    // search for a space starts at index 5 and finds the one at index 11, after "Ctrl+S", so the
    // command is "menuSaveDocument". Lines that do not start with "bind ", or that have no second
    // space, are skipped. A command bound by two lines is returned twice.
    std::vector<std::string> commands;
    const std::string script = bindings.bindingsScript();
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find("\r\n", start);
        if (end == std::string::npos) end = script.size();
        const std::string_view line(script.data() + start, end - start);
        const size_t afterCombination = line.find(' ', 5);
        if (line.substr(0, 5) == "bind " && afterCombination != std::string_view::npos)
            commands.emplace_back(line.substr(afterCombination + 1));
        // Steps over the CRLF. After a last line with no CRLF, start passes the script's size and
        // the loop ends.
        start = end + 2;
    }
    return commands;
}

}  // namespace

// Returns the combination name unchanged.
std::string shortcutKeyText(const std::string& combinationName) { return combinationName; }

ShortcutSheet makeShortcutSheet(const KeyBindings& bindings)
{
    ShortcutSheet sheet;
    // Holds every command a row names, bound or not, so a named but unbound command is never
    // reported as unlisted.
    std::set<std::string> listed;
    for (const GroupSpec& groupSpec : sheetGroups()) {
        ShortcutGroup group{groupSpec.title, {}};
        for (const RowSpec& rowSpec : groupSpec.rows) {
            std::vector<std::string> keys;
            for (const char* command : rowSpec.commands) {
                listed.insert(command);
                if (const KeyBinding* binding = bindings.findByCommand(command))
                    keys.push_back(shortcutKeyText(combinationName(binding->combo)));
            }
            // A row none of whose commands is bound gets no line at all.
            if (keys.empty()) continue;
            std::string text;
            // A range row with keys "1" through "9" shows "1 … 9". A range row with a single bound
            // key falls through to the plain join, and a plain row with two keys shows "= / +".
            if (rowSpec.range && keys.size() > 1) {
                text = keys.front() + " \u2026 " + keys.back();
            } else {
                for (const std::string& key : keys) text += (text.empty() ? "" : " / ") + key;
            }
            group.rows.push_back({text, rowSpec.description});
        }
        // A group left without rows is dropped, so the sheet never shows an empty title.
        if (!group.rows.empty()) sheet.groups.push_back(std::move(group));
    }
    // What the shell does with the mouse and the keys that are not bindings.
    sheet.groups.push_back({"Mouse and other keys",
                            {{"Right-click", "Menus at the pointer"},
                             {"Alt+letter, F10", "Open the menu bar"},
                             {"Alt (hold)", "Color picker while held"},
                             {"Wheel", "Zoom in or out"},
                             {"Arrow keys", "Nudge the view"},
                             {"Esc", "Finish the current shape"}}});
    // Anything reported here is in script order, once for each bind line, and excludes the
    // commands the sheet deliberately leaves out.
    for (const std::string& command : boundCommands(bindings)) {
        if (!listed.count(command) && !NOT_ON_SHEET.count(command)) sheet.unlisted.push_back(command);
    }
    return sheet;
}
