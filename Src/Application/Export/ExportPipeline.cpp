/*
 * Runs the "Export Image" command from start to finish. exportImage sets up or reuses the
 * process-wide settings, then alternates the options dialog and the save dialog until a path is
 * chosen or the options are cancelled. It then takes a snapshot of the canvas and pins and hands
 * the file names to runExport, with a WindowExportDisplay that passes progress and overwrite
 * questions to the progress dialog. The settings record, the busy flag and the last folder are
 * file-level state shared by every call. exportEnvironment and exportCanvas are called fresh each
 * time, so they always reflect the current window, pins and marquee.
 */
#include "Export/ExportPipeline.h"

#include "Document/DocumentController.h"
#include "Export/ExportFramebuffer.h"
#include "App/Fatal.h"
#include "Paths.h"

#include <cstdlib>
#include <cstring>

namespace {

// Edited in place by the options dialog through exportImage, so each export starts from the
// choices of the previous one.
ExportSettings settingsRecord;
// While false, the next exportImage replaces settingsRecord with defaults built from the current
// environment.
bool settingsSet = false;
bool exporting = false;           // one export at a time (dialogs pump events)
// Set from each chosen save path and emptied only by forgetExportSettings.
std::string lastExportFolder;     // kept while the program runs

// The progress dialog and the overwrite box as the loop sees them.
class WindowExportDisplay : public ExportDisplay {
public:
    WindowExportDisplay(WindowLayer& window, ExportProgressDialog& dialog, ExportFramebuffer& framebuffer)
        : window_(window), dialog_(dialog), framebuffer_(framebuffer)
    {
    }
    bool cancelRequested() override { return dialog_.cancelRequested(); }
    void pumpEvents() override { dialog_.pumpEvents(); }
    void rowExported(std::size_t row) override { dialog_.rowExported(row); }
    void rowSkipped(std::size_t row) override { dialog_.rowSkipped(row); }
    OverwriteAnswer askOverwrite(const std::string& fileName) override
    {
        // The box's own loop may draw the window: it must draw into the window.
        framebuffer_.release();
        const OverwriteAnswer answer = window_.askOverwrite(overwriteQuestion(fileName), OVERWRITE_CAPTION);
        // Rebinding before returning makes the loop's next render go off-screen again.
        framebuffer_.bind();
        return answer;
    }

private:
    WindowLayer& window_;
    ExportProgressDialog& dialog_;
    ExportFramebuffer& framebuffer_;
};

// The order of preference is the last export's folder, then the document's folder, then $HOME with
// a slash appended, then "/" when HOME is unset or empty.
std::string startFolder(DocumentController& controller)
{
    if (!lastExportFolder.empty()) return lastExportFolder;
    if (controller.files().hasFileName()) {
        const std::string folder = paths::folderOf(controller.files().fileName());
        if (!folder.empty()) return folder;
    }
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/" : std::string("/");
}

// For example, "/a/sketch.v2.tiles" gives "sketch.v2" plus the type's extension. A name like
// ".hidden" keeps its dot because the cut needs dot > 0.
std::string startName(DocumentController& controller, int32_t fileType)
{
    std::string name = "Untitled";
    if (controller.files().hasFileName()) {
        name = paths::fileNameOf(controller.files().fileName());
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.resize(dot);
    }
    return name + exportExtension(fileType);
}

// The save dialog; empty when cancelled.
std::string chooseExportPath(DocumentController& controller, const ExportSettings& settings)
{
    FileDialogRequest request;
    request.title = "Export Image";
    request.filter = exportFileFilter(settings.fileType);
    // The + 1 steps past the first character of the extension string.
    request.defaultExtension = exportExtension(settings.fileType) + 1;
    std::string folder = startFolder(controller);
    // Adds a separator so that a folder returned without a trailing slash still joins cleanly with
    // the file name.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    request.initialPath = folder + startName(controller, settings.fileType);
    return controller.window().chooseSavePath(request);
}

}  // namespace

ExportSettings& exportSettings() { return settingsRecord; }

void forgetExportSettings()
{
    settingsRecord = ExportSettings{};
    settingsSet = false;
    lastExportFolder.clear();
}

// The window size is the viewport's width and height entries (2 and 3), truncated to whole pixels.
ExportEnvironment exportEnvironment(DocumentController& controller)
{
    ExportEnvironment environment;
    float viewport[4] = {0, 0, 0, 0};
    gfxGetViewport(controller.canvas(), viewport);
    environment.windowWidth = static_cast<int32_t>(viewport[2]);
    environment.windowHeight = static_cast<int32_t>(viewport[3]);
    environment.pinCount = static_cast<int32_t>(controller.pins().list().pins.size());
    const Marquee& marquee = controller.tools().state().marquee;
    // A marquee with a zero side counts as no selection, so hasSelection stays false.
    if (marquee.shown && marquee.width != 0 && marquee.height != 0) {
        environment.hasSelection = true;
        // The marquee may have been dragged from any corner.
        environment.selection.x = marquee.width < 0 ? marquee.x + marquee.width : marquee.x;
        environment.selection.y = marquee.height < 0 ? marquee.y + marquee.height : marquee.y;
        // For example, a drag starting at x 100 with width -40 gives a selection at x 60 with
        // width 40.
        environment.selection.width = marquee.width < 0 ? -marquee.width : marquee.width;
        environment.selection.height = marquee.height < 0 ? -marquee.height : marquee.height;
    }
    return environment;
}

