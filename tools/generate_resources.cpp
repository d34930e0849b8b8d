// Generates the images Vellumin ships: the paper textures and the pictures of the
// Qt resource bundle. Run by the build: generate_resources <output folder>.
//
// Papers are the grains of PaperGrain.h (each tileable, each its own character),
// written as JPEG (the paper loader takes JPEG).
#include "PaperGrain.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Writes packed RGB rows of width*3 bytes as a JPEG at quality 92. It returns false only when the
// file cannot be opened or closed, because the default libjpeg error handler ends the process on a
// codec error.
bool writeJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The row starts at next_scanline*width*3. For example, with width 512, scanline 2 begins
        // at byte 3072. The const_cast is there because the libjpeg row type is non-const.
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(info.next_scanline) * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Checking fclose catches buffered data that failed to reach the disk.
    return std::fclose(file) == 0;
}

// Uses libpng's simplified API. A row stride of 0 means tightly packed rows of width*4 bytes, and
// a nonzero result means success.
bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// The program's icon: a pencil stroke on a sheet.
std::vector<uint8_t> makeIcon(int size)
{
    // Zero-filled, so pixels off the sheet stay fully transparent.
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            // Samples the pixel centre in 0..1. For example, with size 64, x=0 gives u≈0.0078.
            float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            bool sheet = u > 0.12f && u < 0.88f && v > 0.08f && v < 0.92f;
            // Covers one full sine period across the width, so the curve stays between 0.25 and
            // 0.75 of the height.
            float curve = 0.5f + 0.25f * std::sin(u * 6.2831853f);
            // The stroke is a band 0.1 of the height thick, kept inside u 0.2 to 0.8.
            bool stroke = sheet && std::fabs(v - curve) < 0.05f && u > 0.2f && u < 0.8f;
            if (stroke) { p[0] = 40; p[1] = 40; p[2] = 60; p[3] = 255; }
            else if (sheet) { p[0] = 250; p[1] = 248; p[2] = 240; p[3] = 255; }
        }
    }
    return rgba;
}

bool writeText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // The result is stored before closing so the file is closed even after a short write.
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return (std::fclose(file) == 0) && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 marks misuse and 1 marks a write failure.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // The mkdir results are ignored. Existing folders are fine, and a real failure shows up later
    // as a write error.
    std::string out = argv[1];
    ::mkdir(out.c_str(), 0755);
    ::mkdir((out + "/Paper").c_str(), 0755);
    ::mkdir((out + "/qrc").c_str(), 0755);

    for (int number = 1; number <= paper_grain::PAPER_COUNT; ++number) {
        char name[32];
        // Pads to two digits: 7 gives /Paper/07.jpg and 12 gives /Paper/12.jpg.
        std::snprintf(name, sizeof name, number < 10 ? "/Paper/0%d.jpg" : "/Paper/%d.jpg", number);
        if (!writeJpeg(out + name, paper_grain::makePaper(number), paper_grain::PAPER_SIZE, paper_grain::PAPER_SIZE)) {
            std::fprintf(stderr, "cannot write %s%s\n", out.c_str(), name);
            return 1;
        }
    }
    // Because && short-circuits, the first failure stops the remaining files from being written.
    bool ok = writePng(out + "/qrc/icon.png", makeIcon(64), 64, 64) &&
              writePng(out + "/qrc/icon@2x.png", makeIcon(128), 128, 128) &&
              writeText(out + "/qrc/VelluminResources.qrc",
                        "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n"
                        "  <file>icon.png</file>\n  <file>icon@2x.png</file>\n</qresource>\n</RCC>\n");
    if (!ok) {
        std::fprintf(stderr, "cannot write the resource bundle sources in %s\n", out.c_str());
        return 1;
    }
    return 0;
}
