/*
 * Keeps one crash-recovery copy of the unsaved canvas per Recovery object, and finds, offers and
 * clears the copies that other runs left in the recovery folder. tick() compares the controller's
 * change count with the previous tick. Once the canvas has gone a tick without changing, or the
 * last copy is LONGEST_WAIT_SECONDS old, startCopy() writes the JSON description on the main
 * thread and hands a raw canvas blob to its own SaveWorker. The completion then records which
 * change count the copy holds. forget() and adopt() reset or take over that state, while
 * findLeftBehind() filters other runs' copies by pid and timestamps and offerLeftBehind() asks
 * about what remains.
 */
#include "Document/Recovery.h"

#include "Document/DocumentController.h"
#include "Paths.h"
#include "Support/DurableFile.h"
#include "Support/Processes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#ifndef VELLUMIN_VERSION
// Written into each description's version field when the build defines no version.
#define VELLUMIN_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* COPY_EXTENSION = ".art";
constexpr const char* INFO_EXTENSION = ".json";

// Gives seconds since the epoch, or 0 for an empty path or a file stat cannot reach. A missing
// document therefore never counts as newer than a copy, and a missing copy is caught by its 0.
int64_t modificationTime(const std::string& path)
{
    struct stat info{};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<int64_t>(info.st_mtime);
}

// The description beside a copy, written whole or not at all.
bool writeInfo(const std::string& path, const std::string& documentPath)
{
    // The pid lets findLeftBehind pass over copies of programs still running; documentPath is
    // empty for an untitled canvas.
    const nlohmann::json info = {{"document", documentPath},
                                 {"pid", static_cast<int64_t>(::getpid())},
                                 {"version", VELLUMIN_VERSION}};
    const std::string text = info.dump(2) + "\n";
    DurableFile file;
    if (!file.open(path)) return false;
    if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) return false;
    return file.commit();
}

// A description as written by writeInfo; false for anything else (another program's
// file, a damaged one), which is then left alone.
bool readInfo(const std::string& path, RecoveryEntry* entry)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // With exceptions turned off, malformed JSON yields a discarded value instead of throwing, so
    // a damaged file is only skipped.
    const nlohmann::json info = nlohmann::json::parse(in, nullptr, false);
    if (info.is_discarded() || !info.is_object()) return false;
    const auto document = info.find("document");
    const auto pid = info.find("pid");
    // Both keys must be present with these types; the version field is not checked.
    if (document == info.end() || !document->is_string() || pid == info.end() || !pid->is_number_integer())
        return false;
    entry->documentPath = document->get<std::string>();
    entry->pid = pid->get<int64_t>();
    return true;
}

std::string nameOf(const RecoveryEntry& entry)
{
    return entry.documentPath.empty() ? std::string("Untitled") : paths::fileNameOf(entry.documentPath);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] The recovery folder
// ---------------------------------------------------------------------------------------

