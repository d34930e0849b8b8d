#include "Document/DocumentFiles.h"

#include "Document/DocumentController.h"

#include "Document/ArtFile.h"
#include "App/ErrorMessages.h"
#include "App/Fatal.h"
#include "Paths.h"
#include "Support/DurableFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr size_t PATH_LIMIT = 1023;
constexpr int32_t SAVE_POLL_MILLISECONDS = 20;
constexpr const char* PARTLY_READ_WARNING =
    "Part of this document could not be read: the canvas shows only what could.\n"
    "To keep the file as it is, save the canvas under a new name (File > Save As).";

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] Open
// ---------------------------------------------------------------------------------------

void DocumentFiles::applyArtHeader(const ArtHeader& header)
{
    // Kinds 127 and 128 predate these fields: their pen-scale state stays as it is.
    if (header.kind != ART_KIND_OLD_PRESET_15 && header.kind != ART_KIND_OLD_PRESET_18)
        document_.tools().setPenScaling(header.penScaleOn != 0, header.penScaleFactor);
    document_.papers().setSelected(header.paperIndex);
    document_.layers().setNameCounter(header.layerCounter);
    std::vector<PinFileRecord> records;
    records.reserve(header.pins.size());
    for (const ArtPin& pin : header.pins) {
        PinFileRecord record;
        std::memcpy(record.view, pin.view, sizeof record.view);
        record.name = pin.name;
        records.push_back(record);
    }
    document_.pins().loadFileRecords(records);
}

bool DocumentFiles::openDocument(const std::string& path) { return openFrom(path, path, false); }

bool DocumentFiles::openRecovered(const std::string& copy, const std::string& documentPath)
{
    return openFrom(copy, documentPath, true);
}

bool DocumentFiles::openFrom(const std::string& source, const std::string& documentPath, bool recovered)
{
    document_.window().setCursor(CursorKind::Busy);
    document_.tools().finishInteraction();

    // The file is read beside the canvas on screen, which goes only once the new one
    // exists: a file that cannot be loaded leaves the user's canvas (and its unsaved
    // work) as it was.
    ArtSketchSink sink(document_.engine());
    ArtReadResult result = readArtFile(source, sink);
    GfxSketch* canvas = result.status == ArtReadStatus::Ok ? sink.takeSketch() : nullptr;
    if (!canvas) {
        showWarning(&document_, "Sorry, Vellumin was unable to load the .art file");
        document_.requestRedraw();
        document_.tools().restoreCursor();
        return false;
    }
    const bool partlyRead = artLoadIncomplete(sink.report());
    document_.pins().reset();
    document_.replaceCanvas(canvas);
    fileName_ = documentPath.substr(0, PATH_LIMIT);
    dialogFolders_.noteUsed(documentPath);  // a partly read one, saved elsewhere, starts beside it
    fileTime_ = artFileModificationTime(documentPath);
    readByArtReader_ = !recovered;
    documentFormat_ = recovered ? 0 : result.formatFlag;
    // What could be read is shown, but it is not the document: without a file name,
    // Save asks where to write it instead of overwriting the file with a part of it.
    hasFileName_ = !partlyRead && !documentPath.empty();
    partlyRead_ = partlyRead;
    document_.layers().forgetAdded();
    applyArtHeader(result.header);
    document_.setSmoothingLevel(document_.smoothingLevel());
    finishOpen(documentPath);
    // Recovered changes are the document's unsaved ones: saving them is the user's call.
    if (recovered) {
        document_.markChanged();
        document_.showDocumentTitle();
    }
    if (partlyRead) showWarning(&document_, PARTLY_READ_WARNING);
    return true;
}

