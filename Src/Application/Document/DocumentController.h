// DocumentController: the one object between the window and the canvas engine.
//
// It owns the engine system and the current canvas, the document's cleanFlag, the
// window and interface sub-records, and the parts that do the work, each a class of
// its own folder:
//
//   files()      Document/DocumentFiles.h    new, open, save, save as, recent files
//   papers()     Canvas/Papers.h             the paper table and the chosen paper
//   layers()     Canvas/LayerOperations.h    the user-level layer operations
//   pins()       Canvas/Pins.h               named saved views
//   selection()  Canvas/Selection.h          the marquee, the floating selection, handles
//   images()     Canvas/ImageImport.h        "Import Image..."
//   tools()      Tools/ToolController.h      the current tool, pointer input, pens, cursors
//   view()       Tools/ViewNavigation.h      pan, zoom, rotate, mirror, fit, touch gestures
//   history()    Tools/UndoRedoFlow.h        undo and redo as the user reaches them
//   input()      Tools/InputRouting.h        the controller's side of the window callbacks
//
// A part receives the controller that owns it and reaches its siblings through it.
// The shell holds the only process-wide pointer (`theController()`), for the window
// callbacks, the command handlers and the crash prompt, which have no other way in.
#pragma once

#include "Canvas/ImageImport.h"
#include "Canvas/LayerOperations.h"
#include "Canvas/Papers.h"
#include "Canvas/Pins.h"
#include "Canvas/Selection.h"
#include "Document/DocumentFiles.h"
#include "Document/Recovery.h"
#include "Gfx.h"
#include "Menus/MenuModel.h"
#include "Tools/InputRouting.h"
#include "Tools/ToolController.h"
#include "Tools/UndoRedoFlow.h"
#include "Tools/ViewNavigation.h"
#include "WindowLayer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Window facts the controller keeps for the shell.
struct MainWindowState {
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    int32_t left = 0;
    int32_t top = 0;
    bool maximised = false;
    int32_t cursorMode = static_cast<int32_t>(CursorKind::BrushOutline);  // the configured CursorKind
    int32_t currentCursorMode = static_cast<int32_t>(CursorKind::BrushOutline);  // the one in force
    bool showCursor = true;
    CursorKind cursor = CursorKind::Arrow;
    double doubleClickSeconds = 0.2;
    bool opacityEnabled = false;     // window-opacity switch
    float opacity = 0.5f;
    bool pointerInside = true;
    MenuModel menuBar;               // File, Open Recent, Edit, Window and Help
};

// The interface's overlays (the pin map and the panels' pop-ups), by number.
inline constexpr int INTERFACE_OVERLAY_COUNT = 3;

// Interface facts raised for the GUI.
struct InterfaceState {
    std::string resourceDirectory;   // at most 2047 bytes
    bool largeInterface = false;
    bool largeInterfaceNeedsRebuild = false;
    bool dismissOverlay[INTERFACE_OVERLAY_COUNT] = {false, false, false};
    bool toolbarOnRight = true;      // a first start puts the toolbar at the top right
    bool layersChanged = false;
    bool penChanged = false;
    bool documentChanged = false;
    bool readyForLayout = false;     // the shell's step that lays the interface out has run
    bool recentFilesChanged = false; // the "Open Recent..." captions need updating

    // Preferences kept in the application state file (Edit > "Preferences...").
    int32_t interfaceScaling = 1;    // 0 "Use 1x", 1 "Auto", 2 "Use 2x"
    int32_t smoothingPreference = 0; // "Freehand Curve Smoothing" while a pen is near, 0..3
    bool touchInputEnabled = true;
    bool analyticsEnabled = true;    // "Collect usage and performance data"
    std::string analyticsClientId;
    bool showSplash = true;          // "Show splash screen on launch"

    // What the tools and the panels tell each other.
    bool overlayOpen[INTERFACE_OVERLAY_COUNT] = {false, false, false};  // set by the GUI
    bool paperColourTarget = false;  // the layers panel's paper entry takes picked colours
    bool keepCursor = false;         // the interface owns the cursor: tool switches leave it
    bool shapeDismiss = false;       // shape panel: dismissed by the user
    bool shapeRefresh = false;       // shape panel: show the new shape tool
    bool toolChanged = false;        // toolbar and shape panel: the current tool changed
    bool colourPicked = false;       // colour panel: a colour was picked (ToolState::pickedColour)
    bool navigationChanged = false;  // the canvas view moved: no pin is current any more
    int32_t layerHistoryKind = 0;    // layers panel: the layer entry (8, 9, 16) being undone or redone
    bool layersPanelRebuild = false; // layers panel: rebuild after a merge was undone or redone
};

