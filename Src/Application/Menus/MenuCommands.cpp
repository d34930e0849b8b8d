/*
 * Turns menu identifiers into actions on the DocumentController and the window. registerCommands
 * binds each command name to a handler that looks up the process-wide MenuCommands through
 * menuCommands() and passes its identifier to dispatch, so the handlers keep working as instances
 * come and go. dispatch closes any open overlay, then sends the identifier to the file, history,
 * view, layer, selection, defaults, panel or help action. Panel switches go through panels_, which
 * falls back to panelRecord_, and updateCheckMark keeps the menu's check marks and greyed items in
 * step with them. Nearly every action needs a controller; the opacity commands need buildMenuBar
 * to have run first.
 */
#include "Menus/MenuCommands.h"

#include "Commands/CommandRegistry.h"
#include "Document/DocumentController.h"
#include "App/Fatal.h"
#include "Export/ExportPipeline.h"
#include "Gfx.h"
#include "WindowKeys.h"
#include "Canvas/ImageImport.h"
#include "Canvas/LayerOperations.h"
#include "Menus/MenuModel.h"
#include "Paths.h"
#include "Canvas/Selection.h"
#include "State/Preferences.h"
#include "WindowLayer.h"

#include <GL/glew.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

// [SECTION] Registration
// [SECTION] Dispatch
// [SECTION] Interface and check marks
// [SECTION] Restore defaults
// [SECTION] Canvas commands and boxes
// [SECTION] Developer shortcuts

