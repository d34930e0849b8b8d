// input_stream_player: plays a recorded pen and touch stream (StreamPlayer.h) into a
// fresh 800 x 600 canvas and writes the rendered canvas as a PNG, to look at.
//   input_stream_player STREAM OUT.png
#include "GlTestContext.h"
#include "ScriptedWindowLayer.h"
#include "StreamPlayer.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// Must match the viewport and framebuffer main sets up, and the row size writePng uses.
constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

// The pixels arrive bottom-up, so rows are written from the last one back to the first, giving a
// top-down PNG.
bool writePng(const char* path, const std::vector<uint8_t>& bottomUp)
{
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    // libpng jumps back here on any later error; the writer and the file are then released and
    // false is returned.
    if (!info || setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(writer, file);
    png_set_IHDR(writer, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    for (int row = HEIGHT - 1; row >= 0; --row) {
        // Each row is WIDTH * 4 bytes of 8-bit RGBA.
        png_write_row(writer, &bottomUp[static_cast<size_t>(row) * WIDTH * 4]);
    }
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    // Closing can still fail while flushing, so its result decides success.
    return std::fclose(file) == 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: input_stream_player STREAM OUT.png\n");
        // 2 for wrong usage, 1 for any other failure.
        return 2;
    }
    ScriptedWindowLayer window;
    window.glExtensionLoader = [] { return glTestContextMakeCurrent(); };
    setWindowLayer(&window);
    std::unique_ptr<DocumentController> controller = DocumentController::create(window, VELLUMIN_RESOURCES);
    if (!controller) return 1;
    setTheController(controller.get());
    gfxSetViewport(controller->canvas(), 0, 0, WIDTH, HEIGHT);
    GlTestFramebuffer frame(WIDTH, HEIGHT);
    std::string error;
    {
        // Scoped so the player unregisters its devices before rendering and before the controller
        // is reset.
        StreamPlayer player(*controller);
        if (!player.playFile(argv[1], &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
            return 1;
        }
        std::printf("%d records played over %.3f s\n", player.recordsDelivered(), player.seconds());
    }
    frame.bind();
    gfxRenderSketch(controller->canvas());
    const bool written = writePng(argv[2], frame.readPixels());
    // Teardown runs in reverse order of setup: controller pointer, controller, then window layer.
    setTheController(nullptr);
    controller.reset();
    setWindowLayer(nullptr);
    return written ? 0 : 1;
}
