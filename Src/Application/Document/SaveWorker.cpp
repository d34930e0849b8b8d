/*
 * Runs SaveWorker's jobs one after another on a single thread that starts with the first job.
 * start() queues a job together with the engine's free hook, read on the calling thread. run()
 * then writes each job through writeArtFile with a blob source that compresses on demand, frees
 * the raw blob and queues the outcome. deliverCompleted() and wait() run the completions on the
 * caller's thread. One mutex and one condition variable guard both queues and the running_ and
 * stopping_ flags.
 */
#include "Document/SaveWorker.h"

#include <utility>

namespace {

// The system's free hook, read on the main thread (reading it through the engine
// touches the system's lastError, which the worker must never do).
struct FreeHook {
    GfxFreeFn free = nullptr;
    int32_t userData = 0;
    void operator()(void* block) const
    {
        // A null block or a missing hook does nothing, so releaseBlob may run again after blob_ is
        // reset.
        if (block && free) free(block, userData);
    }
};

FreeHook freeHookOf(GfxSystem* system)
{
    GfxSystemAttributes hooks;
    hooks.flags = GFX_SYSTEM_FREE | GFX_SYSTEM_USER_DATA;
    gfxGetSystemAttributes(system, &hooks);
    return FreeHook{hooks.free, hooks.userData};
}

// The raw blob compressed on the worker: the blob source writeArtFile asks for.
class CompressedRawBlob : public ArtBlobSource {
public:
    CompressedRawBlob(const SaveJob& job, FreeHook release) : job_(job), release_(release) {}
    ~CompressedRawBlob() override { releaseBlob(); }

    int32_t serialize(const ArtRegion*, int32_t, const uint8_t** blob, size_t* blobBytes) override
    {
        // The region arguments are ignored: the whole raw canvas is compressed, and a blob from an
        // earlier call is freed first.
        releaseBlob();
        int32_t bytes = 0;
        blob_ = gfxCompressRawBlob(job_.system, job_.raw, job_.rawBytes, &bytes);
        *blob = blob_;
        *blobBytes = static_cast<size_t>(bytes);
        // A null compression result turns into GFX_ERR_FAILED.
        return blob_ ? static_cast<int32_t>(ART_OK) : static_cast<int32_t>(GFX_ERR_FAILED);
    }
    void releaseBlob() override
    {
        release_(blob_);
        blob_ = nullptr;
    }

private:
    // Held by reference: the source lives only inside write(), while the Pending it points into is
    // alive.
    const SaveJob& job_;
    FreeHook release_;
    uint8_t* blob_ = nullptr;
};

}  // namespace

SaveWorker::~SaveWorker()
{
    {
        std::unique_lock lock(mutex_);
        // Waits until the queue is drained before stopping, so every queued job is written;
        // outcomes still in ended_ are dropped with the object.
        changed_.wait(lock, [this] { return queued_.empty() && !running_; });
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SaveWorker::start(SaveJob job, Completion done)
{
    {
        std::lock_guard lock(mutex_);
        // The hook is read here, on the caller's thread, because reading it on the worker would
        // touch the system's lastError.
        const FreeHook release = freeHookOf(job.system);
        queued_.push_back(Pending{std::move(job), std::move(done), release.free, release.userData});
        // The thread starts with the first job and serves every later one until destruction.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

bool SaveWorker::busy()
{
    std::lock_guard lock(mutex_);
    return running_ || !queued_.empty() || !ended_.empty();
}

bool SaveWorker::deliverCompleted()
{
    bool delivered = false;
    for (;;) {
        Ended ended;
        {
            std::lock_guard lock(mutex_);
            if (ended_.empty()) return delivered;
            ended = std::move(ended_.front());
            ended_.pop_front();
        }
        // Outside the lock: a completion may start the next save.
        if (ended.done) ended.done(ended.outcome);
        delivered = true;
    }
}

void SaveWorker::wait()
{
    // Asked from the worker itself (a crash report while it writes): nothing to wait for.
    if (std::this_thread::get_id() == thread_.get_id()) return;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queued_.empty() && !running_; });
    }
    deliverCompleted();
}

SaveOutcome SaveWorker::write(const Pending& pending)
{
    CompressedRawBlob source(pending.job, FreeHook{pending.free, pending.userData});
    SaveOutcome outcome{pending.job.path, ART_OK, 0};
    outcome.code = writeArtFile(&source, &pending.job.header, nullptr, pending.job.path, pending.job.format,
                                &outcome.systemError);
    return outcome;
}

void SaveWorker::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        // Reached only with stopping_ set, which the destructor sets only after the queue drained,
        // so no job is left unwritten.
        if (queued_.empty()) return;  // stopping, nothing left
        Pending pending = std::move(queued_.front());
        queued_.pop_front();
        running_ = true;
        // The lock is dropped for the slow write, so start(), busy() and deliverCompleted() do not
        // block on it.
        lock.unlock();
        SaveOutcome outcome = write(pending);
        // The job owns the raw blob from start() on, so it is freed here once written, whether the
        // write succeeded or not.
        FreeHook{pending.free, pending.userData}(pending.job.raw);
        lock.lock();
        running_ = false;
        // running_ is cleared and the outcome queued under one lock, so busy() never sees the job
        // as neither running nor ended.
        ended_.push_back(Ended{std::move(outcome), std::move(pending.done)});
        changed_.notify_all();
    }
}