namespace {

// Null until setMenuCommands is called. The destructor clears it only while it still points at the
// object being destroyed.
MenuCommands* currentMenuCommands = nullptr;

// Pairs a command name in the registry with the menu identifier that dispatch switches on. The
// five recent-file entries are MENU_OPEN_RECENT_1 plus 0 to 4.
struct CommandIdentifier {
    const char* name;
    int32_t id;
};

// The commands of the command table whose action is a menu identifier, less the
// ones the tools (undo, redo, reset view, view all, flips), the layers and the
// selection (cut, copy, paste, transform, deselect, import image) register.
constexpr CommandIdentifier MENU_COMMANDS[] = {
    {"menuNewDocument", MENU_NEW_DOCUMENT},
    {"menuOpenDocument", MENU_OPEN_DOCUMENT},
    {"menuOpenRecent1", MENU_OPEN_RECENT_1},
    {"menuOpenRecent2", MENU_OPEN_RECENT_1 + 1},
    {"menuOpenRecent3", MENU_OPEN_RECENT_1 + 2},
    {"menuOpenRecent4", MENU_OPEN_RECENT_1 + 3},
    {"menuOpenRecent5", MENU_OPEN_RECENT_1 + 4},
    {"menuSaveDocument", MENU_SAVE_DOCUMENT},
    {"menuSaveDocumentAs", MENU_SAVE_DOCUMENT_AS},
    {"menuExport", MENU_EXPORT},
    {"menuExit", MENU_EXIT},
    {"menuClearCanvas", MENU_CLEAR_CANVAS},
    {"menuDisplayCanvasInfo", MENU_CANVAS_INFO},
    {"menuPreferences", MENU_PREFERENCES},
    {"menuRestorePens", MENU_RESTORE_PENS},
    {"menuRestorePaper", MENU_RESTORE_PAPER},
    {"menuRestoreLayout", MENU_RESTORE_LAYOUT},
    {"menuRestoreAll", MENU_RESTORE_ALL},
    {"menuToggleOpacity", MENU_TOGGLE_OPACITY},
    {"menuIncreaseOpacity", MENU_INCREASE_OPACITY},
    {"menuDecreaseOpacity", MENU_DECREASE_OPACITY},
    {"menuToggleToolPanel", MENU_TOGGLE_INTERFACE},
    {"menuToolbarLeft", MENU_TOOLBAR_LEFT},
    {"menuToolbarRight", MENU_TOOLBAR_RIGHT},
    {"menuGUIReset", MENU_RESET_LAYOUT},
    {"menuGUIColour", MENU_COLOUR_PANEL},
    {"menuGUIBrushes", MENU_BRUSH_PANEL},
    {"menuGUINavigation", MENU_TOOLBAR},
    {"menuGUIShape", MENU_SHAPE_TOOL},
    {"menuGUIOpacity", MENU_OPACITY_TOOL},
    {"menuGUIUndoRedo", MENU_UNDO_REDO_TOOL},
    {"menuGUILayers", MENU_LAYERS_PANEL},
    {"menuAboutSketch", MENU_ABOUT},
    {"menuHelpTips", MENU_SHORTCUT_KEYS},
    {"menuHelpHelp", MENU_HELP},
    {"menuHelpSupport", MENU_SUPPORT},
    {"menuHelpSamples", MENU_SAMPLES},
};

// Registered so their names exist for bindings and scripts; they have no action.
constexpr const char* INERT_COMMANDS[] = {
    "menuGUIColourSwatches", "menuGUIFrameGuides", "menuHelpSystemInfo", "menuHelpWhatsNew"};

// Ties a panel to its Window menu item, so a panel's check mark can be found from the panel.
struct PanelItem {
    InterfacePanel panel;
    int32_t id;
};
// itemOf searches this table, so its order does not matter. updateCheckMarks walks every entry.
constexpr PanelItem PANEL_ITEMS[] = {
    {InterfacePanel::Colour, MENU_COLOUR_PANEL},      {InterfacePanel::Brush, MENU_BRUSH_PANEL},
    {InterfacePanel::Toolbar, MENU_TOOLBAR},          {InterfacePanel::ShapeTool, MENU_SHAPE_TOOL},
    {InterfacePanel::OpacityTool, MENU_OPACITY_TOOL}, {InterfacePanel::UndoRedoTool, MENU_UNDO_REDO_TOOL},
    {InterfacePanel::Layers, MENU_LAYERS_PANEL},
};
// The toolbar's sub-tools, greyed while the toolbar is hidden.
constexpr int32_t TOOLBAR_SUB_TOOL_ITEMS[] = {MENU_SHAPE_TOOL, MENU_OPACITY_TOOL, MENU_UNDO_REDO_TOOL};

// A linear search over PANEL_ITEMS.
int32_t itemOf(InterfacePanel panel)
{
    for (const PanelItem& entry : PANEL_ITEMS)
        if (entry.panel == panel) return entry.id;
    // Reached only for a panel that is not in the table. 0 is the value returned then.
    return 0;
}

// Appended to developerInformation for Shift+F4. The F1 to F3 entries are handled by the key
// routing; the F4 to F8 entries are handled by developerShortcut below.
const char* const DEVELOPER_SHORTCUT_LIST =
    "Developer shortcuts:\n"
    "Shift+F1 = undo everything\n"
    "Shift+F2 = redo everything\n"
    "Shift+F3 = redo 10 steps\n"
    "Shift+F4 = this information\n"
    "Shift+F5 = geometry test 1 (1000 strokes)\n"
    "Shift+F6 = geometry test 2 (200 lines)\n"
    "Shift+F7 = geometry test 3 (50 rectangles, 50 ellipses)\n"
    "Shift+F8 = NPR image import\n";

// Sets only GFX_SKETCH_STATS in the flags, so the engine fills just the statistics. Those
// statistics are then read back from the same attributes.
GfxSketchStats statisticsOf(GfxSketch* sketch)
{
    GfxSketchAttributes attributes;
    attributes.flags = GFX_SKETCH_STATS;
    gfxGetSketchAttributes(sketch, &attributes);
    return attributes.stats;
}

// A position inside the client area, drawn with rand as the geometry tests ask.
float randomBelow(int32_t limit) { return limit > 0 ? static_cast<float>(std::rand() % limit) : 0.0f; }

}  // namespace

// May return null, and every handler checks for that before using it.
MenuCommands* menuCommands() { return currentMenuCommands; }
void setMenuCommands(MenuCommands* commands) { currentMenuCommands = commands; }

MenuCommands::MenuCommands(WindowLayer& window) : window_(window) {}