namespace recovery {

std::string folder() { return paths::stateDir() + "/vellumin/recovery"; }

std::vector<RecoveryEntry> findLeftBehind(int64_t endingPid)
{
    std::vector<RecoveryEntry> found;
    std::error_code error;
    for (const fs::directory_entry& file : fs::directory_iterator(folder(), error)) {
        // Only descriptions drive the scan: a copy is found through its .json, so an .art without
        // one is never listed.
        if (file.path().extension() != INFO_EXTENSION || !file.is_regular_file(error)) continue;
        RecoveryEntry entry;
        entry.infoPath = file.path().string();
        entry.copyPath = fs::path(file.path()).replace_extension(COPY_EXTENSION).string();
        if (!readInfo(entry.infoPath, &entry)) continue;
        // This program's own copy is never offered back to it.
        if (entry.pid == static_cast<int64_t>(::getpid())) continue;
        // endingPid counts as gone even while processRuns still sees it; any other live pid keeps
        // its copy untouched.
        if (entry.pid != endingPid && processRuns(entry.pid)) continue;
        // 0 here means stat could not reach the copy, which the next check treats as a copy never
        // written.
        entry.copyTime = modificationTime(entry.copyPath);
        // A description whose copy was never written holds nothing to recover.
        if (entry.copyTime == 0 || !paths::isRegularFile(entry.copyPath)) {
            ::unlink(entry.infoPath.c_str());
            continue;
        }
        // Saved after the copy was made: the document holds the work already.
        if (!entry.documentPath.empty() && modificationTime(entry.documentPath) >= entry.copyTime) {
            // Removes both files. For example, a copy made at 1000 with the document saved at 1005
            // is stale.
            remove(entry);
            continue;
        }
        found.push_back(entry);
    }
    // Newest copy first, ordered by the copy's modification time.
    std::sort(found.begin(), found.end(),
              [](const RecoveryEntry& a, const RecoveryEntry& b) { return a.copyTime > b.copyTime; });
    return found;
}

void remove(const RecoveryEntry& entry)
{
    ::unlink(entry.copyPath.c_str());
    ::unlink(entry.infoPath.c_str());
}

std::string offerText(const std::vector<RecoveryEntry>& entries)
{
    if (entries.size() == 1)
        return "Vellumin closed unexpectedly. Recover the unsaved changes of \"" + nameOf(entries[0]) + "\"?";
    return "Vellumin closed unexpectedly. Recover the unsaved changes of the document chosen below?";
}

std::string offerRow(const RecoveryEntry& entry)
{
    // Stays empty when localtime_r fails, so the row then ends without a time.
    char when[32] = "";
    const std::time_t time = static_cast<std::time_t>(entry.copyTime);
    std::tm local{};
    if (localtime_r(&time, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    std::string row = nameOf(entry);
    if (!entry.documentPath.empty()) row += " (" + paths::folderOf(entry.documentPath) + ")";
    return row + ", changes kept " + when;
}

}  // namespace recovery

// ---------------------------------------------------------------------------------------
// [SECTION] This program's copy
// ---------------------------------------------------------------------------------------

Recovery::Recovery(DocumentController& document) : document_(document)
{
    // One name per canvas owner: tests make several in one process.
    static int counter = 0;
    // For pid 4242, the first Recovery gets 4242-0.art and 4242-0.json and the next one gets
    // 4242-1.
    const std::string stem = recovery::folder() + "/" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    copyPath_ = stem + COPY_EXTENSION;
    infoPath_ = stem + INFO_EXTENSION;
}

// Delivers any pending completion while this object still exists, since that completion captures
// this and sets its fields.
Recovery::~Recovery() { finishWriting(); }

void Recovery::tick(double now)
{
    // Runs a finished copy's completion first, so writing_, copyWritten_ and copiedChange_ are
    // current for the checks below.
    worker_.deliverCompleted();
    const uint64_t change = document_.changeCount();
    // For example, counts 7 then 7 make the canvas idle, while 7 then 9 do not.
    const bool idle = change == seenChange_;
    seenChange_ = change;
    if (!document_.hasUnsavedChanges()) {
        // Only once the save is on disk: a save killed half-way leaves the old file.
        if (!document_.files().savePending() && copyWritten_) forget();
        return;
    }
    // Nothing to do while a copy is on the worker, or when the written copy already holds this
    // change count.
    if (writing_ || (copyWritten_ && change == copiedChange_)) return;
    // lastCopy_ starts far in the past, so the first unsaved change copies at once. With the last
    // copy at t=100 and changes every tick, the next copy starts at the first tick at or after
    // 110.
    if (idle || now - lastCopy_ >= LONGEST_WAIT_SECONDS) {
        // lastCopy_ moves only when a copy really started, so a refused start is retried on the
        // next tick.
        if (startCopy()) lastCopy_ = now;
    }
}

bool Recovery::startCopy()
{
    GfxSketch* canvas = document_.canvas();
    if (!canvas) return false;
    SaveJob job;
    job.format = 0;
    job.system = document_.engine();
    // Refused while a stroke or a gesture is open: the next tick tries again.
    job.raw = gfxSerializeSketchRaw(canvas, job.format, &job.rawBytes);
    if (!job.raw) {
        // Clears the error the refused serialization left on the engine.
        gfxClearLastError(document_.engine());
        return false;
    }
    job.path = copyPath_;
    job.header = document_.files().fileHeader(true);
    const std::string documentPath = document_.files().hasFileName() ? document_.files().fileName() : std::string();
    // The description is written first, on this thread. When it or the folder fails, the raw blob
    // never reaches start(), which is what takes it over, so it is freed here with the engine's
    // free hook.
    if (!paths::makeDirectories(recovery::folder()) || !writeInfo(infoPath_, documentPath)) {
        GfxSystemAttributes hooks;
        hooks.flags = GFX_SYSTEM_FREE | GFX_SYSTEM_USER_DATA;
        gfxGetSystemAttributes(job.system, &hooks);
        hooks.free(job.raw, hooks.userData);
        return false;
    }
    // The count taken now is the one the raw blob holds. Edits made during the write raise the
    // count, so the next tick sees the copy as behind.
    const uint64_t change = document_.changeCount();
    writing_ = true;
    worker_.start(std::move(job), [this, change](const SaveOutcome& outcome) {
        writing_ = false;
        if (outcome.code != ART_OK) return;  // the previous copy stays; the next tick tries again
        copyWritten_ = true;
        copiedChange_ = change;
    });
    return true;
}

bool Recovery::writeNow()
{
    // Waits first, so a copy already in flight is counted before deciding whether another is
    // needed.
    finishWriting();
    if (!document_.hasUnsavedChanges()) return true;
    const uint64_t change = document_.changeCount();
    // When startCopy refuses (an open stroke, no canvas), nothing is waited for and false is
    // returned.
    if (!(copyWritten_ && copiedChange_ == change)) startCopy();
    finishWriting();
    return copyWritten_ && copiedChange_ == change;
}

void Recovery::finishWriting()
{
    worker_.wait();
    // Reset here as well as in the completion, since wait() returns at once when called on the
    // worker's own thread.
    writing_ = false;
}

void Recovery::forget()
{
    finishWriting();
    ::unlink(copyPath_.c_str());
    ::unlink(infoPath_.c_str());
    copyWritten_ = false;
    copiedChange_ = 0;
}

bool Recovery::adopt(const RecoveryEntry& entry)
{
    // The recovered copy becomes ours: its description names this program from now on,
    // so no other start offers it while we run, and our next copy replaces it.
    if (entry.copyPath != copyPath_) forget();
    // forget() is skipped when the entry's copy is already ours, so the files just recovered are
    // not deleted before being taken over.
    copyPath_ = entry.copyPath;
    infoPath_ = entry.infoPath;
    copyWritten_ = true;
    // The copy holds exactly the canvas just opened from it, so its count counts as both copied
    // and seen, and tick copies again only after the next change.
    copiedChange_ = document_.changeCount();
    seenChange_ = copiedChange_;
    // Rewriting the description puts this program's pid into it.
    return writeInfo(infoPath_, entry.documentPath);
}

bool Recovery::offerLeftBehind(int64_t endingPid)
{
    std::vector<RecoveryEntry> entries = recovery::findLeftBehind(endingPid);
    while (!entries.empty()) {
        std::vector<std::string> rows;
        rows.reserve(entries.size());
        for (const RecoveryEntry& entry : entries) rows.push_back(recovery::offerRow(entry));
        // Shows the arrow cursor for the dialog, then brings back the tool's own cursor.
        document_.window().setCursor(CursorKind::Arrow);
        const RecoveryChoice choice = document_.window().askRecovery(recovery::offerText(entries), rows);
        document_.tools().restoreCursor();
        // The chosen row is clamped into range; for example, index -1 or 5 with three rows becomes
        // 0 or 2.
        const size_t index = static_cast<size_t>(std::clamp<int32_t>(choice.index, 0, static_cast<int32_t>(rows.size()) - 1));
        switch (choice.answer) {
        case RecoveryAnswer::Later: return false;
        case RecoveryAnswer::Discard:
            recovery::remove(entries[index]);
            // The loop asks again about the remaining copies; once the list is empty it ends with
            // false.
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
            break;
        case RecoveryAnswer::Recover: {
            const RecoveryEntry entry = entries[index];
            // A copy that cannot be read is told (and kept: it may be read by a later
            // version); one read only in part opens with the partial-read warning.
            if (!document_.files().openRecovered(entry.copyPath, entry.documentPath)) return false;
            adopt(entry);
            return true;
        }
        }
    }
    return false;
}
