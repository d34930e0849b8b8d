// Opening and saving a large document (1,000,000 points, strokes of 500, marker pen):
//   BM_Open/cells:1|0     loading the blob with and without pen cells; counters: the
//                         process's resident growth per point (peak), and the layer's
//                         vertex buffer size against its cells
//   BM_Save/background:0|1  how long the main thread is held by a save: the whole save
//                         (today's synchronous flow) or the background flow (the raw
//                         blob and the hand-over); "writtenMs" is when the file is there
//   BM_RecoveryCopy       the main thread's part of one recovery copy (Recovery::tick on
//                         a controller holding the document); "writtenMs" as above
// With VELLUMIN_BENCH_ART=PATH the document is also written there as an .art file (to
// time `vellumin-cli info` on it); VELLUMIN_BENCH_POINTS=N makes it N points instead.
#include "Document/ArtFile.h"
#include "Document/DocumentController.h"
#include "Document/SaveWorker.h"
#include "ScriptedWindowLayer.h"
#include "GfxLzma.h"
#include "GlTestContext.h"
#include "HandDrawnDocument.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

int64_t documentPoints()
{
    const char* points = std::getenv("VELLUMIN_BENCH_POINTS");
    return points ? std::max<int64_t>(1, std::atoll(points)) : 1'000'000;
}
const int64_t DOCUMENT_POINTS = documentPoints();

double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t statusKilobytes(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long long kilobytes = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && std::sscanf(line + length, " %lld", &kilobytes) == 1) break;
    std::fclose(status);
    return kilobytes;
}

void resetPeakResident()
{
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

struct Document {
    GfxSystem* system = nullptr;
    GfxSketch* sketch = nullptr;
    uint8_t* blob = nullptr;
    int32_t blobBytes = 0;
};

// Built once: the sketch (with cells) and its compressed blob.
Document& document()
{
    static Document d;
    if (d.sketch) return d;
    if (!glTestContextMakeCurrent()) std::abort();
    d.system = gfxCreateSystem();
    std::vector<uint8_t> raw = handDrawnRawBlob(d.system->allocator, DOCUMENT_POINTS);
    d.sketch = gfxCreateSketchFromRawBlob(d.system, raw.data(), raw.size());
    if (!d.sketch) std::abort();
    d.blob = gfxSerializeSketch(d.sketch, 0);
    if (!d.blob) std::abort();
    d.blobBytes = static_cast<int32_t>(gfxReadLittleEndian32(d.blob) + 4);
    if (const char* path = std::getenv("VELLUMIN_BENCH_ART")) {
        ArtHeader header;
        ArtSketchSource source(d.sketch);
        if (writeArtFile(&source, &header, nullptr, path, 0) != ART_OK) std::abort();
    }
    return d;
}

void BM_Open(benchmark::State& state)
{
    Document& d = document();
    const int32_t flags = state.range(0) ? 0 : GFX_LOAD_NO_CELLS;
    double growthPerPoint = 0;
    double reservedPerUsed = 0;
    for (auto _ : state) {
        const int64_t before = statusKilobytes("VmRSS:");
        resetPeakResident();
        GfxSketch* loaded = gfxCreateSketchFromBlobWithFlags(d.system, d.blob, d.blobBytes, flags);
        if (!loaded) {
            state.SkipWithError("load failed");
            break;
        }
        glFinish();
        growthPerPoint = 1024.0 * static_cast<double>(statusKilobytes("VmHWM:") - before) / DOCUMENT_POINTS;
        const GfxLayer* layer = gfxLayerAtPosition(loaded, 0);
        reservedPerUsed = layer->verticesUsed ? static_cast<double>(layer->verticesReserved) / layer->verticesUsed : 0;
        state.PauseTiming();
        gfxDestroySketch(loaded);
        glFinish();
        state.ResumeTiming();
    }
    state.counters["peakBytesPerPoint"] = growthPerPoint;
    state.counters["reservedPerUsedVertex"] = reservedPerUsed;
}

void BM_Save(benchmark::State& state)
{
    Document& d = document();
    const bool background = state.range(0) != 0;
    const std::string path = "/tmp/vellumin-document-bench-" + std::to_string(getpid()) + ".art";
    SaveWorker worker;
    double written = 0;
    for (auto _ : state) {
        const double started = secondsNow();
        ArtHeader header;
        if (!background) {
            ArtSketchSource source(d.sketch);
            if (writeArtFile(&source, &header, nullptr, path, 0) != ART_OK) state.SkipWithError("save failed");
            written += secondsNow() - started;
            continue;
        }
        // The main thread's part: the raw blob, then the hand-over.
        SaveJob job;
        job.path = path;
        job.header = header;
        job.system = d.system;
        job.raw = gfxSerializeSketchRaw(d.sketch, 0, &job.rawBytes);
        if (!job.raw) state.SkipWithError("serialize failed");
        double done = 0;
        worker.start(std::move(job), [&](const SaveOutcome& outcome) {
            if (outcome.code != ART_OK) state.SkipWithError("save failed");
            done = secondsNow();
        });
        state.PauseTiming();
        worker.wait();
        written += done - started;
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    state.counters["writtenMs"] = 1000 * written / static_cast<double>(state.iterations());
}

void BM_RecoveryCopy(benchmark::State& state)
{
    Document& d = document();
    char folder[] = "/tmp/vellumin-recovery-bench-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    setenv("XDG_STATE_HOME", folder, 1);
    ScriptedWindowLayer window;
    window.glExtensionLoader = [] { return glTestContextMakeCurrent(); };
    setWindowLayer(&window);
    std::unique_ptr<DocumentController> controller = DocumentController::create(window, VELLUMIN_RESOURCES);
    if (!controller) std::abort();
    GfxSketch* canvas = gfxCreateSketchFromBlob(controller->engine(), d.blob, d.blobBytes);
    if (!canvas) std::abort();
    controller->replaceCanvas(canvas);
    double now = 0, written = 0;
    for (auto _ : state) {
        controller->markChanged();
        const double started = secondsNow();
        controller->recovery().tick(now += Recovery::LONGEST_WAIT_SECONDS);  // a copy is due
        state.PauseTiming();
        controller->recovery().finishWriting();
        written += secondsNow() - started;
        if (!controller->recovery().hasCopy()) state.SkipWithError("no copy written");
        state.ResumeTiming();
    }
    controller->recovery().forget();
    controller.reset();
    setWindowLayer(nullptr);
    std::string command = std::string("rm -rf '") + folder + "'";
    if (std::system(command.c_str()) != 0) state.SkipWithError("cleanup failed");
    state.counters["writtenMs"] = 1000 * written / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_Open)->ArgName("cells")->Arg(1)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->ArgName("background")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecoveryCopy)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