class DocumentController {
public:
    static constexpr size_t RESOURCE_DIRECTORY_LIMIT = 2047;

    // Builds the controller, its engine and first canvas. Failures past the first
    // allocation stop the program through fatal() with their code; nullptr only when
    // the controller itself could not be allocated.
    static std::unique_ptr<DocumentController> create(WindowLayer& window, const std::string& resourceDirectory);
    ~DocumentController();
    DocumentController(const DocumentController&) = delete;
    DocumentController& operator=(const DocumentController&) = delete;

    // ---- the parts ----------------------------------------------------------------------
    DocumentFiles& files() { return files_; }
    Recovery& recovery() { return recovery_; }
    Papers& papers() { return papers_; }
    LayerOperations& layers() { return layers_; }
    Pins& pins() { return pins_; }
    Selection& selection() { return selection_; }
    ImageImport& images() { return images_; }
    ToolController& tools() { return tools_; }
    const ToolController& tools() const { return tools_; }
    ViewNavigation& view() { return view_; }
    UndoRedoFlow& history() { return history_; }
    InputRouting& input() { return input_; }

    // ---- the canvas -----------------------------------------------------------------------
    GfxSystem* engine() const { return engine_; }
    GfxSketch* canvas() const { return canvas_; }
    // Replaces the canvas with an empty one with its first layer, as New does.
    void startEmptyCanvas();
    // Drops the canvas (before a document is read into a new one); null until replaceCanvas.
    void dropCanvas();
    // Makes `canvas` (made by the engine from a document) the current one.
    void replaceCanvas(GfxSketch* canvas);
    // The smoothing level in force (4 while no stylus is near). Kept here so every
    // new or opened canvas gets it too.
    void setSmoothingLevel(int32_t level);
    int32_t smoothingLevel() const { return smoothingLevel_; }
    // Stops the program with the code when the engine reports an error.
    void checkEngine();

    // ---- the document's state ---------------------------------------------------------------
    // Waits for a background save first: the answer must hold if it fails.
    bool isClean();
    void markClean() { cleanFlag_ = 1; }
    void markChanged()
    {
        cleanFlag_ = 0;
        ++changeCount_;
    }
    // Without waiting for a background save (which counts as saved while it runs).
    bool hasUnsavedChanges() const { return cleanFlag_ == 0; }
    // Grows with every change: what the recovery copy compares against.
    uint64_t changeCount() const { return changeCount_; }

    // ---- the window -------------------------------------------------------------------------
    WindowLayer& window() const { return window_; }
    MainWindowState& windowState() { return windowState_; }
    InterfaceState& interfaceState() { return interfaceState_; }
    void requestRedraw();
    // "Vellumin-Free - " and the name.
    void setTitle(const std::string& name);
    // The title of the document as it stands: its file name, or "Untitled".
    void showDocumentTitle();

private:
    explicit DocumentController(WindowLayer& window);
    GfxSketch* createCanvas();

    WindowLayer& window_;
    GfxSystem* engine_ = nullptr;
    GfxSketch* canvas_ = nullptr;
    int32_t cleanFlag_ = 1;
    uint64_t changeCount_ = 0;
    int32_t smoothingLevel_ = 0;
    MainWindowState windowState_;
    InterfaceState interfaceState_;

    DocumentFiles files_{*this};
    Papers papers_{*this};
    LayerOperations layers_{*this};
    Pins pins_{*this};
    Selection selection_{*this};
    ImageImport images_{*this};
    ToolController tools_{*this};
    ViewNavigation view_{*this};
    UndoRedoFlow history_{*this};
    InputRouting input_{*this};
    Recovery recovery_{*this};
};

// The process-wide controller: null before creation and after shutdown.
DocumentController* theController();
void setTheController(DocumentController* controller);

// A command handler that runs `action` on the process-wide controller (nothing while
// there is none). The command registry outlives any one controller, so handlers look
// it up when they run; this is the one place they do.
using DocumentAction = std::function<void(DocumentController&)>;
std::function<void(const char*)> onDocument(DocumentAction action);
