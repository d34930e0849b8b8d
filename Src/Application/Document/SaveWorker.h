// SaveWorker — compresses a raw canvas blob and writes it as an .art file on a
// thread of its own, so the window stays usable while a large document is saved.
//
// The main thread makes the raw blob (gfxSerializeSketchRaw: quick) and hands it
// over with the file's header and path; the worker compresses it
// (gfxCompressRawBlob) and writes the file the way writeArtFile always does (a
// temporary file beside the target, flushed, then renamed over it), one job after
// the other in the order given. Each job's completion callback runs on the main
// thread: from deliverCompleted(), which the owner calls from a timer, or from
// wait(). Nothing here touches the canvas, so the canvas may change, be replaced or
// be destroyed while a job runs.
#pragma once

#include "Document/ArtFile.h"
#include "Gfx.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// One file to write. The raw blob belongs to the job from start() on and is released
// with the system's free hook once written.
struct SaveJob {
    std::string path;
    ArtHeader header;
    int32_t format = 0;         // blob format: 0 or 1
    GfxSystem* system = nullptr;  // its memory hooks made `raw` and compress it; never destroyed while a job runs
    uint8_t* raw = nullptr;
    int32_t rawBytes = 0;
};

// How a job ended: ART_OK, or the code writeArtFile or the compression gave.
struct SaveOutcome {
    std::string path;
    int32_t code = ART_OK;
    int systemError = 0;  // the system's reason (errno) when the file could not be written
};

class SaveWorker {
public:
    using Completion = std::function<void(const SaveOutcome&)>;

    SaveWorker() = default;
    // Waits for the jobs still running; completions not yet delivered are dropped.
    ~SaveWorker();
    SaveWorker(const SaveWorker&) = delete;
    SaveWorker& operator=(const SaveWorker&) = delete;

    // Queues `job`; `done` runs on the main thread once it is written (or failed).
    void start(SaveJob job, Completion done);
    // A job queued or running, or a completion not delivered yet.
    bool busy();
    // Runs the callbacks of the jobs that ended (main thread). True when one ran.
    bool deliverCompleted();
    // Blocks until every job has ended, then delivers their completions.
    void wait();

private:
    struct Pending {
        SaveJob job;
        Completion done;
        GfxFreeFn free;       // the system's free hook, for the raw and the compressed blob
        int32_t userData;
    };
    struct Ended {
        SaveOutcome outcome;
        Completion done;
    };
    void run();
    static SaveOutcome write(const Pending& pending);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending> queued_;
    std::deque<Ended> ended_;
    bool running_ = false;   // the worker is writing a job
    bool stopping_ = false;
    std::thread thread_;
};