// An older instance that is destroyed leaves a newer one's registration in place.
MenuCommands::~MenuCommands()
{
    if (currentMenuCommands == this) currentMenuCommands = nullptr;
}

// The menu model lives in the controller's window state. There is none without a controller.
MenuModel* MenuCommands::menus() { return controller_ ? &controller_->windowState().menuBar : nullptr; }

// ---------------------------------------------------------------------------------------
// [SECTION] Registration
// ---------------------------------------------------------------------------------------

void MenuCommands::buildMenuBar()
{
    // Does nothing without a controller. In that case opacity_ stays empty and the opacity
    // commands do nothing.
    DocumentController* controller = controller_;
    if (!controller) return;
    MenuModel& model = controller->windowState().menuBar;
    // Each change to the model hands the whole bar to the window again.
    model.onChanged = [this, &model] { window_.setMenuBar(model.bar()); };
    model.build(controller->files().recentFiles(), controller->files().recentFileCount());
    // Created only after the model is built, because it is given the model.
    opacity_ = std::make_unique<WindowOpacity>(window_, controller->windowState(), model);
}

void MenuCommands::registerCommands(CommandRegistry& registry)
{
    // The handlers reach the commands through the process-wide pointer: the registry
    // outlives any one MenuCommands (tests make several).
    for (const CommandIdentifier& command : MENU_COMMANDS) {
        // Copied into the capture, so each handler carries its own identifier rather than a
        // reference into the table.
        const int32_t id = command.id;
        registry.registerCommand(command.name, [id](const char*) {
            // With no current MenuCommands, the command is quietly ignored.
            if (MenuCommands* commands = menuCommands()) commands->dispatch(id);
        });
    }
    // Empty handlers: the names resolve in bindings and scripts, but running them has no effect.
    for (const char* name : INERT_COMMANDS) registry.registerCommand(name, [](const char*) {});
    // The global pen scale has no menu item: a command only.
    registry.registerCommand("menuGlobalPenScale", [](const char*) {
        MenuCommands* commands = menuCommands();
        // Needs both a current MenuCommands and a controller. The dialog gets the controller and
        // the window.
        if (commands && commands->controller_) runGlobalPenScaleDialog(*commands->controller_, commands->window_);
    });
}

void MenuCommands::updateRecentFileItems()
{
    DocumentController* controller = controller_;
    if (!controller) return;
    // Pushes the controller's current recent list into the menu. It is called after any file
    // command that may have added or reordered an entry.
    controller->windowState().menuBar.setRecentFiles(controller->files().recentFiles(),
                                                     controller->files().recentFileCount());
}

// ---------------------------------------------------------------------------------------
// [SECTION] Dispatch
// ---------------------------------------------------------------------------------------

