// The shell: process start-up in its fixed order, the window callbacks, drawing one
// frame, and the ordered shutdown.
#pragma once

#include "Menus/MenuCommands.h"
#include "App/ScreenMode.h"
#include "State/AppStateStore.h"
#include "WindowLayer.h"

#include <memory>
#include <string>
#include <vector>

class DocumentController;
class InputDevices;
struct GUIFontManager;

class Shell {
public:
    explicit Shell(WindowLayer& window);
    ~Shell();

    // Runs start-up and enters the main loop; does not return.
    [[noreturn]] void run(int argc, char** argv);
    // Started by the crash handler (CrashHandler.h): start-up first asks about the
    // crashed process's report, and offers its recovery copy.
    void setAfterCrash(int64_t crashedPid, const std::string& report);

    // The steps, callable on their own by tests.
    void startUp(int argc, char** argv);
    void drawFrame();
    void reshape(int32_t width, int32_t height);
    void windowMoved(int32_t left, int32_t top);
    void closeRequested();
    [[noreturn]] void shutDown();
    // SIGTERM, SIGHUP (logout, shutdown) and SIGINT: the unsaved changes go to the
    // recovery copy, then the program ends without asking anything.
    [[noreturn]] void endOnSignal();
    // A periodic step: the recovery copy's tick, and the end a signal asked for.
    void recoveryTick();
    // Special keys: menu commands (WINDOW_MENU_FIRST and up) and the developer
    // shortcuts (Shift+F1 to Shift+F9).
    void specialKey(int32_t key, int32_t x, int32_t y);
    void mouseButton(int32_t button, int32_t buttonState, int32_t x, int32_t y);

    MenuCommands& menuCommands() { return menus_; }
    // Pens and touch: null until start-up opens them and after shutdown closes them.
    InputDevices* inputDevices() { return inputDevices_.get(); }

    // Where the window goes: the saved rectangle when it lies wholly on the screen,
    // else 100 pixels in from the screen's corner, screen size less 200, maximised.
    static WindowRect placeWindow(const WindowRect& saved, bool savedMaximised, const WindowRect& screen,
                                  bool* maximised);
    // The large interface: a screen wider than 2048 pixels or of 192 DPI and more.
    static bool wantsLargeInterface(const WindowRect& screen, double dotsPerInch);
    // The "UI Scaling" preference: 0 never large, 2 always, 1 ("Auto") as `automatic` says.
    static bool largeInterfaceFor(int32_t scaling, bool automatic);
    // The state file as this run read it and keeps it.
    AppStateStore& stateStore() { return store_; }
    // A periodic step: the state file written shortly after a change.
    void stateTick();
    // The first program argument up to its last '/' or '\\', then "Application/Resources".
    static std::string resourceDirectory(const char* firstArgument);

private:
    ScreenMode* currentMode();
    void pumpToolkit();
    void startDeviceInput(DocumentController& controller);
    void deviceInput(const DeviceInputRecord& record);
    void pumpDeviceInput();
    void stopDeviceInput();
    // The font manager and the HUD, and their hooks into the controller and the menus.
    void startInterface(DocumentController& controller, const std::string& resources);
    void stopInterface();
    void updateLargeInterface(DocumentController& controller);
    // What every end shares once the questions are over: leave the mode, stop the
    // devices and the interface, destroy the controller, exit 0.
    [[noreturn]] void tearDown();

    WindowLayer& window_;
    MenuCommands menus_;
    std::vector<std::unique_ptr<ScreenMode>> modes_;
    int currentModeIndex_ = -1;
    int requestedModeIndex_ = 0;
    bool startupDone_ = false;
    std::unique_ptr<InputDevices> inputDevices_;
    bool devicePumpArmed_ = false;
    AppStateStore store_;
    GUIFontManager* fonts_ = nullptr;
    int64_t crashedPid_ = 0;
    std::string crashReport_;
};