void DocumentFiles::finishOpen(const std::string& path)
{
    const int32_t width = document_.windowState().clientWidth, height = document_.windowState().clientHeight;
    if (width > 0 && height > 0)
        gfxSetViewport(document_.canvas(), 0, 0, static_cast<float>(width), static_cast<float>(height));
    document_.checkEngine();
    document_.tools().resetPenScaleUnlessScaling();
    document_.tools().afterNewCanvas();
    InterfaceState& interface = document_.interfaceState();
    interface.layersChanged = interface.penChanged = interface.documentChanged = true;
    document_.markClean();
    if (!path.empty()) addRecentFile(path);
    document_.requestRedraw();
    // The title names the file, as at start-up (not the whole path).
    document_.showDocumentTitle();
    document_.window().drawFrameNow();
    document_.tools().restoreCursor();
}

void DocumentFiles::openDocumentCommand()
{
    if (askSaveChanges() == MessageAnswer::Other) return;
    FileDialogRequest request;
    request.title = "Open Canvas";
    request.filter = ART_FILE_DIALOG_FILTER;
    request.initialPath = dialogFolders_.documentFolder(hasFileName_ ? fileName_ : std::string());
    document_.window().setCursor(CursorKind::Arrow);
    std::string path = document_.window().chooseOpenPath(request);
    document_.tools().restoreCursor();
    if (path.empty()) return;
    dialogFolders_.noteUsed(path);
    openDocument(path);
}

