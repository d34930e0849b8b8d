/*
 * Connects the state file to the running program. readAtStart loads the file into state_ and keeps
 * the ReadOutcome; the apply methods push those values into the window, interface, tools, brush
 * library, swatches, paper, HUD layout and key bindings; capture pulls current values back into
 * state_. tick and writeNow both capture and then write, which encodes state_ and skips the disk
 * when the bytes equal the last successful write. Brush presets and their ids are taken from the
 * file only after a complete read; write fills an empty path_ itself.
 */
#include "State/AppStateStore.h"

#include "App/ProductInfo.h"
#include "App/StartupSafety.h"
#include "Commands/CommandRegistry.h"
#include "Commands/KeyBindings.h"
#include "Document/DocumentController.h"
#include "GUI/BrushPresetLibrary.h"
#include "GUI/GUIColorPanel.h"
#include "Gfx.h"
#include "GUI/GUIResources.h"
#include "GUI/HUD.h"
#include "GUI/SwatchLibrary.h"
#include "Canvas/Papers.h"
#include "Paths.h"
#include "Tools/ToolController.h"
#include "WindowLayer.h"

namespace {

// The HUD writes its group with its opening and closing records; the file keeps those
// itself, so only the records between them are stored.
constexpr size_t MARKER_RECORD_BYTES = 7;

// The brush library's presets as the file keeps them: every group, every index.
std::vector<appstate::StoredPreset> storedPresets(const BrushPresetLibrary& library)
{
    // Each preset gets an id built from its group and index; the name is left empty, so the file
    // gets no name record for it.
    std::vector<appstate::StoredPreset> stored;
    for (const auto& [group, presets] : library.current) {
        for (size_t index = 0; index < presets.size(); ++index) {
            const BrushPreset& p = presets[index];
            stored.push_back(appstate::StoredPreset{presetId(group, static_cast<int32_t>(index)), p.penType, p.noise,
                                                    p.minimumWidth, p.width, p.widthSensitivity, p.opacity,
                                                    p.opacitySensitivity, ""});
        }
    }
    return stored;
}

// Stored presets go back into the slots the library has; others are passed over.
void restorePresets(const std::vector<appstate::StoredPreset>& stored, BrushPresetLibrary* library)
{
    // Only the seven engine fields are copied back; stored names are not applied to the library.
    for (const appstate::StoredPreset& s : stored) {
        auto group = library->current.find(presetGroup(s.id));
        // A group the library no longer has is skipped, so presets from a file with other groups
        // are dropped quietly.
        if (group == library->current.end()) continue;
        const size_t index = static_cast<size_t>(presetIndex(s.id));
        // A negative stored index becomes a huge size_t here, so it is skipped the same way as an
        // index past the group's end.
        if (index >= group->second.size()) continue;
        BrushPreset& p = group->second[index];
        p.penType = s.penType;
        p.noise = s.noise;
        p.minimumWidth = s.minimumWidth;
        p.width = s.width;
        p.widthSensitivity = s.widthSensitivity;
        p.opacity = s.opacity;
        p.opacitySensitivity = s.opacitySensitivity;
    }
}

bool isListedCursorMode(int32_t mode)
{
    // Any other stored number is not shown by this program; for example, a stored 7 is replaced by
    // the system cursor (1) in applyToProgram.
    return mode == appstate::CURSOR_MODE_PEN || mode == appstate::CURSOR_MODE_CROSSHAIR ||
           mode == appstate::CURSOR_MODE_SYSTEM || mode == appstate::CURSOR_MODE_NONE;
}

}  // namespace

