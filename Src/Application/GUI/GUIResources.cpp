/*
 * Keeps the interface state that every widget shares in one function-local GUIResources, turns
 * RGBA pixels into GL textures, draws them as quads, and loads theme images from PNG files.
 * loadImage asks imageCandidates for the file names to try in order. decodePngFile turns the first
 * readable file into bottom-up RGBA, and createTexture uploads it. The returned record owns the GL
 * texture name and deletes it when the last reference goes. guiSeconds reads a steady clock unless
 * a test clock has been set through setGuiClock.
 */
#include "GUI/GUIResources.h"

#include <GL/glew.h>
#include <png.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <memory>

namespace {

// Each image folder path is cut to this many characters.
constexpr size_t FOLDER_LIMIT = 2048;
// Interface images are small; anything past this is not one of ours.
constexpr uint32_t IMAGE_SIDE_LIMIT = 4096;

// A function-local static, so the override exists before its first use, whatever the order of
// static initialisation.
std::function<double()>& clockOverride()
{
    static std::function<double()> clock;
    return clock;
}

// Deleter for unique_ptr, so every return path of decodePngFile closes the file.
struct FileCloser {
    void operator()(FILE* file) const
    {
        if (file) std::fclose(file);
    }
};

}  // namespace

GUITexture::~GUITexture()
{
    // A name of 0 means no GL texture was made, so GL is only asked to delete a real name; the
    // context must be current here.
    if (name != 0) {
        GLuint texture = name;
        glDeleteTextures(1, &texture);
    }
}

GUIResources& GUIResources::instance()
{
    static GUIResources resources;
    return resources;
}

void GUIResources::fill(const std::string& resourceDirectory, bool largeInterface, GUIFontManager* fonts)
{
    // Both folders are cut to FOLDER_LIMIT characters; the scale is 2 with the large interface and
    // 1 otherwise.
    darkFolder = (resourceDirectory + "/dark").substr(0, FOLDER_LIMIT);
    lightFolder = (resourceDirectory + "/light").substr(0, FOLDER_LIMIT);
    scale = largeInterface ? 2 : 1;
    fontManager = fonts;
}

GUIColor3 themeTextColor()
{
    if (GUIResources::instance().theme == GUI_THEME_DARK) return {0xE6, 0xE7, 0xE8};
    return {0x49, 0x49, 0x49};
}

double guiSeconds()
{
    // The override is checked on every call, so setting or clearing it takes effect at once.
    if (clockOverride()) return clockOverride()();
    // The start point is taken on the first real reading, so that call returns about 0.
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void setGuiClock(std::function<double()> clock) { clockOverride() = std::move(clock); }

// ---------------------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------------------

GUITextureRef createTexture(int32_t width, int32_t height, const uint8_t* rgba)
{
    // A non-positive size or missing pixels give a null reference and touch no GL state.
    if (width <= 0 || height <= 0 || !rgba) return nullptr;
    auto texture = std::make_shared<GUITexture>();
    texture->width = width;
    texture->height = height;
    // The record keeps its own copy of the pixels, and the upload below reads from that copy; for
    // example, 4 × 2 pixels copy 32 bytes.
    texture->pixels.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    GLuint name = 0;
    // RGBA rows are tightly packed, so the unpack alignment is 1 for the upload and set back to
    // the GL default of 4 after it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture->pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    texture->name = name;
    return texture;
}

void drawTexture(const GUITexture& texture, const float quad[8], bool outline)
{
    // The draw offset moves the quad (added to the corners: no matrix push per image).
    const float dx = static_cast<float>(texture.offsetX);
    const float dy = static_cast<float>(texture.offsetY);
    // A white current colour and standard alpha blending let the texture's own alpha decide
    // coverage.
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    // Replace, as the texture was made: the texture's own colours, whatever colour is set.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Texture coordinates for the quad's four points in order: (0, 0), (1, 0), (1, 1), (0, 1);
    // with rows stored bottom-up, t = 0 is the bottom of the picture.
    static const float CORNERS[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(CORNERS[i * 2], CORNERS[i * 2 + 1]);
        glVertex2f(quad[i * 2] + dx, quad[i * 2 + 1] + dy);
    }
    glEnd();
    // Texturing and blending are switched off again so later untextured drawing is not affected.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    if (outline) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glEnable(GL_LINE_SMOOTH);
        glLineWidth(1.0f);
        glColor3f(0.8f, 0.8f, 0.8f);
        glBegin(GL_LINE_STRIP);
        // Five points, the fifth wrapping back to the first through i % 4, close the outline.
        for (int i = 0; i <= 4; ++i) glVertex2f(quad[(i % 4) * 2] + dx, quad[(i % 4) * 2 + 1] + dy);
        glEnd();
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_BLEND);
    }
}