void MenuCommands::dispatch(int32_t id)
{
    // Every command is dropped while no controller is attached.
    DocumentController* controller = controller_;
    if (!controller) return;
    // As for any key, an open overlay closes first; the command still runs.
    controller->input().closeOverlays();

    // Identifiers with no case fall to default and do nothing, including ones from the inert
    // commands.
    switch (id) {
    case MENU_NEW_DOCUMENT:
        controller->files().newDocument();
        controller->showDocumentTitle();
        break;
    case MENU_OPEN_DOCUMENT:
        controller->files().openDocumentCommand();
        // Opening or saving can change the recent list, so the menu is refreshed afterwards even
        // if the user cancelled.
        updateRecentFileItems();
        break;
    case MENU_SAVE_DOCUMENT:
        controller->files().saveCommand();
        updateRecentFileItems();
        break;
    case MENU_SAVE_DOCUMENT_AS:
        controller->files().saveAsCommand();
        updateRecentFileItems();
        break;
    case MENU_EXPORT: exportImage(*controller); break;
    case MENU_EXIT:
        // Exit is left to the shell's callback; with none set, the item does nothing.
        if (requestExit) requestExit();
        break;
    case MENU_OPEN_RECENT_1:
    case MENU_OPEN_RECENT_1 + 1:
    case MENU_OPEN_RECENT_1 + 2:
    case MENU_OPEN_RECENT_1 + 3:
    // Turns the identifier into a list index: MENU_OPEN_RECENT_1 + 2 gives 2, the third entry.
    // openRecent checks it against the list length.
    case MENU_OPEN_RECENT_1 + 4: openRecent(id - MENU_OPEN_RECENT_1); break;
    case MENU_UNDO: controller->history().undo(); break;
    case MENU_REDO: controller->history().redo(); break;
    case MENU_CLEAR_CANVAS: clearCanvas(); break;
    case MENU_RESET_CANVAS_VIEW: controller->view().resetView(); break;
    case MENU_VIEW_ALL_STROKES: controller->view().fitAllStrokes(); break;
    case MENU_FLIP_CANVAS_HORIZONTALLY: controller->view().flipCanvas(true); break;
    case MENU_FLIP_CANVAS_VERTICALLY: controller->view().flipCanvas(false); break;
    case MENU_PREFERENCES:
        // The scaling callback runs only when the dialog reports a change and a callback is set.
        if (runPreferencesDialog(*controller, window_) && interfaceScalingChanged) interfaceScalingChanged();
        break;
    case MENU_NEW_LAYER:
    case MENU_DELETE_LAYER:
    case MENU_FLIP_LAYER_HORIZONTALLY:
    case MENU_FLIP_LAYER_VERTICALLY:
    case MENU_MOVE_LAYER_UP:
    case MENU_MOVE_LAYER_DOWN:
    // Layer items are passed to the layer operations with their identifier unchanged.
    case MENU_MERGE_LAYER_DOWN: controller->layers().runMenuItem(id); break;
    // ---- selection (Selection.h) ----
    case MENU_SAVE_SELECTION:
    case MENU_IMPORT_IMAGE:
    case MENU_DESELECT:
    case MENU_CUT_SELECTION:
    case MENU_COPY_SELECTION:
    case MENU_PASTE_SELECTION:
    case MENU_TRANSFORM_SELECTION:
        controller->selection().runMenuItem(id);
        // Saving a selection writes a file, so the recent list may change. None of the other
        // selection items touch files.
        if (id == MENU_SAVE_SELECTION) updateRecentFileItems();
        break;
    case MENU_RESTORE_PENS: restoreDefaults(DEFAULTS_PENS); break;
    case MENU_RESTORE_PAPER: restoreDefaults(DEFAULTS_PAPER); break;
    case MENU_RESTORE_LAYOUT:
        restoreDefaults(DEFAULTS_LAYOUT);
        // Restoring the layout also brings a hidden interface back. It goes through
        // toggleInterface so the menu caption flips with it.
        if (!panels_->interfaceShown()) toggleInterface();
        updateCheckMarks();
        break;
    case MENU_RESTORE_ALL:
        restoreDefaults(DEFAULTS_ALL);
        updateCheckMarks();
        break;
    case MENU_CANVAS_INFO: showCanvasInfo(); break;
    case MENU_SHORTCUT_LIST:
    // Both identifiers show the same sheet.
    case MENU_SHORTCUT_KEYS: showShortcutSheet(); break;
    case MENU_TOGGLE_OPACITY:
        if (opacity_) opacity_->toggle();
        break;
    case MENU_INCREASE_OPACITY:
        if (opacity_) opacity_->increase();
        break;
    case MENU_DECREASE_OPACITY:
        if (opacity_) opacity_->decrease();
        break;
    case MENU_TOGGLE_INTERFACE: toggleInterface(); break;
    case MENU_TOOLBAR_LEFT: setToolbarSide(false); break;
    case MENU_TOOLBAR_RIGHT: setToolbarSide(true); break;
    case MENU_RESET_LAYOUT: resetLayout(); break;
    case MENU_COLOUR_PANEL: togglePanel(InterfacePanel::Colour); break;
    case MENU_BRUSH_PANEL: togglePanel(InterfacePanel::Brush); break;
    case MENU_TOOLBAR: togglePanel(InterfacePanel::Toolbar); break;
    case MENU_SHAPE_TOOL: togglePanel(InterfacePanel::ShapeTool); break;
    case MENU_OPACITY_TOOL: togglePanel(InterfacePanel::OpacityTool); break;
    case MENU_UNDO_REDO_TOOL: togglePanel(InterfacePanel::UndoRedoTool); break;
    case MENU_LAYERS_PANEL: togglePanel(InterfacePanel::Layers); break;
    case MENU_ABOUT: showAbout(); break;
    case MENU_HELP: window_.openWebAddress(userGuideAddress_); break;
    case MENU_SUPPORT: window_.openWebAddress(SUPPORT_ADDRESS); break;
    case MENU_SAMPLES: window_.openWebAddress(SAMPLES_ADDRESS); break;
    default: break;  // no action: nothing happens
    }
}