void AppStateStore::readAtStart()
{
    const ProductInfo& product = ProductInfo::instance();
    path_ = product.stateFilePath();
    std::string readFrom = path_;
    const std::string legacy = product.legacyStateFilePath();
    // The legacy path is read only when the current file is missing and the legacy one exists;
    // path_ stays the current path, so the next write goes to the new location.
    if (!paths::isRegularFile(path_) && paths::isRegularFile(legacy)) readFrom = legacy;
    state_ = appstate::AppState{};
    outcome_ = appstate::ReadOutcome{};
    // firstStart is set before the guarded read, so it stays true if the callback never runs;
    // otherwise readFile's outcome replaces it.
    outcome_.firstStart = true;
    readStateFileGuarded(readFrom, [this](const std::string& file) {
        outcome_ = appstate::readFile(file, &state_);
        // The callback reports success only for a complete read.
        return outcome_.complete;
    });
}

void AppStateStore::applyToProgram(DocumentController& controller) const
{
    const appstate::AppState& s = state_;
    MainWindowState& window = controller.windowState();
    window.showCursor = s.showCursor;
    // A mode this program does not show is the system cursor.
    window.cursorMode = isListedCursorMode(s.cursorMode) ? s.cursorMode : appstate::CURSOR_MODE_SYSTEM;
    // The current mode starts as the stored mode so that setToolCursor shows it right away.
    window.currentCursorMode = window.cursorMode;
    controller.tools().setToolCursor();

    InterfaceState& interface = controller.interfaceState();
    interface.interfaceScaling = s.interfaceScaling;
    // Smoothing outside 0 to 3 falls back to 0; for example, a stored 5 gives 0.
    interface.smoothingPreference = s.smoothing >= 0 && s.smoothing <= 3 ? s.smoothing : 0;
    interface.touchInputEnabled = s.touchInput;
    interface.analyticsEnabled = s.analyticsEnabled;
    interface.analyticsClientId = s.analyticsClientId;
    interface.showSplash = s.showSplash;
    GUIResources::instance().theme = s.lightTheme ? GUI_THEME_LIGHT : GUI_THEME_DARK;

    // Brush presets: the library's slots, then the pen and eraser they name (a failed
    // read left the list empty and the ids the defaults).
    BrushPresetLibrary& library = BrushPresetLibrary::instance();
    library.fill();
    // The library goes back to factory values before any stored preset is applied, so a failed
    // read leaves factory presets.
    library.restoreFactory();
    ToolController& tools = controller.tools();
    int32_t penId = DEFAULT_PEN_PRESET_ID;
    tools.state().eraserPresetId = DEFAULT_ERASER_PRESET_ID;
    if (outcome_.complete) {
        restorePresets(s.presets, &library);
        // An id is kept only if the library has it and it is in the right kind of group: the
        // eraser id must be in an eraser group and the pen id must not.
        if (library.find(s.eraserPresetId) && isEraserGroup(presetGroup(s.eraserPresetId)))
            tools.state().eraserPresetId = s.eraserPresetId;
        if (library.find(s.penPresetId) && !isEraserGroup(presetGroup(s.penPresetId))) penId = s.penPresetId;
    }
    // The default pen is applied when the read failed or the stored pen id was refused.
    tools.applyPreset(penId);

    // Swatches and the current colour, which is the canvas's pen colour.
    if (!s.palettes.empty()) {
        SwatchLibrary& swatches = SwatchLibrary::instance();
        swatches.palettes.clear();
        for (const appstate::StoredPalette& stored : s.palettes) {
            // The stored palettes replace the library's; if one cannot be added, it and all later
            // palettes are dropped.
            if (!swatches.addPalette(stored.name)) break;
            // The new palette is last in the list, so its index is the size minus one.
            const int32_t index = static_cast<int32_t>(swatches.palettes.size()) - 1;
            for (const appstate::StoredSwatch& swatch : stored.swatches)
                swatches.setSlot(index, swatch.slot, GUIColor4{swatch.rgba[0], swatch.rgba[1], swatch.rgba[2], swatch.rgba[3]});
        }
        swatches.setCurrentPalette(s.currentPalette);
    }
    // The setter is called only when the stored value differs from the tools' current one.
    if (s.penScaleWithZoom != controller.tools().penScalesWithZoom()) controller.tools().setPenScaleWithZoom(s.penScaleWithZoom);

    // Oldest first, so the newest ends at the front.
    for (auto path = s.recentFiles.rbegin(); path != s.recentFiles.rend(); ++path) controller.files().addRecentFile(*path);
}

