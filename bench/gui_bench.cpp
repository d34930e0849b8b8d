// Interface benchmarks on the EGL test context (Mesa llvmpipe where there is no GPU):
//   BM_HudDraw/S            the CPU time of drawing the whole HUD once (every panel, its
//                           frame, buttons and icons) at GUI scale S, the commands only
//   BM_HudDrawFinished/S    the same with glFinish, so the software rasteriser is counted
//   BM_GalleryDraw          the gallery: every widget, ~50 lines of text, 105 images
//   BM_HudLayoutAfterResize a layout after the window changed size (re-anchoring)
// Target: the HUD adds under 1 ms of CPU to a frame.
#include "GUI/GUIFontManager.h"
#include "GUI/GUIGallery.h"
#include "GUI/GUIResources.h"
#include "GlTestContext.h"
#include "GUI/HUD.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 800;

GUIFontManager* fonts()
{
    static GUIFontManager* manager = [] {
        GUIFontManager* created = nullptr;
        if (initFontManager(VELLUMIN_RESOURCES, nullptr, &created) != 0) std::abort();
        return created;
    }();
    return manager;
}

void projection(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void buildHud(int32_t scale)
{
    HUD& hud = HUD::instance();
    hud.forget();
    hud.build(nullptr, VELLUMIN_RESOURCES, scale == 2, fonts());
    hud.layout(0, 0, WIDTH * scale, HEIGHT * scale);
}

void drawHud(benchmark::State& state, bool finish)
{
    if (!glTestContextMakeCurrent()) state.SkipWithError("no GL context");
    const int32_t scale = static_cast<int32_t>(state.range(0));
    GlTestFramebuffer frame(WIDTH * scale, HEIGHT * scale);
    buildHud(scale);
    projection(WIDTH * scale, HEIGHT * scale);
    for (auto _ : state) {
        HUD::instance().draw();
        if (finish) glFinish();
    }
    glFinish();
    HUD::instance().forget();
}

void BM_HudDraw(benchmark::State& state) { drawHud(state, false); }
void BM_HudDrawFinished(benchmark::State& state) { drawHud(state, true); }
BENCHMARK(BM_HudDraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HudDrawFinished)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_GalleryDraw(benchmark::State& state)
{
    if (!glTestContextMakeCurrent()) state.SkipWithError("no GL context");
    GUIResources::instance().fill(VELLUMIN_RESOURCES, false, fonts());
    GUIResources::instance().clientWidth = 4000;
    GUIResources::instance().clientHeight = 4000;
    GUIPanelRef gallery = buildGallery();
    GlTestFramebuffer frame(gallery->width, gallery->height);
    projection(gallery->width, gallery->height);
    for (auto _ : state) gallery->draw();
    glFinish();
}
BENCHMARK(BM_GalleryDraw)->Unit(benchmark::kMicrosecond);

void BM_HudLayoutAfterResize(benchmark::State& state)
{
    if (!glTestContextMakeCurrent()) state.SkipWithError("no GL context");
    buildHud(1);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        HUD::instance().layout(0, 0, wide ? 1600 : WIDTH, wide ? 1000 : HEIGHT);
    }
    HUD::instance().forget();
}
BENCHMARK(BM_HudLayoutAfterResize)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