// index counts from 0 within the recent list.
void MenuCommands::openRecent(int index)
{
    DocumentController* controller = controller_;
    // The greyed entries hold no file; a posted identifier for one does nothing either.
    if (!controller || index < 0 || index >= controller->files().recentFileCount()) return;
    // Reached only when index is in the range 0 to recentFileCount() - 1.
    controller->files().openRecentCommand(index);
    updateRecentFileItems();
}

void MenuCommands::showContextMenu(int32_t x, int32_t y)
{
    MenuModel* model = menus();
    // No pop-up before buildMenuBar has built the model.
    if (!model || !model->isBuilt()) return;
    window_.showPopupMenu(model->popup(), x, y);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Interface and check marks
// ---------------------------------------------------------------------------------------

void MenuCommands::setInterfacePanels(InterfacePanels* panels) { panels_ = panels ? panels : &panelRecord_; }

void MenuCommands::toggleInterface()
{
    // The caption then names the opposite action: once shown, the item offers to hide the
    // interface.
    const bool shown = !panels_->interfaceShown();
    panels_->setInterfaceShown(shown);
    if (MenuModel* model = menus()) model->setCaption(MENU_TOGGLE_INTERFACE, shown ? CAPTION_HIDE_INTERFACE : CAPTION_SHOW_INTERFACE);
    window_.postRedisplay();
}

void MenuCommands::togglePanel(InterfacePanel panel)
{
    // Flips the panel, then updates its check mark. For the toolbar, this also greys or enables
    // the sub-tool items.
    panels_->setPanelShown(panel, !panels_->panelShown(panel));
    updateCheckMark(panel);
    window_.postRedisplay();
}

void MenuCommands::setToolbarSide(bool right)
{
    DocumentController* controller = controller_;
    if (!controller) return;
    // The side is stored in the controller's interface state whether or not the panels have been
    // placed yet.
    controller->interfaceState().toolbarOnRight = right;
    // Before the first layout, only the stored side changes. Otherwise the panels are placed again
    // at once.
    if (panels_->laidOut()) panels_->layOut();
    window_.postRedisplay();
    if (MenuModel* model = menus()) {
        // Swaps the item for the other side's. Choosing right replaces MENU_TOOLBAR_RIGHT with
        // MENU_TOOLBAR_LEFT, so the menu always offers the side not in use.
        const int32_t from = right ? MENU_TOOLBAR_RIGHT : MENU_TOOLBAR_LEFT;
        const int32_t to = right ? MENU_TOOLBAR_LEFT : MENU_TOOLBAR_RIGHT;
        model->replaceItem(from, to, CAPTION_SWITCH_LAYOUT);
    }
}

// Like MENU_RESTORE_LAYOUT, but it leaves a hidden interface hidden.
void MenuCommands::resetLayout()
{
    restoreDefaults(DEFAULTS_LAYOUT);
    updateCheckMarks();
}

void MenuCommands::updateCheckMark(InterfacePanel panel)
{
    MenuModel* model = menus();
    if (!model) return;
    // A hidden toolbar greys its three sub-tool items. Their own check marks keep their switches.
    const bool shown = panels_->panelShown(panel);
    model->setChecked(itemOf(panel), shown);
    if (panel == InterfacePanel::Toolbar) {
        for (int32_t id : TOOLBAR_SUB_TOOL_ITEMS) model->setEnabled(id, shown);
    }
}

void MenuCommands::updateCheckMarks()
{
    for (const PanelItem& entry : PANEL_ITEMS) updateCheckMark(entry.panel);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Restore defaults
// ---------------------------------------------------------------------------------------

void MenuCommands::addDefaultsListener(DefaultsListener listener) { defaultsListeners_.push_back(std::move(listener)); }

void MenuCommands::restoreControllerDefaults(DocumentController& controller)
{
    ToolController& tools = controller.tools();
    // Resets the per-tool settings that DEFAULTS_ALL covers, starting with pen scale following
    // zoom.
    tools.setPenScaleWithZoom(false);
    // A transform in progress is committed rather than dropped: its element is already
    // open in the engine, and an element left open would refuse every later change.
    tools.finishInteraction();
    // Any marquee is dropped back to an empty one.
    tools.state().marquee = Marquee{};
    // The engine's defaults for the pen and the paper; the smoothing level and the
    // current layer are the controller's, not user settings.
    const GfxSketchAttributes defaults;
    GfxSketchAttributes attributes = defaults;
    attributes.flags = GFX_SKETCH_PAPER_TEXTURE_MODE | GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TEXTURE_STRENGTH |
                       GFX_SKETCH_PAPER_TINT | GFX_SKETCH_PAPER_MULTI_SCALE | GFX_SKETCH_PEN_TYPE |
                       GFX_SKETCH_PEN_COLOUR | GFX_SKETCH_PEN_NOISE | GFX_SKETCH_PEN_WIDTH |
                       GFX_SKETCH_PEN_WIDTH_SENSITIVITY | GFX_SKETCH_PEN_OPACITY |
                       GFX_SKETCH_PEN_OPACITY_SENSITIVITY | GFX_SKETCH_ERASE_MODE | GFX_SKETCH_WIDTH_SCALE;
    gfxSetSketchAttributes(controller.canvas(), &attributes);
    // Checks the engine after the call, as the other engine calls in this file do.
    controller.checkEngine();
    // The default pen and eraser presets, the pen in use, with the brush tool.
    tools.state().eraserPresetId = DEFAULT_ERASER_PRESET_ID;
    tools.selectPreset(DEFAULT_PEN_PRESET_ID);
    controller.papers().applyDefault();
    // The brush tool is selected after the presets and paper are in place, so it starts with the
    // default pen.
    tools.setTool(TOOL_BRUSH, false);
    // The system cursor, shown.
    MainWindowState& state = controller.windowState();
    state.showCursor = true;
    // Both the wanted and the current cursor mode are set to the arrow before setToolCursor
    // applies the tool's cursor.
    state.cursorMode = static_cast<int32_t>(CursorKind::Arrow);
    state.currentCursorMode = state.cursorMode;
    tools.setToolCursor();
    // Reaches the real panels when set, or the record otherwise.
    panels_->restoreDefaultVisibility();
    controller.markChanged();
}

void MenuCommands::restoreDefaults(int32_t kind)
{
    DocumentController* controller = controller_;
    if (!controller) return;
    // Only DEFAULTS_ALL resets controller settings directly. For the other kinds, the listeners do
    // all the restoring.
    if (kind == DEFAULTS_ALL) restoreControllerDefaults(*controller);
    // Two passes, so every listener has restored before any reacts to the others.
    // Copies: a listener may register another while it runs.
    const std::vector<DefaultsListener> listeners = defaultsListeners_;
    for (const DefaultsListener& listener : listeners) listener(kind, DefaultsPhase::Restore);
    for (const DefaultsListener& listener : listeners) listener(kind, DefaultsPhase::AfterRestore);
    // Until the panels exist their switches are the layout the defaults bring back.
    if (panels_ == &panelRecord_ && kind == DEFAULTS_LAYOUT) panelRecord_.restoreDefaultVisibility();
    // Pens and paper leave the panels where they are. Layout and all place them again.
    if (kind == DEFAULTS_LAYOUT || kind == DEFAULTS_ALL) panels_->layOut();
    controller->requestRedraw();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Canvas commands and boxes
// ---------------------------------------------------------------------------------------

void MenuCommands::afterCanvasChange(DocumentController& controller)
{
    // The shared ending of the clear and geometry commands. Each of them marks the document
    // changed, flags the layers for refresh and asks for a redraw.
    controller.checkEngine();
    controller.markChanged();
    controller.interfaceState().layersChanged = true;
    controller.requestRedraw();
}

void MenuCommands::clearCanvas()
{
    DocumentController* controller = controller_;
    if (!controller) return;
    // Closes any element that is still open before the clear, as restoreControllerDefaults does.
    controller->tools().finishInteraction();
    gfxClearCanvas(controller->canvas());
    afterCanvasChange(*controller);
}

void MenuCommands::showCanvasInfo()
{
    DocumentController* controller = controller_;
    if (!controller) return;
    const GfxSketchStats stats = statisticsOf(controller->canvas());
    // snprintf cuts the text short rather than overrun the 256 bytes.
    char text[256];
    std::snprintf(text, sizeof text, "Canvas Data:\n\nNumber of strokes in canvas = %d \nCanvas system memory in use = %lld \n",
                  static_cast<int>(stats.strokeCount), static_cast<long long>(stats.memoryInUse));
    showMessage(controller, text, "Canvas Info", MessageKind::Plain);
}

void MenuCommands::showImage(const char* title, const char* picture)
{
    DocumentController* controller = controller_;
    // The arrow cursor is shown during the modal dialog. After it closes, the tool's cursor comes
    // back.
    window_.setCursor(CursorKind::Arrow);
    window_.showImageDialog(title, picture);
    if (controller) controller->tools().restoreCursor();
    // The end of a modal dialog shows the canvas at once.
    window_.drawFrameNow();
}

void MenuCommands::showShortcutSheet() { showImage("Shortcut Keys", SHORTCUT_SHEET_PICTURE); }

void MenuCommands::showAbout() { showImage("About Vellumin", ABOUT_PICTURE); }

// ---------------------------------------------------------------------------------------
// [SECTION] Developer shortcuts
// ---------------------------------------------------------------------------------------

std::string MenuCommands::developerInformation(GfxSketch* sketch, const char* glVersion)
{
    const GfxSketchStats stats = statisticsOf(sketch);
    char text[1024];
    // bounds is read as x, y, width and height and printed as two corners. For example, {10, 20,
    // 100, 50} prints (10.00, 20.00) to (110.00, 70.00).
    std::snprintf(text, sizeof text,
                  "Canvas Data:\n\nBuild number = %s \nOpenGL version number = %s \nNumber of strokes in canvas = %d "
                  "\nCanvas system memory in use = %lld \nTotal canvas system memory allocated = %lld \nCanvas GPU "
                  "memory in use = %lld \nTotal canvas GPU memory allocated = %lld \nCanvas bounding box = (%.2f, "
                  "%.2f) to (%.2f, %.2f) \n\n\n",
                  DEVELOPER_BUILD_NUMBER, glVersion ? glVersion : "", static_cast<int>(stats.strokeCount),
                  static_cast<long long>(stats.memoryInUse), static_cast<long long>(stats.memoryAllocated),
                  static_cast<long long>(stats.gpuMemoryInUse), static_cast<long long>(stats.gpuMemoryAllocated),
                  static_cast<double>(stats.bounds[0]), static_cast<double>(stats.bounds[1]),
                  static_cast<double>(stats.bounds[0] + stats.bounds[2]),
                  static_cast<double>(stats.bounds[1] + stats.bounds[3]));
    return std::string(text) + DEVELOPER_SHORTCUT_LIST;
}

bool MenuCommands::developerShortcut(int32_t key)
{
    DocumentController* controller = controller_;
    // Returns false for keys outside F4 to F9, and true for each key handled.
    if (!controller || key < WINDOW_KEY_F4 || key > WINDOW_KEY_F9) return false;
    switch (key) {
    case WINDOW_KEY_F4: {
        // Reads the version string from the OpenGL context that is current at the time.
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        showMessage(controller, developerInformation(controller->canvas(), version), "Developer Information",
                    MessageKind::Plain);
        break;
    }
    case WINDOW_KEY_F5: geometryTest(1); break;
    case WINDOW_KEY_F6: geometryTest(2); break;
    case WINDOW_KEY_F7: geometryTest(3); break;
    case WINDOW_KEY_F8:
        // The busy cursor covers the import dialog. A frame is drawn before the tool cursor is
        // restored.
        window_.setCursor(CursorKind::Busy);
        controller->images().importFromDialog();
        window_.drawFrameNow();
        controller->tools().restoreCursor();
        break;
    case WINDOW_KEY_F9:
        // A crash on purpose, to try the crash handling and recovery as a user meets them.
        std::raise(SIGSEGV);
        break;
    }
    return true;
}

void MenuCommands::geometryTest(int number)
{
    DocumentController* controller = controller_;
    // Closes any element still open, since each test begins new elements itself.
    controller->tools().finishInteraction();
    GfxSketch* sketch = controller->canvas();
    const int32_t width = controller->windowState().clientWidth;
    const int32_t height = controller->windowState().clientHeight;
    // Each element is begun, extended and ended, with an engine check after every call. The ending
    // input sets only the kind.
    auto addElement = [&](const GfxElementInput& begin, const GfxElementInput& extend) {
        gfxBeginElement(sketch, &begin);
        controller->checkEngine();
        gfxExtendElement(sketch, &extend);
        controller->checkEngine();
        GfxElementInput end;
        end.kind = begin.kind;
        gfxEndElement(sketch, &end);
        controller->checkEngine();
    };
    if (number == 1) {
        // Short scribbles: a start and seven steps of a random walk.
        for (int stroke = 0; stroke < GEOMETRY_TEST_1_STROKES; ++stroke) {
            GfxSample samples[8];
            // The first sample lands anywhere in the client area. Each later step moves
            // randomBelow(21) - 10, so -10 to +10 pixels on each axis. Pressure is 0.5 plus 0 to
            // 50 hundredths, giving 0.5 to 1.0.
            samples[0] = {randomBelow(width), randomBelow(height), 1.0f};
            for (int i = 1; i < 8; ++i) {
                samples[i] = {samples[i - 1].x + randomBelow(21) - 10.0f, samples[i - 1].y + randomBelow(21) - 10.0f,
                              0.5f + randomBelow(51) / 100.0f};
            }
            GfxElementInput begin;
            begin.kind = GFX_ELEMENT_FREEHAND;
            begin.sampleCount = 1;
            begin.samples = samples;
            // Copies the kind from begin, then points at the seven samples after the first.
            GfxElementInput extend = begin;
            extend.sampleCount = 7;
            extend.samples = samples + 1;
            addElement(begin, extend);
        }
    } else if (number == 2) {
        for (int line = 0; line < GEOMETRY_TEST_2_LINES; ++line) {
            const GfxSample start{randomBelow(width), randomBelow(height), 1.0f};
            const GfxSample end{randomBelow(width), randomBelow(height), 1.0f};
            GfxElementInput begin;
            begin.kind = GFX_ELEMENT_LINE;
            begin.sampleCount = 1;
            begin.samples = &start;
            // A line is begun at its start point and extended to its end point, one sample each.
            GfxElementInput extend = begin;
            extend.samples = &end;
            addElement(begin, extend);
        }
    } else {
        for (int shape = 0; shape < GEOMETRY_TEST_3_SHAPES; ++shape) {
            GfxElementInput input;
            // Even counts draw rectangles and odd counts draw ellipses, so the two alternate.
            input.kind = shape % 2 == 0 ? GFX_ELEMENT_RECTANGLE : GFX_ELEMENT_ELLIPSE;
            input.rect[0] = randomBelow(width);
            input.rect[1] = randomBelow(height);
            // A size of 10 plus up to a quarter of the window less one. A width of 800 gives 10 to
            // 209.
            input.rect[2] = 10.0f + randomBelow(width / 4);
            input.rect[3] = 10.0f + randomBelow(height / 4);
            input.angle = randomBelow(360);
            // Shapes are described by rect and angle, so the same input serves to begin and to
            // extend.
            addElement(input, input);
        }
    }
    // Runs once after all elements are added, not once per element.
    afterCanvasChange(*controller);
}
