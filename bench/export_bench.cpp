// Export timings and memory: a 10,000-stroke canvas written as PNG at 4000 x 4000 and
// 20000 x 20000, and as a 5-layer PSD at 4000 x 4000, through the export's writers
// (ExportImage.h: the engine's band-by-band render straight into the file) on the EGL
// test context with a 2048 x 2048 framebuffer, as the command-line tool renders.
// Each case runs in a child process of its own, so its peak resident size is its own:
//   build/bin/export_bench [folder for the files, default /tmp]
// Prints wall time, peak RSS, the RSS added by the export, and the image's RGBA bytes.
#include "Export/ExportFramebuffer.h"
#include "Export/ImageWriters.h"
#include "Export/PsdWriter.h"

#include "GlTestContext.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int TILE = 2048;
constexpr int STROKES = 10000;

long residentKilobytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kilobytes = 0;
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %ld kB", &kilobytes) == 1) break;
    if (status) std::fclose(status);
    return kilobytes;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Short pencil scribbles spread over the tile, spread over `layers` layers.
GfxSketch* buildCanvas(GfxSystem* system, int layers)
{
    GfxSketch* sketch = gfxCreateSketch(system, nullptr);
    gfxSetViewport(sketch, 0, 0, TILE, TILE);
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> position(20, TILE - 20), step(-12, 12), shade(0, 200);
    for (int layer = 0; layer < layers; ++layer) {
        GfxLayerAttributes attributes;
        attributes.flags = GFX_LAYER_NAME | GFX_LAYER_OPACITY;
        std::snprintf(attributes.name, sizeof attributes.name, "Layer %d", layer + 1);
        attributes.opacity = layer == 2 ? 0.5f : 1.0f;
        gfxAddLayer(sketch, &attributes);
        for (int stroke = 0; stroke < STROKES / layers; ++stroke) {
            GfxSketchAttributes pen;
            pen.flags = GFX_SKETCH_PEN_COLOUR | GFX_SKETCH_PEN_WIDTH;
            pen.penColour[0] = static_cast<uint8_t>(shade(random));
            pen.penColour[1] = static_cast<uint8_t>(shade(random));
            pen.penColour[2] = static_cast<uint8_t>(shade(random));
            pen.penWidth = 3 + static_cast<float>(stroke % 6);
            if (stroke % 50 == 0) gfxSetSketchAttributes(sketch, &pen);
            GfxSample samples[12];
            samples[0] = {position(random), position(random), 0.7f};
            for (int i = 1; i < 12; ++i)
                samples[i] = {samples[i - 1].x + step(random), samples[i - 1].y + step(random), 0.5f + i * 0.03f};
            GfxElementInput input;
            input.sampleCount = 1;
            input.samples = samples;
            gfxBeginElement(sketch, &input);
            input.sampleCount = 10;
            input.samples = samples + 1;
            gfxExtendElement(sketch, &input);
            input.sampleCount = 1;
            input.samples = samples + 11;
            gfxEndElement(sketch, &input);
        }
    }
    return sketch;
}

struct Case {
    const char* name;
    int32_t type;
    int32_t size;
    int layers;
};

void runCase(const Case& c, const std::string& folder)
{
    if (!glTestContextMakeCurrent()) {
        std::fprintf(stderr, "no GL context\n");
        std::_Exit(1);
    }
    GfxSystem* system = gfxCreateSystem();
    GfxSketch* sketch = buildCanvas(system, c.layers);
    ExportFramebuffer framebuffer(TILE, TILE);
    gfxRenderSketch(sketch);  // shaders built and layers cached, as in a running program
    const long before = residentKilobytes();
    ExportImageSource source;
    source.sketch = sketch;
    source.region = {0, 0, TILE, TILE};
    source.width = source.height = c.size;
    source.dpi = 300;
    const std::string path = folder + "/export_bench_" + c.name + (c.type == EXPORT_FILE_PSD ? ".psd" : ".png");
    const auto start = std::chrono::steady_clock::now();
    const ExportOutcome outcome = c.type == EXPORT_FILE_PSD ? writePsdFile(source, path, nullptr)
                                                            : writePngFile(source, true, path, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = peakKilobytes();
    FILE* file = std::fopen(path.c_str(), "rb");
    long bytes = 0;
    if (file) {
        std::fseek(file, 0, SEEK_END);
        bytes = std::ftell(file);
        std::fclose(file);
    }
    std::remove(path.c_str());
    const double rgbaMiB = 4.0 * c.size * c.size / (1024.0 * 1024.0);
    std::printf("%-12s %6d x %-6d %s  %8.1f s  peak RSS %7.1f MiB  added %7.1f MiB  RGBA %7.1f MiB  file %7.1f MiB\n",
                c.name, c.size, c.size, outcome.ok() ? "ok    " : "FAILED", seconds, peak / 1024.0,
                (peak - before) / 1024.0, rgbaMiB, bytes / (1024.0 * 1024.0));
    std::fflush(stdout);
    gfxDestroySystem(system);
    std::_Exit(outcome.ok() ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const Case cases[] = {
        {"png-4000", EXPORT_FILE_PNG, 4000, 1},
        {"psd-4000", EXPORT_FILE_PSD, 4000, 5},
        {"png-20000", EXPORT_FILE_PNG, 20000, 1},
    };
    std::printf("%d strokes, %d x %d tiles (Mesa llvmpipe when there is no GPU)\n", STROKES, TILE, TILE);
    int failures = 0;
    for (const Case& c : cases) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) runCase(c, folder);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
