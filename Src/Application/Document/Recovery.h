// Recovery: a copy of the document's unsaved changes kept in the user's state folder
// ($XDG_STATE_HOME/vellumin/recovery), so that however the program ends (a crash, a
// kill, a logout, a power cut) no more than the last few seconds of work are lost.
//
// A running program keeps at most one copy: "<pid>-<n>.art", the canvas as an .art
// file, and "<pid>-<n>.json" beside it naming the document it belongs to. The copy is
// written like a background save: the canvas is written down on the main thread
// (quick), then compressed and written by a save worker of its own, into a temporary
// file renamed over the copy. It never touches the document. It goes once the
// document is saved or its changes are thrown away.
//
// At start-up the copies of programs that no longer run are offered back when they
// are newer than their documents; older ones are stale and removed.
#pragma once

#include "Document/SaveWorker.h"

#include <cstdint>
#include <string>
#include <vector>

class DocumentController;

// One copy found in the recovery folder.
struct RecoveryEntry {
    std::string copyPath;      // the .art copy
    std::string infoPath;      // the .json beside it
    std::string documentPath;  // the document it belongs to; empty for an untitled one
    int64_t copyTime = 0;      // the copy's modification time, seconds since 1970
    int64_t pid = 0;           // the program that wrote it
};

namespace recovery {

// The recovery folder.
std::string folder();
// The copies of programs that no longer run (or of `endingPid`, a program known to be
// ending), newest first. Copies not newer than their document are removed on the way.
// Copies of running programs and files that are not ours stay as they are.
std::vector<RecoveryEntry> findLeftBehind(int64_t endingPid);
// Removes a copy and its description.
void remove(const RecoveryEntry& entry);
// The question of the start-up offer, and the row that names a copy in it.
std::string offerText(const std::vector<RecoveryEntry>& entries);
std::string offerRow(const RecoveryEntry& entry);

}  // namespace recovery

class Recovery {
public:
    // A copy is written once the canvas has been idle for a tick, and at the latest
    // this often while changes keep coming.
    static constexpr double LONGEST_WAIT_SECONDS = 10.0;
    static constexpr int32_t TICK_MILLISECONDS = 1000;

    explicit Recovery(DocumentController& document);
    ~Recovery();
    Recovery(const Recovery&) = delete;
    Recovery& operator=(const Recovery&) = delete;

    // About once a second (the shell's timer, `now` in seconds on any steady clock):
    // starts a copy when the canvas holds changes the copy lacks and nothing changed
    // since the previous tick, or when the last copy is LONGEST_WAIT_SECONDS old;
    // removes the copy once the document has no unsaved changes.
    void tick(double now);
    // Writes the unsaved changes now and waits until they are on disk (the last write
    // before a signal ends the program). True when a copy holds them.
    bool writeNow();
    // The document's changes are saved or thrown away: the copy goes.
    void forget();
    // Start-up: offers the copies left behind ("Recover", "Discard", "Later"). Recover
    // opens the chosen copy as unsaved changes of its document, which this program then
    // keeps as its own copy; Discard removes it and asks about the others; Later keeps
    // them all for the next start. True when a copy was recovered.
    bool offerLeftBehind(int64_t endingPid);

    bool hasCopy() const { return copyWritten_; }
    const std::string& copyPath() const { return copyPath_; }
    // Waits for a copy being written (tests, shutdown).
    void finishWriting();

private:
    // Writes the description, then starts the copy on the worker. False when nothing
    // could be started (an open stroke, no canvas, an unwritable folder).
    bool startCopy();
    void pollWorker();
    bool adopt(const RecoveryEntry& entry);

    DocumentController& document_;
    SaveWorker worker_;
    std::string copyPath_;
    std::string infoPath_;
    uint64_t copiedChange_ = 0;  // the change count the copy holds
    uint64_t seenChange_ = 0;    // the change count at the previous tick
    double lastCopy_ = -1e30;
    bool copyWritten_ = false;
    bool writing_ = false;
};