void AppStateStore::applyColour(DocumentController& controller) const
{
    // Alpha is always 255; a stored alpha is ignored.
    const GUIColor4 colour{state_.currentColour[0], state_.currentColour[1], state_.currentColour[2], 255};
    GfxSketchAttributes pen;
    pen.flags = GFX_SKETCH_PEN_COLOUR;
    pen.penColour[0] = colour.r;
    pen.penColour[1] = colour.g;
    pen.penColour[2] = colour.b;
    gfxSetSketchAttributes(controller.canvas(), &pen);
    SwatchLibrary::instance().colour = colour;
    GUIColorPanelController::instance().setColor(colour);
}

void AppStateStore::applyPaper(DocumentController& controller) const
{
    const appstate::AppState& s = state_;
    const appstate::AppState defaults;
    // Values equal to the defaults are taken as a first start, so the papers keep their own setup
    // and the document is not marked clean.
    const bool asFirstStart = s.selectedPaper == defaults.selectedPaper && s.paperStrength == defaults.paperStrength &&
                              s.paperColour == defaults.paperColour;
    if (asFirstStart) return;
    Papers& papers = controller.papers();
    // A paper number outside 0 to PAPER_COUNT - 1 selects paper 0.
    papers.selectPaper(s.selectedPaper >= 0 && s.selectedPaper < Papers::PAPER_COUNT ? s.selectedPaper : 0);
    papers.setPaperStrength(s.paperStrength);
    papers.setPaperColour(s.paperColour[0], s.paperColour[1], s.paperColour[2]);
    // The paper is the user's setting, not a change to the new document.
    controller.markClean();
}

void AppStateStore::applyLayout() const
{
    // An empty record list leaves the HUD's own layout untouched.
    if (!state_.layoutRecords.empty()) HUD::instance().loadLayoutRecords(state_.layoutRecords.data(), state_.layoutRecords.size());
}

void AppStateStore::applyBindings() const
{
    // The bindings are rebuilt by running the stored "bind" lines through the command registry.
    if (!state_.bindingsScript.empty()) commandRegistry().runScript(state_.bindingsScript);
}

