// DocumentFiles: the document flows that touch files — new, open, open recent, save,
// save as — with the document's file identity, the recent files and the questions
// around them ("Save changes?", "This file has changed since last save...").
//
// A failed save leaves the old file as it was and the canvas unsaved, and tells the
// user which file and why; a failed open leaves the canvas as it was. The .art bytes
// are ArtFile.h's.
#pragma once

#include "Document/DialogFolders.h"
#include "Document/SaveWorker.h"
#include "Menus/MenuModel.h"
#include "WindowLayer.h"

#include <array>
#include <cstdint>
#include <string>

class DocumentController;
struct ArtHeader;

class DocumentFiles {
public:
    static constexpr int RECENT_CAPACITY = MENU_RECENT_COUNT;

    explicit DocumentFiles(DocumentController& document) : document_(document) {}

    // ---- the File menu's flows ----------------------------------------------------------
    // "Save changes?" first, then an empty canvas with its first layer.
    void newDocument();
    void openDocumentCommand();             // "Save changes?", then the "Open Canvas" dialog
    void openRecentCommand(int32_t index);  // entry 0..4 of the recent files
    void saveCommand();                     // the document's own path, else the dialog
    void saveAsCommand();

    // ---- the steps they share -----------------------------------------------------------
    // The answer of "Save changes?" as the caller acts on it: No when nothing is unsaved
    // or the user said No; Yes once saved; Other for Cancel or a save that failed.
    MessageAnswer askSaveChanges();
    // The shutdown's last offer to save (a crash's work is offered back from its
    // recovery copy instead: Recovery.h). No when nothing is unsaved or the user
    // declined, Yes once saved, Other when the save failed or was given no path.
    MessageAnswer askSaveBeforeExit();
    // The document's own file name when it has one, else the save dialog. Empty when none.
    std::string chooseSavePath();
    // The "Save Canvas As" dialog. Empty when nothing was chosen.
    std::string chooseSaveAsPath();
    // A save dialog for .art documents with this title. Empty when nothing was chosen.
    std::string chooseArtSavePath(const char* title);
    // Writes the canvas to `path` (asking first when someone else changed the file
    // since our last open or save); false when nothing was written. A failure is told
    // to the user and leaves the document as it was.
    bool saveDocument(const std::string& path);
    // The same in the background: the canvas is written down at once, compressed and
    // written by the save worker while the window stays usable; the document counts
    // as saved unless the write fails, which is then told and leaves the document
    // unsaved with its previous file name. False when nothing was started.
    bool saveDocumentInBackground(const std::string& path);
    // Waits for a background save still running and reports how it ended.
    void finishPendingSave();
    // Opens `path` into a new canvas. A file that cannot be loaded is told and leaves the
    // canvas as it was; one only partly read is shown with a warning and without a file
    // name, so that Save cannot write the part over the whole. Does not ask about
    // unsaved changes (the commands above do). True when a canvas was read.
    bool openDocument(const std::string& path);
    // Opens a recovery copy as the unsaved changes of `documentPath` (empty: an untitled
    // document): the canvas is the copy's, the file identity the document's, and the
    // document counts as changed. The partial-read rule applies as for any open.
    bool openRecovered(const std::string& copy, const std::string& documentPath);
    // A background save is queued or running.
    bool savePending();

    // ---- identity and recent files ------------------------------------------------------
    bool hasFileName() const { return hasFileName_; }
    const std::string& fileName() const { return fileName_; }
    // The window title's name: the file's, "Untitled", or the file's marked as partly read.
    std::string titleName() const;
    // The blob format the document was read in (0 or 1); saves always write 0.
    int32_t documentFormat() const { return documentFormat_; }
    // The document no longer has a file (New, a failed open); its folder stays the last used.
    void forgetFile();
    // Where the file dialogs start (the image import's too).
    DialogFolders& dialogFolders() { return dialogFolders_; }
    // Puts `path` at the front of the recent files (at most five, no repeats).
    void addRecentFile(const std::string& path);
    // Removes what saves killed mid-way left behind, in the folders of the recent files
    // and of `alsoBeside` (a path, may be empty). Start-up calls it.
    void removeAbandonedSaves(const std::string& alsoBeside);
    const std::array<std::string, RECENT_CAPACITY>& recentFiles() const { return recentFiles_; }
    int32_t recentFileCount() const { return recentFileCount_; }
    // The controller's fields as an .art header carries them; with pins for a whole
    // document, without for a selection.
    ArtHeader fileHeader(bool withPins);

private:
    // Saves to the path chosen in the background (the busy cursor while the canvas is
    // written down), then shows the title.
    void saveToChosenPath(const std::string& path);
    // The identity a background save replaces, given back when it fails.
    struct FileIdentity {
        bool hasFileName;
        std::string fileName;
        int64_t fileTime;
        bool readByArtReader;
        bool partlyRead;
    };
    // The question about a file changed by someone else since our last open or save.
    bool overwriteAllowed(const std::string& path);
    bool prepareSave(const std::string& path, SaveJob* job);
    void finishBackgroundSave(const SaveOutcome& outcome, const FileIdentity& previous);
    void pollBackgroundSave();
    void applyArtHeader(const ArtHeader& header);
    bool openFrom(const std::string& source, const std::string& documentPath, bool recovered);
    void finishOpen(const std::string& path);

    DocumentController& document_;
    bool hasFileName_ = false;
    // The canvas came from a file only partly read: it has no file name (Save asks for
    // one), and fileName_ still names the file it came from.
    bool partlyRead_ = false;
    std::string fileName_;
    bool readByArtReader_ = false;
    int64_t fileTime_ = 0;
    int32_t documentFormat_ = 0;
    // With no recent files the first entry tells the user so.
    std::array<std::string, RECENT_CAPACITY> recentFiles_{"No recent files"};
    int32_t recentFileCount_ = 0;
    SaveWorker saveWorker_;
    DialogFolders dialogFolders_;
};
