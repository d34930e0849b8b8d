/*
 * Builds and tears down the controller and manages its single engine-owned canvas. The
 * process-wide pointer set here is read by onDocument handlers each time they run. create makes
 * the engine, checks OpenGL support, then makes the canvas with its first layer, papers and tools,
 * and any failure after allocation ends in fatal(). A new canvas comes either from
 * startEmptyCanvas or from dropCanvas followed by replaceCanvas, and createCanvas gives each one
 * the stored smoothing level.
 */
#include "Document/DocumentController.h"

#include "App/Fatal.h"
#include "App/GlRequirements.h"
#include "Paths.h"

namespace {

DocumentController* globalController = nullptr;

}  // namespace

DocumentController* theController() { return globalController; }
void setTheController(DocumentController* controller) { globalController = controller; }

std::function<void(const char*)> onDocument(DocumentAction action)
{
    return [action = std::move(action)](const char*) {
        // The controller is looked up when the handler runs, so a handler kept past shutdown does
        // nothing.
        if (DocumentController* controller = theController()) action(*controller);
    };
}

DocumentController::DocumentController(WindowLayer& window) : window_(window) {}

std::unique_ptr<DocumentController> DocumentController::create(WindowLayer& window,
                                                               const std::string& resourceDirectory)
{
    // With nothrow, a failed allocation returns nullptr instead of throwing, which is the one
    // non-fatal failure create reports.
    std::unique_ptr<DocumentController> controller(new (std::nothrow) DocumentController(window));
    if (!controller) return nullptr;
    DocumentController& c = *controller;
    // Longer directories are cut to RESOURCE_DIRECTORY_LIMIT (2047) bytes.
    c.interfaceState_.resourceDirectory = resourceDirectory.substr(0, RESOURCE_DIRECTORY_LIMIT);

    c.engine_ = gfxCreateSystem();
    if (!c.engine_) fatal(nullptr, GFX_ERR_INVALID);

    const int32_t glResult = checkOpenGlRequirements(window);
    if (glResult != GFX_OK) fatal(nullptr, glResult);

    c.canvas_ = c.createCanvas();
    if (!c.canvas_) fatal(nullptr, gfxGetLastError(c.engine_));
    c.layers_.newLayer();  // "Layer 1"

    c.papers_.load(c.interfaceState_.resourceDirectory);
    c.requestRedraw();
    c.papers_.applyDefault();

    c.tools_.initialise();
    // A freshly built canvas counts as saved.
    c.cleanFlag_ = 1;
    return controller;
}

DocumentController::~DocumentController()
{
    // A file still being written needs the engine's memory hooks; its outcome is told.
    files_.finishPendingSave();
    recovery_.finishWriting();
    tools_.finishInteraction();
    pins_.reset();
    // Destroying the system destroys every canvas it still holds.
    if (engine_) gfxDestroySystem(engine_);
    engine_ = nullptr;
    canvas_ = nullptr;
}

GfxSketch* DocumentController::createCanvas()
{
    GfxSketchAttributes attributes;
    attributes.flags = GFX_SKETCH_PEN_COLOUR | GFX_SKETCH_SMOOTHING_LEVEL;  // pen colour: black until the colour panel exists
    // Every new canvas picks up the level last given to setSmoothingLevel.
    attributes.smoothingLevel = smoothingLevel_;
    return gfxCreateSketch(engine_, &attributes);
}

void DocumentController::startEmptyCanvas()
{
    if (!engine_) fatal(this, GFX_ERR_INVALID);
    gfxDestroySketch(canvas_);
    canvas_ = createCanvas();
    if (!canvas_) fatal(this, gfxGetLastError(engine_));

    pins_.reset();
    // forgetFile records the old file's folder as the last used one before clearing the name.
    files_.forgetFile();
    // Counters restart before the first layer is added, so its name is numbered from the start
    // again.
    layers_.restartCounters();
    layers_.newLayer();
    // Before the window has a size, the viewport is left for a later resize.
    if (windowState_.clientWidth > 0 && windowState_.clientHeight > 0)
        gfxSetViewport(canvas_, 0, 0, static_cast<float>(windowState_.clientWidth),
                       static_cast<float>(windowState_.clientHeight));
    // The on/off choice is kept and the factor goes back to 1.
    tools_.setPenScaling(tools_.penScalesWithZoom(), 1.0f);
    tools_.afterNewCanvas();
    papers_.applyDefault();
    interfaceState_.layersChanged = interfaceState_.penChanged = interfaceState_.documentChanged = true;
    cleanFlag_ = 1;
    requestRedraw();
}

void DocumentController::dropCanvas()
{
    if (!engine_) fatal(this, GFX_ERR_INVALID);
    // canvas_ stays null until replaceCanvas, so nothing may draw in between.
    gfxDestroySketch(canvas_);
    canvas_ = nullptr;
}

void DocumentController::replaceCanvas(GfxSketch* canvas)
{
    // The controller owns the given canvas from here on and destroys the old one.
    gfxDestroySketch(canvas_);
    canvas_ = canvas;
}

void DocumentController::setSmoothingLevel(int32_t level)
{
    smoothingLevel_ = level;
    GfxSketchAttributes attributes;
    attributes.flags = GFX_SKETCH_SMOOTHING_LEVEL;
    attributes.smoothingLevel = level;
    gfxSetSketchAttributes(canvas_, &attributes);
}

void DocumentController::checkEngine()
{
    // The fatal boxes keep the window drawn and its timers running; the checks made
    // meanwhile must not stack more boxes: the program is ending already.
    if (fatalInProgress()) return;
    if (!engine_) fatal(this, GFX_ERR_INVALID);
    const int32_t code = gfxGetLastError(engine_);
    if (code != GFX_OK) fatal(this, code);
}

bool DocumentController::isClean()
{
    // A background save marks the document clean when it starts and marks it changed again if it
    // fails, so waiting makes the answer hold.
    files_.finishPendingSave();
    return cleanFlag_ != 0;
}

void DocumentController::requestRedraw() { window_.postRedisplay(); }

void DocumentController::setTitle(const std::string& name) { window_.setTitle("Vellumin-Free - " + name); }

void DocumentController::showDocumentTitle()
{
    // titleName gives the file name, or "Untitled", and adds " (partly read)" when a partly read
    // document has no file name.
    setTitle(files_.titleName());
}