ExportCanvas exportCanvas(DocumentController& controller)
{
    ExportCanvas canvas;
    canvas.sketch = controller.canvas();
    // The window size comes from exportEnvironment, so pins are framed in the same window the
    // options dialog measured.
    const ExportEnvironment environment = exportEnvironment(controller);
    canvas.windowWidth = environment.windowWidth;
    canvas.windowHeight = environment.windowHeight;
    for (const Pin& pin : controller.pins().list().pins) {
        ExportPin exported;
        exported.name = pin.name;
        // Copies all 16 floats of the pin's view matrix.
        std::memcpy(exported.view, pin.view, sizeof exported.view);
        canvas.pins.push_back(exported);
    }
    return canvas;
}

std::string overwriteQuestion(const std::string& fileName)
{
    return "The file: " + fileName + " already exists. \nDo you want to overwrite it?";
}

std::string exportFailureMessage(int32_t fileType, const ExportOutcome& outcome, const std::string& path)
{
    // Success and a user cancel both give an empty message, which exportImage treats as nothing to
    // show.
    if (outcome.ok() || outcome.status == ExportStatus::Cancelled) return {};
    // Every PSD failure gets the single PSD message, before file or engine reasons are looked at.
    if (fileType == EXPORT_FILE_PSD) return EXPORT_PSD_MESSAGE;
    if (outcome.status == ExportStatus::FileFailed)
        return "The image could not be written to " + path + ": " + std::strerror(outcome.fileError) + ".";
    // For render failures, GFX_ERR_FAILED gives the out-of-memory text and any other engine error
    // gives the generic image text.
    return outcome.engineError == GFX_ERR_FAILED ? EXPORT_MEMORY_MESSAGE : EXPORT_IMAGE_MESSAGE;
}

namespace {

// Marks an export under way for as long as it lives: the dialogs' own loops keep the
// window answering, and a second Ctrl+E meanwhile must not start another export.
struct ExportUnderWay {
    ExportUnderWay() { exporting = true; }
    ~ExportUnderWay() { exporting = false; }
};

}  // namespace

bool exportImage(DocumentController& controller)
{
    // A call that arrives while another export runs, for example through a dialog's event loop,
    // returns false and changes nothing.
    if (exporting) return false;
    // The guard clears the flag on every return, including the early return when the options are
    // cancelled.
    const ExportUnderWay underWay;
    WindowLayer& window = controller.window();
    ExportSettings& settings = settingsRecord;
    if (!settingsSet) {
        settings = defaultExportSettings(exportEnvironment(controller));
        settingsSet = true;
    }

    // The options, then the save dialog; cancelling the save dialog returns to the options.
    window.setCursor(CursorKind::Arrow);
    std::string path;
    // An empty path means the save dialog was cancelled, so the options reopen with the settings
    // as the user left them.
    while (path.empty()) {
        // The environment is read again on each pass, so the dialog sees any change made while it
        // was away.
        if (!window.runExportOptions(settings, exportEnvironment(controller))) {
            controller.tools().restoreCursor();
            window.drawFrameNow();
            return false;
        }
        path = chooseExportPath(controller, settings);
    }
    lastExportFolder = paths::folderOf(path);
    settings.basePath = path;

    controller.tools().finishInteraction();
    if (settings.area != EXPORT_AREA_CANVAS) controller.tools().finishInteraction();
    const ExportCanvas canvas = exportCanvas(controller);
    const std::vector<std::string> names = exportFileNames(settings, canvas.pins);
    std::vector<std::string> shownNames;
    // The progress dialog lists bare file names, while runExport receives the full paths.
    for (const std::string& name : names) shownNames.push_back(paths::fileNameOf(name));

    ExportRunResult result;
    {
        std::unique_ptr<ExportProgressDialog> progress = window.openExportProgress(shownNames);
        ExportFramebuffer framebuffer(canvas.windowWidth, canvas.windowHeight);
        WindowExportDisplay display(window, *progress, framebuffer);
        result = runExport(canvas, settings, names, display);
        // Released before the warning box opens, so that the box's own loop draws into the window
        // rather than off-screen.
        framebuffer.release();
        const std::string message = exportFailureMessage(settings.fileType, result.outcome, result.failedPath);
        if (!message.empty()) showWarning(&controller, message);
        progress->close(result.outcome.ok());
    }
    controller.tools().restoreCursor();
    controller.requestRedraw();
    window.drawFrameNow();
    return true;
}
