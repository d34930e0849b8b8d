#include "App/Shell.h"

#include "Commands/CommandRegistry.h"
#include "CrashHandler.h"
#include "Document/DocumentController.h"
#include "App/Fatal.h"
#include "Canvas/LayerOperations.h"
#include "Gfx.h"
#include "Commands/KeyBindings.h"
#include "Commands/KeyCombos.h"
#include "Input/InputDevices.h"
#include "Paths.h"
#include "App/ProductInfo.h"
#include "App/ResourceLocation.h"
#include "Commands/ScriptConsole.h"
#include "Canvas/Selection.h"
#include "GUI/GUIFontManager.h"
#include "GUI/GUITextBox.h"
#include "GUI/HUD.h"
#include "GUI/InterfaceCommands.h"
#include "Tools/ToolCommands.h"
#include "WindowKeys.h"

#include <GL/glew.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

// [SECTION] Start-up
// [SECTION] Window callbacks
// [SECTION] Shutdown

namespace {

constexpr int32_t QT_PUMP_MILLISECONDS = 10;
constexpr int32_t DEVICE_PUMP_MILLISECONDS = 5;  // the gesture sink's cycle
constexpr size_t ARGUMENT_LIMIT = 2026;
constexpr int32_t LARGE_INTERFACE_SCREEN_WIDTH = 2048;
constexpr double LARGE_INTERFACE_DOTS_PER_INCH = 192.0;

// The splash screen runs beside start-up; start-up waits for its signal.
class Splash {
public:
    // A fatal stop during start-up exits with the thread still joinable.
    ~Splash() { join(); }
    void start()
    {
        thread_ = std::thread([this] { done_.store(true); });
    }
    bool done() const { return done_.load(); }
    void join()
    {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
};

void clearWhite()
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Set by SIGTERM, SIGHUP and SIGINT; the main loop's timers act on it.
volatile std::sig_atomic_t endSignal = 0;

void onEndingSignal(int) { endSignal = 1; }

void catchEndingSignals()
{
    struct sigaction action{};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signalNumber, &action, nullptr);
}

// Script lines (bind lines and commands) from the file named by VELLUMIN_STARTUP_SCRIPT,
// run once after the default keys: the road automation and the window tests take to
// bind the commands that have no default key.
constexpr std::streamsize STARTUP_SCRIPT_LIMIT = 64 * 1024;
void runStartupScript()
{
    const char* path = std::getenv("VELLUMIN_STARTUP_SCRIPT");
    if (!path || !*path) return;
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    std::string script(static_cast<size_t>(STARTUP_SCRIPT_LIMIT), '\0');
    file.read(script.data(), STARTUP_SCRIPT_LIMIT);
    script.resize(static_cast<size_t>(file.gcount()));
    commandRegistry().runScript(script);
}

}  // namespace

Shell::Shell(WindowLayer& window) : window_(window), menus_(window) {}

