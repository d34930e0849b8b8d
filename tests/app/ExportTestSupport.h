// Helpers of the export tests: a canvas drawn through the controller, files read
// back with libpng, and the checking tools run as programs.
#pragma once

#include "CanvasProbe.h"
#include "ControllerFixture.h"
#include "Export/ExportFramebuffer.h"
#include "Export/ExportImage.h"
#include "Gfx.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace exporttest {

inline std::vector<uint8_t> readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& text)
{
    // A temporary stream that truncates the file; write errors go unreported.
    std::ofstream(path, std::ios::binary) << text;
}

inline bool exists(const std::string& path)
{
    // True for any path that stat can reach, folder or file.
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

struct CommandResult {
    // Stays -1 when popen fails or the command ends by a signal.
    int status = -1;
    std::string output;
};

// Runs a shell command; its standard output and error together.
inline CommandResult run(const std::string& command)
{
    CommandResult result;
    // The 2>&1 merges standard error into the captured output.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    // The exit code comes back only for a normal exit; anything else gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct Png {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    std::array<uint8_t, 4> at(uint32_t x, uint32_t y) const
    {
        // Four bytes a pixel, rows packed: in a 3-wide image, (2, 1) starts at byte (1*3 + 2)*4 =
        // 20. The caller must keep x below width and y below height, since nothing here checks.
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

inline Png readPng(const std::string& path)
{
    Png result;
    png_image image;
    // The simplified libpng API needs a zeroed png_image with its version set before the read
    // begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
    // Asking for RGBA after the header read makes libpng convert any source format; a row stride
    // of 0 means rows packed top first.
    image.format = PNG_FORMAT_RGBA;
    result.rgba.resize(PNG_IMAGE_SIZE(image));
    // Either failure gives a Png with width and height 0 and no pixels.
    if (!png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr)) return Png{};
    result.width = image.width;
    result.height = image.height;
    return result;
}

// A GfxImage's pixels turned top first, as RGBA.
inline std::vector<uint8_t> topFirstRgba(const GfxImage* image)
{
    int32_t width = 0, height = 0;
    // The image data starts with width and height as two native-order int32 values, then the rows
    // bottom first.
    std::memcpy(&width, image->data, 4);
    std::memcpy(&height, image->data + 4, 4);
    const int channels = image->format == GFX_IMAGE_FORMAT_RGBA ? 4 : 3;
    const uint8_t* pixels = image->data + 8;
    std::vector<uint8_t> rgba;
    for (int32_t y = height - 1; y >= 0; --y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * channels;
            // RGB pixels gain an alpha of 255, so a 2 by 2 RGB image of 12 pixel bytes comes out
            // as 16.
            rgba.insert(rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : uint8_t{255}});
        }
    return rgba;
}

// Pen colour and width for the next strokes.
inline void setPen(DocumentController& controller, uint8_t r, uint8_t g, uint8_t b, float width, float opacity = 1.0f)
{
    GfxSketchAttributes attributes;
    attributes.flags = GFX_SKETCH_PEN_COLOUR | GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_PEN_OPACITY | GFX_SKETCH_PEN_TYPE |
                       GFX_SKETCH_PEN_OPACITY_SENSITIVITY | GFX_SKETCH_PEN_WIDTH_SENSITIVITY;
    attributes.penColour[0] = r;
    attributes.penColour[1] = g;
    attributes.penColour[2] = b;
    attributes.penWidth = width;
    attributes.penOpacity = opacity;
    // The pen type and both sensitivities are set to 0 along with colour, width and opacity, one
    // value for each flag.
    attributes.penType = 0;
    attributes.penOpacitySensitivity = 0;
    attributes.penWidthSensitivity = 0;
    gfxSetSketchAttributes(controller.canvas(), &attributes);
}

inline void setLayer(DocumentController& controller, int32_t position, const char* name, float opacity, bool visible)
{
    GfxLayerAttributes attributes;
    attributes.flags = GFX_LAYER_NAME | GFX_LAYER_OPACITY | GFX_LAYER_VISIBLE;
    // snprintf cuts the name to the buffer and always ends it with a terminator.
    std::snprintf(attributes.name, sizeof attributes.name, "%s", name);
    attributes.opacity = opacity;
    attributes.visible = visible ? 1 : 0;
    gfxSetLayerAttributes(controller.canvas(), position, &attributes);
}

// A canvas of three layers: a red stroke on the bottom one, a hidden green one, a
// blue one at half opacity; the paper a light grey.
inline void drawThreeLayers(DocumentController& controller)
{
    GfxSketchAttributes paper;
    paper.flags = GFX_SKETCH_PAPER_COLOUR;
    paper.paperColour[0] = 230;
    paper.paperColour[1] = 225;
    paper.paperColour[2] = 220;
    gfxSetSketchAttributes(controller.canvas(), &paper);
    // Each colour is set before its stroke: 400 long from x 100 at y 300, 200 and 100, with a
    // layer added between strokes. The layers are named and set afterwards by position, 0 to 2.
    setPen(controller, 200, 20, 20, 12);
    probe::drawStroke(controller, 100, 300, 400);
    gfxAddLayer(controller.canvas(), nullptr);
    setPen(controller, 20, 180, 20, 12);
    probe::drawStroke(controller, 100, 200, 400);
    gfxAddLayer(controller.canvas(), nullptr);
    setPen(controller, 20, 20, 200, 12);
    probe::drawStroke(controller, 100, 100, 400);
    setLayer(controller, 0, "Sketch A", 1.0f, true);
    setLayer(controller, 1, "Hidden", 1.0f, false);
    setLayer(controller, 2, "Half", 0.5f, true);
}

}  // namespace exporttest
