// AppStateStore: the running program's side of the application state file — what it
// takes from the file at start, what it gathers into the file, and the writes: at
// shutdown, and shortly after any change so a killed program keeps the user's settings.
//
// Start-up (Shell): readAtStart() before the window exists (its placement comes from
// it), applyToProgram() once the controller exists and before the HUD is built,
// applyLayout() after the HUD is built and before its first layout, applyBindings()
// after the default keys and before VELLUMIN_STARTUP_SCRIPT, applyColour() and
// applyPaper() after the first document.
// While running: tick() from a timer. Shutdown: writeNow() before the interface goes.
#pragma once

#include "State/AppStateFile.h"

#include <string>
#include <vector>

class DocumentController;
class WindowLayer;

class AppStateStore {
public:
    // The smallest time between two writes made because something changed.
    static constexpr double CHANGE_WRITE_SECONDS = 1.0;
    // How often tick() should run.
    static constexpr int32_t TICK_MILLISECONDS = 250;

    // Reads the state file through the start-up guard (the checkpoint and the ".crash"
    // marker); the legacy file when the current one is missing. Failures give defaults.
    void readAtStart();
    const appstate::AppState& state() const { return state_; }
    appstate::AppState& state() { return state_; }
    const appstate::ReadOutcome& outcome() const { return outcome_; }
    const std::string& path() const { return path_; }

    // Cursor, smoothing, pen scaling, paper, preferences, theme and recent files go to
    // the program.
    void applyToProgram(DocumentController& controller) const;
    // The saved pen colour on the canvas and in the colour panel, once the first
    // document (which starts black) is there.
    void applyColour(DocumentController& controller) const;
    // The saved paper, its strength and colour on a new first document (an opened one
    // keeps its own); the document stays clean.
    void applyPaper(DocumentController& controller) const;
    // The HUD's saved layout records (its first layout places the panels by them).
    void applyLayout() const;
    // The stored "bind" lines, run after the default bindings.
    void applyBindings() const;

    // Gathers what the program holds now (window placement from `window`).
    void capture(DocumentController& controller, const WindowLayer& window);

    // Captures and writes when what would be written differs from the last file and
    // CHANGE_WRITE_SECONDS passed since the last write. True when it wrote.
    bool tick(DocumentController& controller, const WindowLayer& window, double nowSeconds);
    // Captures and writes at once (shutdown).
    bool writeNow(DocumentController& controller, const WindowLayer& window);

private:
    bool write(double nowSeconds);

    appstate::AppState state_;
    appstate::ReadOutcome outcome_;
    std::string path_;
    std::vector<uint8_t> lastWritten_;
    double lastWriteSeconds_ = -1.0e9;
};