// The console's exit hook points here; it must not outlive the shell.
Shell::~Shell()
{
    scriptConsole().requestExit = nullptr;
    // The controller may be gone already: the back-ends end without telling it.
    if (inputDevices_) inputDevices_->setController(nullptr);
    stopInterface();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Start-up
// ---------------------------------------------------------------------------------------

WindowRect Shell::placeWindow(const WindowRect& saved, bool savedMaximised, const WindowRect& screen, bool* maximised)
{
    bool inside = saved.width > 0 && saved.height > 0 && saved.left >= screen.left && saved.top >= screen.top &&
                  saved.left + saved.width <= screen.left + screen.width &&
                  saved.top + saved.height <= screen.top + screen.height;
    if (inside) {
        *maximised = savedMaximised;
        return saved;
    }
    *maximised = true;
    return {100, 100, screen.width - 200, screen.height - 200};
}

std::string Shell::resourceDirectory(const char* firstArgument)
{
    std::string argument = firstArgument ? std::string(firstArgument).substr(0, ARGUMENT_LIMIT) : std::string();
    size_t cut = argument.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? std::string() : argument.substr(0, cut + 1);
    return folder + "Application/Resources";
}

void Shell::pumpToolkit()
{
    window_.pumpEvents();
    if (endSignal != 0) endOnSignal();
    window_.startTimer(QT_PUMP_MILLISECONDS, [this] { pumpToolkit(); });
}

void Shell::setAfterCrash(int64_t crashedPid, const std::string& report)
{
    crashedPid_ = crashedPid;
    crashReport_ = report;
}

void Shell::stateTick()
{
    if (DocumentController* c = theController()) {
        if (inputDevices_) inputDevices_->penSmoothing = c->interfaceState().smoothingPreference;
        store_.tick(*c, window_, window_.monotonicSeconds());
    }
    window_.startTimer(AppStateStore::TICK_MILLISECONDS, [this] { stateTick(); });
}

void Shell::recoveryTick()
{
    if (endSignal != 0) endOnSignal();
    if (DocumentController* c = theController()) c->recovery().tick(window_.monotonicSeconds());
    window_.startTimer(Recovery::TICK_MILLISECONDS, [this] { recoveryTick(); });
}

void Shell::startUp(int argc, char** argv)
{
    // Crash handler first: fatal signals from here on write a crash report and start the
    // program again. The ending signals of a session end it after a last recovery copy.
    // (Screen scaling is left to Qt and the X server.)
    crash::install();
    crash::setRestart(realExecutablePath());
    catchEndingSignals();

    // Saved state: a first start, or a file that cannot be read, uses the defaults.
    store_.readAtStart();
    const appstate::AppState& saved = store_.state();

    // Window: freeglut + GLX, placed against the X screen where it was last time.
    window_.initialise(argc, argv);
    bool maximised = false;
    const WindowRect savedRect{saved.windowLeft, saved.windowTop, saved.windowWidth, saved.windowHeight};
    WindowRect rect = placeWindow(savedRect, saved.windowMaximised, window_.screenRect(), &maximised);
    bool created = window_.createWindow(rect, maximised);
    // No window means no usable OpenGL.
    if (!created || !window_.hasWindow()) fatal(nullptr, GFX_ERR_GL_SUPPORT);
    WindowEvents events;
    events.display = [this] { drawFrame(); };
    events.reshape = [this](int32_t w, int32_t h) { reshape(w, h); };
    events.moved = [this](int32_t l, int32_t t) { windowMoved(l, t); };
    events.closeRequested = [this] { closeRequested(); };
    events.mouse = [this](int32_t button, int32_t buttonState, int32_t x, int32_t y) {
        mouseButton(button, buttonState, x, y);
    };
    events.motion = [this](int32_t x, int32_t y) {
        if (DocumentController* c = theController()) c->input().mouseMotion(x, y, window_.modifierState());
    };
    events.passiveMotion = [](int32_t x, int32_t y) {
        if (DocumentController* c = theController()) c->input().passiveMotion(x, y);
    };
    events.entry = [this](bool entered) {
        if (DocumentController* c = theController()) c->input().pointerEntry(entered, window_.modifierState());
    };
    // Key events go nowhere while the screen mode refuses them.
    auto keysAccepted = [this] {
        ScreenMode* mode = currentMode();
        return !mode || mode->acceptKeyInput();
    };
    events.keyboard = [this, keysAccepted](uint8_t key, int32_t, int32_t) {
        DocumentController* c = theController();
        if (c && keysAccepted()) c->input().keyDown(key, window_.modifierState());
    };
    events.keyboardUp = [this, keysAccepted](uint8_t key, int32_t, int32_t) {
        DocumentController* c = theController();
        if (c && keysAccepted()) c->input().keyUp(key, window_.modifierState());
    };
    events.special = [this, keysAccepted](int32_t key, int32_t x, int32_t y) {
        if (keysAccepted()) specialKey(key, x, y);
    };
    events.specialUp = [this, keysAccepted](int32_t key, int32_t, int32_t) {
        DocumentController* c = theController();
        if (c && keysAccepted()) c->input().specialKeyUp(key, window_.modifierState());
    };
    events.deviceInput = [this](const DeviceInputRecord& record) { deviceInput(record); };
    window_.setEvents(events);
    window_.startTimer(QT_PUMP_MILLISECONDS, [this] { pumpToolkit(); });

    // Resources: beside the executable in a build tree, share/vellumin when installed (Qt
    // needs its bundle from there).
    std::string resources = findResourceDirectory(realExecutablePath(), argc > 0 ? argv[0] : nullptr);

    // Qt: the application object beside freeglut, and the resource bundle.
    window_.startToolkit(argc, argv, resources + "/VelluminResources.rcc");

    // After a crash: the question about its report, before anything else is shown.
    if (crashedPid_ > 0) askAboutCrash(window_, crashedPid_, crashReport_);

    // Screen mode: the default one passes every event.
    modes_.push_back(std::make_unique<ScreenMode>());
    currentModeIndex_ = requestedModeIndex_ = 0;
    modes_[0]->enter();

    // White at once, while the rest starts.
    for (int i = 0; i < 2; ++i) {
        clearWhite();
        window_.swapBuffers();
    }
    clearWhite();
    window_.sleepMilliseconds(100);

    // Splash screen, on a thread of its own.
    static Splash splash;
    splash.start();

    // Controller: the engine, the OpenGL check, the first canvas, the papers.
    std::unique_ptr<DocumentController> controller = DocumentController::create(window_, resources);
    if (!controller) fatal(nullptr, GFX_ERR_FAILED);
    DocumentController* c = controller.release();
    setTheController(c);

    // Smoothing while no stylus is near.
    c->setSmoothingLevel(4);

    // The saved preferences, cursor, pen scaling, theme and recent files.
    store_.applyToProgram(*c);

    // Interface: the font, then the HUD built with it, and the panels' saved places.
    startInterface(*c, resources);
    store_.applyLayout();

    // Viewport: the client area below the menu strip, as the window reports it.
    MainWindowState& state = c->windowState();
    window_.clientSize(&state.clientWidth, &state.clientHeight);
    WindowRect placed = window_.windowRect();
    state.left = placed.left;
    state.top = placed.top;
    state.maximised = maximised;
    if (state.clientWidth > 0 && state.clientHeight > 0) {
        gfxSetViewport(c->canvas(), 0, 0, static_cast<float>(state.clientWidth), static_cast<float>(state.clientHeight));
        c->checkEngine();
    }

    // Pens and touch: pen tablets and touch screens come from one source on X (XInput 2);
    // without it the mouse works alone, as with no tablet.
    startDeviceInput(*c);
    if (inputDevices_) inputDevices_->penSmoothing = c->interfaceState().smoothingPreference;

    // Window state: opacity off, the desktop's double-click interval.
    state.opacityEnabled = false;
    state.opacity = 0.5f;
    state.doubleClickSeconds = window_.doubleClickMilliseconds() * 0.5 / 1000.0;
    state.pointerInside = true;

    // The tool's cursor, the menu bar and the title.
    c->tools().restoreCursor();
    setMenuCommands(&menus_);
    menus_.setController(c);
    menus_.requestExit = [this] { closeRequested(); };
    menus_.interfaceScalingChanged = [this] {
        if (DocumentController* current = theController()) updateLargeInterface(*current);
        drawFrame();
    };
    menus_.buildMenuBar();
    c->setTitle("Untitled");

    // The interface may be laid out (and frames drawn) from here on.
    c->interfaceState().readyForLayout = true;
    HUD::instance().layout(state.left, state.top, state.clientWidth, state.clientHeight);

    // First frame.
    drawFrame();

    // Commands: the console's commands and "bind", the menu and hotkey handlers, then their
    // default keys ("exit" and "quit" take the road of a window close).
    scriptConsole().requestExit = [this] { closeRequested(); };
    scriptConsole().registerCommands(commandRegistry());
    registerBindCommand(commandRegistry(), keyBindings());
    registerToolCommands(commandRegistry());
    registerLayerAndPinCommands(commandRegistry());
    registerSelectionCommands(commandRegistry());  // selection and image import
    registerInterfaceCommands(commandRegistry());
    menus_.registerCommands(commandRegistry());
    // The defaults go in once, before any user change: a second start-up in the same
    // process (tests) must not use up binding records.
    if (keyBindings().recordsHandedOut() == 0) addDefaultBindings(keyBindings());
    // The user's own keys, then the automation's.
    store_.applyBindings();
    runStartupScript();

    // Document: the one named on the command line, or a new one.
    const std::string named = argc > 1 && argv[1] ? argv[1] : "";
    if (!named.empty()) {
        c->files().openDocument(named);
    } else {
        c->files().newDocument();
    }
    // The first canvas starts black on white: the user's colour (and on a new document
    // the user's paper) goes on it.
    store_.applyColour(*c);
    if (named.empty()) store_.applyPaper(*c);
    c->files().removeAbandonedSaves(named);
    // Work a crash, a kill or a power cut left in a recovery copy is offered back.
    c->recovery().offerLeftBehind(crashedPid_);
    window_.startTimer(Recovery::TICK_MILLISECONDS, [this] { recoveryTick(); });
    window_.startTimer(AppStateStore::TICK_MILLISECONDS, [this] { stateTick(); });
    menus_.updateRecentFileItems();
    c->showDocumentTitle();

    // Wait for the splash screen, keeping the window drawn.
    while (!splash.done()) {
        window_.pumpEvents();
        drawFrame();
        window_.sleepMilliseconds(16);
    }
    splash.join();

    // Started.
    startupDone_ = true;

    // Check marks, focus, then the loop.
    menus_.updateCheckMarks();
    window_.focusWindow();
}

// The large interface on a wide or a high-density screen: twice the size everywhere.
bool Shell::wantsLargeInterface(const WindowRect& screen, double dotsPerInch)
{
    return screen.width > LARGE_INTERFACE_SCREEN_WIDTH || dotsPerInch >= LARGE_INTERFACE_DOTS_PER_INCH;
}

bool Shell::largeInterfaceFor(int32_t scaling, bool automatic)
{
    if (scaling == 0) return false;
    if (scaling == 2) return true;
    return automatic;
}

void Shell::updateLargeInterface(DocumentController& controller)
{
    InterfaceState& interface = controller.interfaceState();
    const bool large = largeInterfaceFor(interface.interfaceScaling,
                                         wantsLargeInterface(window_.screenRect(), window_.screenDotsPerInch()));
    if (large == interface.largeInterface) return;
    interface.largeInterface = large;
    interface.largeInterfaceNeedsRebuild = true;
}

void Shell::startInterface(DocumentController& controller, const std::string& resources)
{
    controller.interfaceState().largeInterface = largeInterfaceFor(
        controller.interfaceState().interfaceScaling, wantsLargeInterface(window_.screenRect(), window_.screenDotsPerInch()));
    stopInterface();
    GUIFontManager* fonts = nullptr;
    const GUIWarning warn = [&controller](const std::string& text) { showWarning(&controller, text); };
    if (initFontManager(resources, warn, &fonts) != 0) fatal(&controller, GFX_ERR_FAILED);
    fonts_ = fonts;
    HUD& hud = HUD::instance();
    hud.build(&controller, resources, controller.interfaceState().largeInterface, fonts);
    controller.tools().interfacePointer = [](PointerPhase phase, const GfxSample& sample) {
        return HUD::instance().pointerEvent(static_cast<int32_t>(phase), sample.x, sample.y);
    };
    controller.input().interfaceKey = [](bool special, int32_t key, int32_t modifiers) {
        return special ? GUITextBox::focusedSpecialKey(key, modifiers) : GUITextBox::focusedCharacterKey(key, modifiers);
    };
    GUITextBox::redrawRequest() = [this] { window_.postRedisplay(); };
    menus_.setInterfacePanels(&hud);
    hud.listenForDefaults(menus_);
}

void Shell::stopInterface()
{
    menus_.setInterfacePanels(nullptr);
    HUD::instance().forget();
    GUITextBox::redrawRequest() = nullptr;
    if (GUIResources::instance().fontManager == fonts_) GUIResources::instance().fontManager = nullptr;
    destroyFontManager(fonts_);
    fonts_ = nullptr;
}

void Shell::run(int argc, char** argv)
{
    startUp(argc, argv);
    window_.runMainLoop();
    __builtin_unreachable();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Window callbacks
// ---------------------------------------------------------------------------------------

ScreenMode* Shell::currentMode()
{
    if (currentModeIndex_ < 0 || currentModeIndex_ >= static_cast<int>(modes_.size())) return nullptr;
    return modes_[static_cast<size_t>(currentModeIndex_)].get();
}

void Shell::drawFrame()
{
    DocumentController* controller = theController();
    if (!controller || !controller->interfaceState().readyForLayout) return;
    ScreenMode* mode = currentMode();
    if (!mode || mode->renderCanvas()) {
        gfxRenderSketch(controller->canvas());
        controller->checkEngine();
        // After a zoom, pan or turn a large canvas shows its layers moved at once and
        // redraws them over the next frames: ask for those frames.
        GfxSketchAttributes refining;
        refining.flags = GFX_SKETCH_REFINING;
        gfxGetSketchAttributes(controller->canvas(), &refining);
        if (refining.refining) window_.postRedisplay();
        // The marquee and the open transform rectangle, over the canvas (Selection.h).
        controller->selection().drawOverlay();
    }
    if (mode && mode->drawInterface()) HUD::instance().drawFrame(*controller);
    window_.swapBuffers();
    if (requestedModeIndex_ != currentModeIndex_ && requestedModeIndex_ >= 0 &&
        requestedModeIndex_ < static_cast<int>(modes_.size())) {
        ScreenMode* old = currentMode();
        currentModeIndex_ = requestedModeIndex_;
        if (old) old->leave();
        if (ScreenMode* now = currentMode()) now->enter();
    }
}

void Shell::reshape(int32_t width, int32_t height)
{
    DocumentController* controller = theController();
    if (!controller) return;
    MainWindowState& state = controller->windowState();
    if (width == 0 && height == 0) {
        // Minimised: nothing goes to the engine.
        state.clientWidth = 0;
        state.clientHeight = 0;
        return;
    }
    if (width != state.clientWidth || height != state.clientHeight) {
        gfxSetViewport(controller->canvas(), 0, 0, static_cast<float>(width), static_cast<float>(height));
        if (gfxGetLastError(controller->engine()) == GFX_OK) {
            WindowRect rect = window_.windowRect();
            state.left = rect.left;
            state.top = rect.top;
            state.clientWidth = width;
            state.clientHeight = height;
            updateLargeInterface(*controller);
        }
    }
    if (controller->interfaceState().readyForLayout)
        HUD::instance().layout(state.left, state.top, state.clientWidth, state.clientHeight);
    drawFrame();
}

void Shell::windowMoved(int32_t left, int32_t top)
{
    DocumentController* controller = theController();
    if (!controller) return;
    updateLargeInterface(*controller);
    controller->windowState().left = left;
    controller->windowState().top = top;
}

void Shell::mouseButton(int32_t button, int32_t buttonState, int32_t x, int32_t y)
{
    if (ScreenMode* mode = currentMode()) mode->mouseButton(button, buttonState, x, y);
    DocumentController* c = theController();
    if (!c) return;
    // A click that closes an overlay does nothing else, the right button included.
    const bool* overlays = c->interfaceState().overlayOpen;
    const bool overlayOpen = overlays[0] || overlays[1] || overlays[2];
    c->input().mouseButton(button, buttonState, x, y, window_.modifierState());
    // The right button opens the menus' pop-up and does nothing else.
    if (button == WINDOW_BUTTON_RIGHT && buttonState == WINDOW_BUTTON_DOWN && !overlayOpen)
        menus_.showContextMenu(x, y);
}

void Shell::specialKey(int32_t key, int32_t x, int32_t y)
{
    DocumentController* c = theController();
    if (!c) return;
    // Menu identifiers (from WINDOW_MENU_FIRST on) are the menu bar's dispatch.
    if (key >= WINDOW_MENU_FIRST) {
        menus_.dispatch(key);
        return;
    }
    const int32_t modifiers = window_.modifierState();
    c->input().specialKeyDown(key, x, y, modifiers);
    if ((modifiers & WINDOW_MODIFIER_SHIFT) != 0) menus_.developerShortcut(key);
}

void Shell::closeRequested()
{
    DocumentController* controller = theController();
    if (controller) {
        if (controller->files().askSaveChanges() == MessageAnswer::Other) return;  // Cancel: keep running
        // Saved, or thrown away by the user: nothing is left to recover.
        controller->recovery().forget();
        controller->markClean();
    }
    shutDown();
}

// ---- pens and touch -------------------------------------------------------------------------
void Shell::startDeviceInput(DocumentController& controller)
{
    inputDevices_ = std::make_unique<InputDevices>([this] { return window_.monotonicSeconds(); });
    inputDevices_->setController(&controller);
    inputDevices_->inputAccepted = [this] {
        ScreenMode* mode = currentMode();
        return !mode || mode->acceptKeyInput();
    };
    controller.input().setPointerDevices(inputDevices_.get());
    if (!window_.startDeviceInput()) stopDeviceInput();
}

void Shell::deviceInput(const DeviceInputRecord& record)
{
    if (!inputDevices_) return;
    inputDevices_->receive(record);
    // A touch screen needs its channels pumped: the timer runs while one is present.
    if (inputDevices_->needsPump() && !devicePumpArmed_) {
        devicePumpArmed_ = true;
        window_.startTimer(DEVICE_PUMP_MILLISECONDS, [this] { pumpDeviceInput(); });
    }
}

void Shell::pumpDeviceInput()
{
    devicePumpArmed_ = false;
    if (!inputDevices_) return;
    inputDevices_->pump();
    if (inputDevices_->needsPump()) {
        devicePumpArmed_ = true;
        window_.startTimer(DEVICE_PUMP_MILLISECONDS, [this] { pumpDeviceInput(); });
    }
}

void Shell::stopDeviceInput()
{
    window_.stopDeviceInput();
    if (DocumentController* c = theController()) c->input().setPointerDevices(nullptr);
    if (inputDevices_) {
        inputDevices_->shutdown();
        inputDevices_->setController(nullptr);
    }
    inputDevices_.reset();
}

// ---------------------------------------------------------------------------------------
// [SECTION] Shutdown
// ---------------------------------------------------------------------------------------

void Shell::shutDown()
{
    DocumentController* controller = theController();
    // The save-before-exit prompt. Saved or declined, the recovery copy goes; a save
    // that failed keeps it for the next start.
    if (controller && !controller->isClean()) {
        if (controller->files().askSaveBeforeExit() != MessageAnswer::Other) controller->recovery().forget();
    } else if (controller) {
        controller->recovery().forget();
    }
    tearDown();
}

void Shell::endOnSignal()
{
    endSignal = 0;
    if (DocumentController* controller = theController()) {
        controller->files().finishPendingSave();
        controller->tools().finishInteraction();
        controller->recovery().writeNow();
    }
    tearDown();
}

void Shell::tearDown()
{
    DocumentController* controller = theController();
    // Window placement and the saved state are written while the panels still stand.
    if (controller) store_.writeNow(*controller, window_);
    // Leave the screen mode, stop pens and touch, destroy the controller (and with it the engine).
    if (ScreenMode* mode = currentMode()) mode->leave();
    stopDeviceInput();
    // The interface's textures go while the GL context is still there.
    stopInterface();
    setTheController(nullptr);
    menus_.setController(nullptr);
    delete controller;
    // The crash handler goes last, with the ending signals.
    crash::uninstall();
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) ::signal(signalNumber, SIG_DFL);
    window_.exitProcess(0);
    __builtin_unreachable();
}