void AppStateStore::capture(DocumentController& controller, const WindowLayer& window)
{
    appstate::AppState& s = state_;
    const MainWindowState& windowState = controller.windowState();
    s.showCursor = windowState.showCursor;
    s.cursorMode = windowState.cursorMode;

    const InterfaceState& interface = controller.interfaceState();
    s.smoothing = interface.smoothingPreference;
    s.touchInput = interface.touchInputEnabled;
    s.analyticsEnabled = interface.analyticsEnabled;
    s.analyticsClientId = interface.analyticsClientId;
    s.showSplash = interface.showSplash;
    s.interfaceScaling = interface.interfaceScaling;
    s.lightTheme = GUIResources::instance().theme != GUI_THEME_DARK;
    s.penScaleWithZoom = controller.tools().penScalesWithZoom();
    s.selectedPaper = controller.papers().selected();
    GfxSketchAttributes paper;
    paper.flags = GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TEXTURE_STRENGTH;
    gfxGetSketchAttributes(controller.canvas(), &paper);
    s.paperStrength = paper.paperTextureStrength;
    s.paperColour = {paper.paperColour[0], paper.paperColour[1], paper.paperColour[2]};

    const bool maximised = window.isMaximised();
    s.windowMaximised = maximised;
    // A maximised window keeps the place it had before.
    if (!maximised) {
        const WindowRect rect = window.windowRect();
        // A window with no positive width or height keeps the last stored rectangle.
        if (rect.width > 0 && rect.height > 0) {
            s.windowLeft = rect.left;
            s.windowTop = rect.top;
            s.windowWidth = rect.width;
            s.windowHeight = rect.height;
        }
    }

    // The list is rebuilt from the files controller's order, which is newest first.
    s.recentFiles.clear();
    const DocumentFiles& files = controller.files();
    for (int32_t i = 0; i < files.recentFileCount(); ++i) s.recentFiles.push_back(files.recentFiles()[static_cast<size_t>(i)]);

    s.bindingsScript = keyBindings().bindingsScript();

    const ToolState& tools = controller.tools().state();
    s.penPresetId = tools.penPresetId;
    s.eraserPresetId = tools.eraserPresetId;
    // Every preset in the library is stored, changed or not.
    s.presets = storedPresets(BrushPresetLibrary::instance());

    const SwatchLibrary& swatches = SwatchLibrary::instance();
    s.palettes.clear();
    for (const SwatchPaletteRef& palette : swatches.palettes) {
        // Empty palette references are skipped; only filled slots are stored, each with its slot
        // number.
        if (!palette) continue;
        appstate::StoredPalette stored{palette->name, {}};
        for (int32_t slot = 0; slot < SWATCH_SLOT_COUNT; ++slot) {
            if (!palette->filled(slot)) continue;
            const GUIColor4& c = palette->slots[static_cast<size_t>(slot)];
            stored.swatches.push_back(appstate::StoredSwatch{static_cast<uint8_t>(slot), {c.r, c.g, c.b, c.a}});
        }
        s.palettes.push_back(std::move(stored));
    }
    s.currentPalette = swatches.current;
    GfxSketchAttributes pen;
    pen.flags = GFX_SKETCH_PEN_COLOUR;
    gfxGetSketchAttributes(controller.canvas(), &pen);
    // Only the canvas pen's RGB is kept; alpha is always stored as 255.
    s.currentColour = {pen.penColour[0], pen.penColour[1], pen.penColour[2], 255};

    // The layout only while the panels exist (a capture after they went keeps the last).
    HUD& hud = HUD::instance();
    if (!hud.panels().empty()) {
        std::vector<uint8_t> group;
        hud.saveLayout(&group);
        // Each marker record is 7 bytes: a 2-byte tag, a 4-byte length and 1 data byte. For
        // example, a 30-byte group keeps its middle 16 bytes; a group shorter than 14 bytes leaves
        // the stored layout unchanged.
        if (group.size() >= 2 * MARKER_RECORD_BYTES)
            s.layoutRecords.assign(group.begin() + MARKER_RECORD_BYTES, group.end() - MARKER_RECORD_BYTES);
    }
}

bool AppStateStore::tick(DocumentController& controller, const WindowLayer& window, double nowSeconds)
{
    // The interval counts from the last write that reached writeFile; until it passes, nothing is
    // captured.
    if (nowSeconds - lastWriteSeconds_ < CHANGE_WRITE_SECONDS) return false;
    capture(controller, window);
    return write(nowSeconds);
}

bool AppStateStore::writeNow(DocumentController& controller, const WindowLayer& window)
{
    capture(controller, window);
    lastWritten_.clear();  // shutdown writes even when nothing changed (the ".crash" marker goes)
    // Emptying lastWritten_ means the encoded bytes can never match it, so write always reaches
    // the disk.
    return write(window.monotonicSeconds());
}

bool AppStateStore::write(double nowSeconds)
{
    if (path_.empty()) path_ = ProductInfo::instance().stateFilePath();
    const int32_t code = appstate::versionCodeOf(ProductInfo::instance().version());
    const std::vector<uint8_t> bytes = appstate::encode(state_, code);
    // Unchanged bytes skip the disk and leave lastWriteSeconds_ alone, so the next tick captures
    // again.
    if (bytes == lastWritten_) return false;
    // The time is recorded before writeFile, so a failed write also waits a full interval before
    // the next try.
    lastWriteSeconds_ = nowSeconds;
    if (!appstate::writeFile(path_, state_, code)) return false;
    // lastWritten_ changes only after a successful write, so a failed write is retried even when
    // nothing has changed.
    lastWritten_ = bytes;
    return true;
}
