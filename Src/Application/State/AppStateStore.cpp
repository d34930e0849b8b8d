#include "State/AppStateStore.h"

#include "App/ProductInfo.h"
#include "App/StartupSafety.h"
#include "Commands/CommandRegistry.h"
#include "Commands/KeyBindings.h"
#include "Document/DocumentController.h"
#include "GUI/GUIResources.h"
#include "GUI/HUD.h"
#include "Paths.h"
#include "WindowLayer.h"

namespace {

// The HUD writes its group with its opening and closing records; the file keeps those
// itself, so only the records between them are stored.
constexpr size_t MARKER_RECORD_BYTES = 7;

bool isListedCursorMode(int32_t mode)
{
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
    if (!paths::isRegularFile(path_) && paths::isRegularFile(legacy)) readFrom = legacy;
    state_ = appstate::AppState{};
    outcome_ = appstate::ReadOutcome{};
    outcome_.firstStart = true;
    readStateFileGuarded(readFrom, [this](const std::string& file) {
        outcome_ = appstate::readFile(file, &state_);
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
    window.currentCursorMode = window.cursorMode;
    controller.tools().setToolCursor();

    InterfaceState& interface = controller.interfaceState();
    interface.interfaceScaling = s.interfaceScaling;
    interface.smoothingPreference = s.smoothing >= 0 && s.smoothing <= 3 ? s.smoothing : 0;
    interface.touchInputEnabled = s.touchInput;
    interface.analyticsEnabled = s.analyticsEnabled;
    interface.analyticsClientId = s.analyticsClientId;
    interface.showSplash = s.showSplash;
    GUIResources::instance().theme = s.lightTheme ? GUI_THEME_LIGHT : GUI_THEME_DARK;

    if (s.penScaleWithZoom != controller.tools().penScalesWithZoom()) controller.tools().setPenScaleWithZoom(s.penScaleWithZoom);
    controller.papers().setSelected(s.selectedPaper);

    // Oldest first, so the newest ends at the front.
    for (auto path = s.recentFiles.rbegin(); path != s.recentFiles.rend(); ++path) controller.files().addRecentFile(*path);
}

void AppStateStore::applyLayout() const
{
    if (!state_.layoutRecords.empty()) HUD::instance().loadLayoutRecords(state_.layoutRecords.data(), state_.layoutRecords.size());
}

void AppStateStore::applyBindings() const
{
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

    const bool maximised = window.isMaximised();
    s.windowMaximised = maximised;
    // A maximised window keeps the place it had before.
    if (!maximised) {
        const WindowRect rect = window.windowRect();
        if (rect.width > 0 && rect.height > 0) {
            s.windowLeft = rect.left;
            s.windowTop = rect.top;
            s.windowWidth = rect.width;
            s.windowHeight = rect.height;
        }
    }

    s.recentFiles.clear();
    const DocumentFiles& files = controller.files();
    for (int32_t i = 0; i < files.recentFileCount(); ++i) s.recentFiles.push_back(files.recentFiles()[static_cast<size_t>(i)]);

    s.bindingsScript = keyBindings().bindingsScript();

    // The layout only while the panels exist (a capture after they went keeps the last).
    HUD& hud = HUD::instance();
    if (!hud.panels().empty()) {
        std::vector<uint8_t> group;
        hud.saveLayout(&group);
        if (group.size() >= 2 * MARKER_RECORD_BYTES)
            s.layoutRecords.assign(group.begin() + MARKER_RECORD_BYTES, group.end() - MARKER_RECORD_BYTES);
    }
}

bool AppStateStore::tick(DocumentController& controller, const WindowLayer& window, double nowSeconds)
{
    if (nowSeconds - lastWriteSeconds_ < CHANGE_WRITE_SECONDS) return false;
    capture(controller, window);
    return write(nowSeconds);
}

bool AppStateStore::writeNow(DocumentController& controller, const WindowLayer& window)
{
    capture(controller, window);
    lastWritten_.clear();  // shutdown writes even when nothing changed (the ".crash" marker goes)
    return write(window.monotonicSeconds());
}

bool AppStateStore::write(double nowSeconds)
{
    if (path_.empty()) path_ = ProductInfo::instance().stateFilePath();
    const int32_t code = appstate::versionCodeOf(ProductInfo::instance().version());
    const std::vector<uint8_t> bytes = appstate::encode(state_, code);
    if (bytes == lastWritten_) return false;
    lastWriteSeconds_ = nowSeconds;
    if (!appstate::writeFile(path_, state_, code)) return false;
    lastWritten_ = bytes;
    return true;
}