void drawTextureRect(const GUITexture& texture, float x, float y, float width, float height, bool outline)
{
    // Corners run counter-clockwise from the lower left to match the texture coordinates; for
    // example, (10, 20, 30, 40) gives (10, 20), (40, 20), (40, 60), (10, 60).
    const float quad[8] = {x, y, x + width, y, x + width, y + height, x, y + height};
    drawTexture(texture, quad, outline);
}

// ---------------------------------------------------------------------------------------
// Image loading
// ---------------------------------------------------------------------------------------

std::vector<std::string> imageCandidates(const std::string& folder, const std::string& name, int32_t scale)
{
    std::vector<std::string> paths;
    const std::string path = folder + name;
    // The doubled files are tried only at scale 2.
    if (scale == 2) {
        const size_t dot = path.find_last_of('.');
        const size_t slash = path.find_last_of('/');
        // A dot counts as the start of the extension only after the last slash, so a dot in a
        // folder name is not split on.
        const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        const std::string stem = hasExtension ? path.substr(0, dot) : path;
        const std::string extension = hasExtension ? path.substr(dot) : std::string();
        for (const char* suffix : {"_2x", "_x2", "@2x"}) paths.push_back(stem + suffix + extension);
    }
    paths.push_back(path);
    return paths;
}

bool decodePngFile(const std::string& path, int32_t* width, int32_t* height, std::vector<uint8_t>* rgba)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    uint8_t signature[8];
    // A file shorter than eight bytes, or one without the PNG signature, is rejected before libpng
    // is set up.
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature || png_sig_cmp(signature, 0, 8))
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    // libpng reports a read error by jumping back to this point, which frees its structures and
    // returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    // The eight signature bytes were already read, so libpng is told not to expect them again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // Empty images and images over the side limit are refused before any buffer is sized.
    if (w == 0 || h == 0 || w > IMAGE_SIDE_LIMIT || h > IMAGE_SIDE_LIMIT) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Everything to 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After the transforms each row must be exactly four bytes per pixel; any other row size is
    // refused rather than read into a buffer of the wrong size.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    pixels.resize(static_cast<size_t>(w) * h * 4);
    rows.resize(h);
    // Bottom row first, so texture row 0 is the bottom of the picture.
    for (png_uint_32 row = 0; row < h; ++row) rows[row] = pixels.data() + static_cast<size_t>(h - 1 - row) * w * 4;
    // With interlace handling on, this one call reads every pass of an interlaced file.
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    *rgba = std::move(pixels);
    return true;
}

bool loadImage(const std::string& name, GUITextureRef* texture)
{
    const GUIResources& resources = GUIResources::instance();
    // The candidates are tried in order, and the first one that decodes is used even if a later
    // one would also decode.
    for (const std::string& path : imageCandidates(resources.themeFolder(), name, resources.scale)) {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> rgba;
        if (!decodePngFile(path, &width, &height, &rgba)) continue;
        *texture = createTexture(width, height, rgba.data());
        // A file that decoded but gave no texture ends the search with false; no later candidate
        // is tried.
        return *texture != nullptr;
    }
    // When nothing decoded, the caller's texture is cleared.
    texture->reset();
    return false;
}