void DocumentFiles::openRecentCommand(int32_t index)
{
    if (askSaveChanges() == MessageAnswer::Other) return;
    std::string path = index >= 0 && index < recentFileCount_ ? recentFiles_[static_cast<size_t>(index)] : std::string();
    openDocument(path);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Save
// ---------------------------------------------------------------------------------------

bool DocumentFiles::saveDocument(const std::string& path)
{
    document_.tools().finishInteraction();
    finishPendingSave();  // a second save waits for the first
    if (!overwriteAllowed(path)) return false;

    const ArtHeader header = fileHeader(true);
    ArtSketchSource source(document_.canvas());
    int systemError = 0;
    const int32_t code = writeArtFile(&source, &header, nullptr, path, 0, &systemError);
    if (code != ART_OK) {
        // The previous file is untouched and the canvas is still unsaved: tell the user
        // and let them try elsewhere rather than stopping the program.
        showWarning(&document_, saveFailureMessage(code, path, systemError));
        return false;
    }
    hasFileName_ = true;
    partlyRead_ = false;
    document_.markClean();
    fileName_ = path.substr(0, PATH_LIMIT);
    fileTime_ = static_cast<int64_t>(std::time(nullptr));
    readByArtReader_ = false;
    addRecentFile(path);
    return true;
}

bool DocumentFiles::overwriteAllowed(const std::string& path)
{
    const int64_t modified = artFileModificationTime(path);
    if (modified == 0 || modified <= fileTime_) return true;
    return showMessage(&document_, "This file has changed since last save. Do you want to override it?", "Warning",
                       MessageKind::Question) == MessageAnswer::Yes;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Saving in the background
// ---------------------------------------------------------------------------------------

// The question about a file changed by someone else, then the canvas written down
// (the quick part). False when nothing is to be written.
bool DocumentFiles::prepareSave(const std::string& path, SaveJob* job)
{
    document_.tools().finishInteraction();
    finishPendingSave();  // a second save waits for the first
    if (!overwriteAllowed(path)) return false;
    GfxSketch* canvas = document_.canvas();
    job->path = path;
    job->header = fileHeader(true);
    job->format = 0;
    job->system = document_.engine();
    job->raw = canvas ? gfxSerializeSketchRaw(canvas, job->format, &job->rawBytes) : nullptr;
    if (!job->raw) {
        const int32_t code = canvas ? gfxGetLastError(document_.engine()) : ART_ERROR_NO_DOCUMENT;
        showWarning(&document_, messageFor(code != GFX_OK ? code : GFX_ERR_FAILED));
        return false;
    }
    return true;
}

bool DocumentFiles::saveDocumentInBackground(const std::string& path)
{
    SaveJob job;
    if (!prepareSave(path, &job)) return false;
    // What the file will hold is fixed now: the document counts as saved from here,
    // and anything drawn meanwhile makes it unsaved again as usual.
    const FileIdentity previous{hasFileName_, fileName_, fileTime_, readByArtReader_, partlyRead_};
    hasFileName_ = true;
    partlyRead_ = false;
    document_.markClean();
    fileName_ = path.substr(0, PATH_LIMIT);
    readByArtReader_ = false;
    saveWorker_.start(std::move(job),
                      [this, previous](const SaveOutcome& outcome) { finishBackgroundSave(outcome, previous); });
    pollBackgroundSave();
    return true;
}

void DocumentFiles::finishBackgroundSave(const SaveOutcome& outcome, const FileIdentity& previous)
{
    if (outcome.code == ART_OK) {
        // The file's own time, so our next save does not take it for someone else's change.
        fileTime_ = std::max(static_cast<int64_t>(std::time(nullptr)), artFileModificationTime(outcome.path));
        addRecentFile(outcome.path);
        return;
    }
    // As a failed save always did: the old file is untouched, the canvas is unsaved.
    hasFileName_ = previous.hasFileName;
    fileName_ = previous.fileName;
    fileTime_ = previous.fileTime;
    readByArtReader_ = previous.readByArtReader;
    partlyRead_ = previous.partlyRead;
    document_.markChanged();
    document_.showDocumentTitle();
    showWarning(&document_, saveFailureMessage(outcome.code, outcome.path, outcome.systemError));
}

// Completions arrive on the main thread through a short timer while a save runs.
void DocumentFiles::pollBackgroundSave()
{
    saveWorker_.deliverCompleted();
    if (saveWorker_.busy()) document_.window().startTimer(SAVE_POLL_MILLISECONDS, [this] { pollBackgroundSave(); });
}

void DocumentFiles::finishPendingSave() { saveWorker_.wait(); }

bool DocumentFiles::savePending() { return saveWorker_.busy(); }

ArtHeader DocumentFiles::fileHeader(bool withPins)
{
    ArtHeader header;
    artWriterIdentification(header.writerId);
    header.penScaleOn = document_.tools().penScalesWithZoom() ? 1 : 0;
    header.penScaleFactor = document_.tools().penScaleFactor();
    header.paperIndex = document_.papers().selected();
    header.layerCounter = document_.layers().nameCounter();
    if (withPins) {
        for (const PinFileRecord& record : pinFileRecords(document_.pins().list())) {
            ArtPin pin;
            std::memcpy(pin.view, record.view, sizeof pin.view);
            pin.name = record.name;
            header.pins.push_back(pin);
        }
    }
    header.kind = header.pins.empty() ? ART_KIND_DOCUMENT : ART_KIND_DOCUMENT_PINS;
    return header;
}

void DocumentFiles::saveToChosenPath(const std::string& path)
{
    if (path.empty()) return;
    document_.window().setCursor(CursorKind::Busy);
    saveDocumentInBackground(path);
    document_.showDocumentTitle();
    document_.window().drawFrameNow();
    document_.tools().restoreCursor();
}

void DocumentFiles::saveCommand() { saveToChosenPath(chooseSavePath()); }

void DocumentFiles::saveAsCommand() { saveToChosenPath(chooseSaveAsPath()); }

// ---------------------------------------------------------------------------------------
// [SECTION] New, and the questions around every flow
// ---------------------------------------------------------------------------------------

void DocumentFiles::newDocument()
{
    if (askSaveChanges() == MessageAnswer::Other) return;
    document_.tools().finishInteraction();
    document_.startEmptyCanvas();
}

void DocumentFiles::forgetFile()
{
    if (hasFileName_) dialogFolders_.noteUsed(fileName_);
    partlyRead_ = false;
    hasFileName_ = false;
    fileName_.clear();
    readByArtReader_ = false;
    fileTime_ = 0;
}

MessageAnswer DocumentFiles::askSaveChanges()
{
    finishPendingSave();
    if (document_.isClean()) return MessageAnswer::No;
    const MessageAnswer answer = showMessage(&document_, "Save changes?", "Save Changes", MessageKind::WarningYesNoCancel);
    if (answer == MessageAnswer::Yes) {
        const std::string path = chooseSavePath();
        if (path.empty()) return MessageAnswer::Other;
        document_.window().setCursor(CursorKind::Busy);
        const bool saved = saveDocument(path);
        document_.requestRedraw();
        document_.tools().restoreCursor();
        // A save that failed must not let New, Open or Exit throw the work away.
        return saved ? MessageAnswer::Yes : MessageAnswer::Other;
    }
    return answer == MessageAnswer::No ? MessageAnswer::No : MessageAnswer::Other;
}

MessageAnswer DocumentFiles::askSaveBeforeExit()
{
    finishPendingSave();
    if (document_.isClean()) return MessageAnswer::No;
    if (showMessage(&document_, "Save changes before exiting?", "Save Changes", MessageKind::Question) !=
        MessageAnswer::Yes)
        return MessageAnswer::No;
    const std::string path = chooseSavePath();
    if (path.empty()) return MessageAnswer::Other;
    const bool saved = saveDocument(path);
    document_.requestRedraw();
    return saved ? MessageAnswer::Yes : MessageAnswer::Other;
}

std::string DocumentFiles::titleName() const
{
    if (hasFileName_) return paths::fileNameOf(fileName_);
    const std::string name = fileName_.empty() ? std::string("Untitled") : paths::fileNameOf(fileName_);
    return partlyRead_ ? name + " (partly read)" : name;
}

std::string DocumentFiles::chooseSavePath()
{
    if (hasFileName_) return fileName_;
    return chooseSaveAsPath();
}

std::string DocumentFiles::chooseSaveAsPath() { return chooseArtSavePath("Save Canvas As"); }

std::string DocumentFiles::chooseArtSavePath(const char* title)
{
    FileDialogRequest request;
    request.title = title;
    request.filter = ART_FILE_DIALOG_FILTER;
    request.defaultExtension = "art";
    request.initialPath = dialogFolders_.savePath(hasFileName_ ? fileName_ : std::string());
    document_.window().setCursor(CursorKind::Arrow);
    std::string path = document_.window().chooseSavePath(request);
    document_.tools().restoreCursor();
    if (!path.empty()) dialogFolders_.noteUsed(path);
    return path;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Recent files
// ---------------------------------------------------------------------------------------

void DocumentFiles::removeAbandonedSaves(const std::string& alsoBeside)
{
    std::vector<std::string> folders;
    auto add = [&folders](const std::string& path) {
        if (path.empty()) return;
        std::string folder = paths::folderOf(path);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    };
    for (int32_t i = 0; i < recentFileCount_; ++i) add(recentFiles_[static_cast<size_t>(i)]);
    add(alsoBeside);
    for (const std::string& folder : folders) removeAbandonedTemporaryFiles(folder);
}

void DocumentFiles::addRecentFile(const std::string& path)
{
    std::string entry = path.substr(0, PATH_LIMIT);
    int32_t found = -1;
    for (int32_t i = 0; i < recentFileCount_; ++i) {
        if (recentFiles_[static_cast<size_t>(i)] == entry) found = i;
    }
    int32_t last = found >= 0 ? found : std::min(recentFileCount_, RECENT_CAPACITY - 1);
    for (int32_t i = last; i > 0; --i) recentFiles_[static_cast<size_t>(i)] = recentFiles_[static_cast<size_t>(i - 1)];
    recentFiles_[0] = entry;
    if (found < 0 && recentFileCount_ < RECENT_CAPACITY) ++recentFileCount_;
    document_.interfaceState().recentFilesChanged = true;
}
