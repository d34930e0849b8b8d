/*
 * Draws and measures single-byte text with FreeType, HarfBuzz and immediate-mode OpenGL.
 * initFontManager creates the FreeType library and calls loadFont, which reads the font file into
 * memory and opens a FreeType face and a HarfBuzz face over the same bytes. Each pixel size gets a
 * lazily created GlyphAtlas: an alpha texture that glyphFor fills with glyphs on first use, plus a
 * pair-kerning cache filled by kerningBetween. drawText and measureText share walkText's pen walk,
 * and a completed drawText records its end point for lastTextEnd. Reloading a font clears every
 * atlas, so no cached glyph or kerning outlives its face.
 */
#include "GUI/GUIFontManager.h"

#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// initFontManager keeps at most 2047 characters of the resource directory and cuts the joined font
// path to at most 2175.
constexpr size_t FOLDER_COPY_LIMIT = 2047;
constexpr size_t FONT_PATH_LIMIT = 2176;
constexpr int32_t ATLAS_SIDE_LIMIT = 4096;
constexpr int32_t GLYPH_GAP = 1;  // between glyphs in the atlas, so filtering never bleeds

// Where the last complete drawText left its pen. The value is shared by every manager and starts
// at (0, 0).
int32_t lastEndX = 0;
int32_t lastEndY = 0;

// cached is set before loading is tried, so a failure is attempted once and stays failed for this
// size. inAtlas false means the glyph has metrics but no texture (empty bitmap or full atlas).
struct Glyph {
    bool cached = false;
    bool failed = false;       // FreeType could not load or render it
    uint32_t index = 0;
    int32_t left = 0;          // bitmap left and top, pixels from the pen
    int32_t top = 0;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t advanceX = 0;      // whole pixels
    int32_t advanceY = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    bool inAtlas = false;
};

// Every glyph of one pixel size, rasterised on first use into one alpha texture.
struct GlyphAtlas {
    // penX/penY give the top-left of the next free spot. rowHeight is the tallest glyph in the
    // current shelf row.
    int32_t size = 0;
    int32_t side = 0;
    GLuint texture = 0;
    int32_t penX = GLYPH_GAP;
    int32_t penY = GLYPH_GAP;
    int32_t rowHeight = 0;
    // Indexed by the byte value, so text is read one byte per character and multi-byte UTF-8 is
    // not combined.
    std::array<Glyph, 256> glyphs;
    std::unordered_map<uint32_t, int32_t> kerning;  // (left byte << 8 | right byte) → pixels
    hb_font_t* shaper = nullptr;                     // the face at this size, for pair kerning

    // Erasing an atlas from the manager's map (loadFont, destroyFontManager) releases both its
    // texture and its HarfBuzz font.
    ~GlyphAtlas()
    {
        if (texture) glDeleteTextures(1, &texture);
        if (shaper) hb_font_destroy(shaper);
    }
};

// Doubles from 64 until the side fits or reaches 4096. For size 12, 16 × 16 = 256 gives 64, 128,
// 256. For size 300, 4864 stops at the 4096 cap.
int32_t atlasSideFor(int32_t size)
{
    int32_t side = 64;
    // Sixteen glyph cells of about size + 4 pixels a row, sixteen rows: room for 256.
    while (side < 16 * (size + 4) && side < ATLAS_SIDE_LIMIT) side *= 2;
    return side;
}

}  // namespace

// bytes must stay alive and unmoved in memory while face and shapingFace exist, because both read
// directly from it.
struct GUIFontManager {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<uint8_t> bytes;
    size_t byteCount = 0;
    int32_t faceSize = 0;  // the pixel size set on the face, 0 for none
    std::map<int32_t, std::unique_ptr<GlyphAtlas>> atlases;
    int64_t rasterisations = 0;
    hb_face_t* shapingFace = nullptr;  // the same bytes, read by HarfBuzz for kerning
};

namespace {

// All atlases share one face, so switching sizes between glyph loads resets the size each time.
// After loadFont, faceSize 0 forces the first call to set the size.
bool setFaceSize(GUIFontManager& manager, int32_t size)
{
    if (manager.faceSize == size) return true;
    if (FT_Set_Pixel_Sizes(manager.face, static_cast<FT_UInt>(size), static_cast<FT_UInt>(size)) != 0) return false;
    manager.faceSize = size;
    return true;
}

// The texture starts zeroed, so unused areas draw blank. Unpack alignment is set to 1 because rows
// are one byte per pixel, then restored to 4, the GL default. Atlases are never evicted: one
// texture per size drawn, until the font is reloaded.
GlyphAtlas* atlasFor(GUIFontManager& manager, int32_t size)
{
    auto found = manager.atlases.find(size);
    if (found != manager.atlases.end()) return found->second.get();
    auto atlas = std::make_unique<GlyphAtlas>();
    atlas->size = size;
    atlas->side = atlasSideFor(size);
    std::vector<uint8_t> empty(static_cast<size_t>(atlas->side) * static_cast<size_t>(atlas->side), 0);
    glGenTextures(1, &atlas->texture);
    glBindTexture(GL_TEXTURE_2D, atlas->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, atlas->side, atlas->side, 0, GL_ALPHA, GL_UNSIGNED_BYTE, empty.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    GlyphAtlas* result = atlas.get();
    manager.atlases.emplace(size, std::move(atlas));
    return result;
}

// Loads, renders and packs one character; the glyph says whether that failed.
const Glyph& glyphFor(GUIFontManager& manager, GlyphAtlas& atlas, uint8_t character)
{
    Glyph& glyph = atlas.glyphs[character];
    if (glyph.cached) return glyph;
    glyph.cached = true;
    // A size that cannot be set marks the glyph failed for good, so every string containing it
    // stops there.
    if (!setFaceSize(manager, atlas.size)) {
        glyph.failed = true;
        return glyph;
    }
    glyph.index = FT_Get_Char_Index(manager.face, character);
    if (FT_Load_Glyph(manager.face, glyph.index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(manager.face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        glyph.failed = true;
        return glyph;
    }
    ++manager.rasterisations;
    const FT_GlyphSlot slot = manager.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int32_t>(bitmap.width);
    glyph.rows = static_cast<int32_t>(bitmap.rows);
    // FreeType advances are 26.6 fixed point. The shift floors them, so 496 (7.75 px) becomes 7.
    glyph.advanceX = static_cast<int32_t>(slot->advance.x >> 6);
    glyph.advanceY = static_cast<int32_t>(slot->advance.y >> 6);
    // Empty bitmaps such as a space keep their advance but never take atlas space.
    if (glyph.width <= 0 || glyph.rows <= 0) return glyph;
    // Shelf packing wraps to a new row below the tallest glyph so far when the glyph plus its gap
    // passes the right edge. With side 256 and penX 240, width 14 fits (255), but width 16 (257)
    // wraps.
    if (atlas.penX + glyph.width + GLYPH_GAP > atlas.side) {
        atlas.penX = GLYPH_GAP;
        atlas.penY += atlas.rowHeight + GLYPH_GAP;
        atlas.rowHeight = 0;
    }
    // A full atlas draws the glyph as a blank; the pen still advances.
    if (atlas.penY + glyph.rows + GLYPH_GAP > atlas.side || glyph.width + 2 * GLYPH_GAP > atlas.side) return glyph;
    // Copies row by row into a tight buffer because FreeType's pitch can be wider than the bitmap
    // width.
    std::vector<uint8_t> rows(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows));
    for (int32_t row = 0; row < glyph.rows; ++row) {
        const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        std::copy(source, source + glyph.width, rows.begin() + static_cast<ptrdiff_t>(row) * glyph.width);
    }
    glBindTexture(GL_TEXTURE_2D, atlas.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, atlas.penX, atlas.penY, glyph.width, glyph.rows, GL_ALPHA, GL_UNSIGNED_BYTE,
                    rows.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    // UVs are fractions of the side. penY is the bitmap's top row, so v0 < v1.
    const float side = static_cast<float>(atlas.side);
    glyph.u0 = static_cast<float>(atlas.penX) / side;
    glyph.v0 = static_cast<float>(atlas.penY) / side;  // the bitmap's top row
    glyph.u1 = static_cast<float>(atlas.penX + glyph.width) / side;
    glyph.v1 = static_cast<float>(atlas.penY + glyph.rows) / side;
    glyph.inAtlas = true;
    atlas.penX += glyph.width + GLYPH_GAP;
    atlas.rowHeight = std::max(atlas.rowHeight, glyph.rows);
    return glyph;
}

// The pen's shift between two characters at the atlas's size. The interface font keeps
// its kerning in the OpenType positioning table, which FreeType's kerning call does not
// read: the pair is shaped once with HarfBuzz, and the difference from the first
// glyph's own advance is the kerning, rounded to whole pixels.
int32_t kerningBetween(GUIFontManager& manager, GlyphAtlas& atlas, uint8_t left, uint8_t right)
{
    // For 'A' (65) and 'V' (86) the key is 65 << 8 | 86 = 16726. Zero results are cached too, so
    // every pair is shaped at most once per size.
    const uint32_t key = (static_cast<uint32_t>(left) << 8) | right;
    auto found = atlas.kerning.find(key);
    if (found != atlas.kerning.end()) return found->second;
    int32_t pixels = 0;
    if (manager.shapingFace) {
        if (!atlas.shaper) {
            atlas.shaper = hb_font_create(manager.shapingFace);
            // A scale of size × 64 makes HarfBuzz positions come out in the same 26.6 units as
            // FreeType's.
            hb_font_set_scale(atlas.shaper, atlas.size * 64, atlas.size * 64);
        }
        hb_buffer_t* buffer = hb_buffer_create();
        const uint32_t pair[2] = {left, right};
        hb_buffer_add_utf32(buffer, pair, 2, 0, 2);
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
        // Ligatures are turned off so a pair like f, i stays two glyphs. Otherwise count would be
        // 1 and no kerning would be read.
        static const hb_feature_t NO_LIGATURES[] = {{HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                                                   {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u}};
        hb_shape(atlas.shaper, buffer, NO_LIGATURES, 2);
        unsigned int count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        if (count == 2) {
            const hb_position_t nominal = hb_font_get_glyph_h_advance(atlas.shaper, infos[0].codepoint);
            // Example: x_advance 640 against a nominal 704 gives −64 / 64 = −1 pixel, and −96
            // (−1.5) rounds to −2.
            pixels = static_cast<int32_t>(std::lround(static_cast<double>(positions[0].x_advance - nominal) / 64.0));
        }
        hb_buffer_destroy(buffer);
    }
    atlas.kerning.emplace(key, pixels);
    return pixels;
}

// The pen walk shared by drawing and measuring. `emit` receives each visible glyph
// with its pen position; false when a glyph failed (the string stops there).
template <typename Emit>
bool walkText(GUIFontManager& manager, GlyphAtlas& atlas, const char* text, size_t length, int32_t x, int32_t y,
              int32_t* endX, int32_t* endY, Emit&& emit)
{
    // Kerning with the previous character is added before the glyph is emitted. A failed glyph
    // returns without writing endX/endY.
    int32_t penX = x;
    int32_t penY = y;
    bool hasPrevious = false;
    uint8_t previous = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t character = static_cast<uint8_t>(text[i]);
        const Glyph& glyph = glyphFor(manager, atlas, character);
        if (glyph.failed) return false;
        if (hasPrevious) penX += kerningBetween(manager, atlas, previous, character);
        emit(glyph, character, penX, penY);
        penX += glyph.advanceX;
        penY += glyph.advanceY;
        previous = character;
        hasPrevious = true;
    }
    *endX = penX;
    *endY = penY;
    return true;
}

}  // namespace

// Returns 0 with *manager set, or 1 with *manager null. The half-built manager is passed to
// destroyFontManager so the library is freed.
int32_t initFontManager(const std::string& resourceDirectory, const GUIWarning& warn, GUIFontManager** manager)
{
    *manager = nullptr;
    auto created = std::make_unique<GUIFontManager>();
    if (FT_Init_FreeType(&created->library) != 0) {
        if (warn) warn(FONT_MANAGER_FAILED_MESSAGE);
        return 1;
    }
    std::string path = resourceDirectory.substr(0, FOLDER_COPY_LIMIT) + "/" + FONT_FILE_NAME;
    if (path.size() >= FONT_PATH_LIMIT) path.resize(FONT_PATH_LIMIT - 1);
    if (!loadFont(created.get(), path)) {
        if (warn) warn(FONT_MISSING_MESSAGE);
        destroyFontManager(created.release());
        return 1;
    }
    *manager = created.release();
    return 0;
}

// Old state is torn down first, so a failed load leaves no face and drawText/measureText return
// early. The HarfBuzz and FreeType faces are dropped before the bytes they read.
bool loadFont(GUIFontManager* manager, const std::string& path)
{
    if (!manager || !manager->library) return false;
    manager->atlases.clear();
    if (manager->shapingFace) {
        hb_face_destroy(manager->shapingFace);
        manager->shapingFace = nullptr;
    }
    if (manager->face) {
        FT_Done_Face(manager->face);
        manager->face = nullptr;
    }
    manager->bytes.clear();
    manager->byteCount = 0;
    manager->faceSize = 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<uint8_t> bytes;
    long length = -1;
    // An unknown or zero length, or a short read, leaves bytes empty and the load fails.
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<size_t>(length));
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    }
    std::fclose(file);
    if (bytes.empty()) return false;
    FT_Face face = nullptr;
    // The memory face reads from the caller's buffer. Moving the vector afterwards keeps the same
    // heap block, so the pointer stays valid.
    if (FT_New_Memory_Face(manager->library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) return false;
    manager->face = face;
    manager->bytes = std::move(bytes);  // the face reads from these bytes; moving keeps the buffer
    manager->byteCount = manager->bytes.size();
    // The read-only blob points at manager->bytes. hb_face_create keeps its own reference, so
    // destroying ours right after is fine.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(manager->bytes.data()),
                                     static_cast<unsigned int>(manager->byteCount), HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    manager->shapingFace = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    return true;
}

// Atlases go first because they hold HarfBuzz fonts made from shapingFace, then the faces, then
// the library.
void destroyFontManager(GUIFontManager* manager)
{
    if (!manager) return;
    manager->atlases.clear();
    if (manager->shapingFace) hb_face_destroy(manager->shapingFace);
    if (manager->face) FT_Done_Face(manager->face);
    if (manager->library) FT_Done_FreeType(manager->library);
    delete manager;
}

void drawText(GUIFontManager* manager, const char* text, int32_t x, int32_t y, int32_t size, GUIColor3 colour,
              const GUIClipRect* clip)
{
    if (!manager || !manager->face || !text || size <= 0) return;
    GlyphAtlas* atlas = atlasFor(*manager, size);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Glyphs are rasterised (and uploaded) before the quads begin.
    const size_t length = std::strlen(text);
    // Texture uploads are not allowed between glBegin and glEnd, so every glyph is loaded here
    // first. The walk inside the quads then only reads the cache.
    for (size_t i = 0; i < length; ++i) glyphFor(*manager, *atlas, static_cast<uint8_t>(text[i]));
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, atlas->texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4ub(colour.r, colour.g, colour.b, 255);
    glBegin(GL_QUADS);
    int32_t endX = x;
    int32_t endY = y;
    const bool complete = walkText(*manager, *atlas, text, length, x, y, &endX, &endY,
                                   [&](const Glyph& glyph, uint8_t character, int32_t penX, int32_t penY) {
        if (character == ' ' || !glyph.inAtlas) return;
        // Tests a size-by-size box at the pen against a clip measured upward from its bottom. Only
        // glyphs whose box lies fully outside are dropped.
        if (clip && !(penY + size >= clip->bottom && penX + size >= clip->left &&
                      penY <= clip->bottom + clip->height && penX <= clip->left + clip->width))
            return;
        const float left = static_cast<float>(penX + glyph.left);
        const float top = static_cast<float>(penY + glyph.top);
        const float right = left + static_cast<float>(glyph.width);
        // y grows upward: the quad runs from the bitmap's top down by its row count, and v1 maps
        // to the bottom.
        const float bottom = top - static_cast<float>(glyph.rows);
        glTexCoord2f(glyph.u0, glyph.v1);
        glVertex2f(left, bottom);
        glTexCoord2f(glyph.u1, glyph.v1);
        glVertex2f(right, bottom);
        glTexCoord2f(glyph.u1, glyph.v0);
        glVertex2f(right, top);
        glTexCoord2f(glyph.u0, glyph.v0);
        glVertex2f(left, top);
    });
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glPopMatrix();
    // A string cut short by a failed glyph keeps the previous end point.
    if (complete) {
        lastEndX = endX;
        lastEndY = endY;
    }
}

// Returns the pen's x after the whole string, kerning included, or −1 for bad input or a failed
// glyph. Like drawing, it rasterises and uploads any glyphs not yet cached.
int32_t measureText(GUIFontManager* manager, const char* text, size_t length, int32_t size)
{
    if (!manager || !manager->face || !text || size <= 0) return -1;
    GlyphAtlas* atlas = atlasFor(*manager, size);
    int32_t endX = 0;
    int32_t endY = 0;
    if (!walkText(*manager, *atlas, text, length, 0, 0, &endX, &endY, [](const Glyph&, uint8_t, int32_t, int32_t) {}))
        return -1;
    return endX;
}

void lastTextEnd(int32_t* x, int32_t* y)
{
    *x = lastEndX;
    *y = lastEndY;
}

// Counts successful renders across all sizes. Cached glyphs never add to it, so it grows only on
// first use per size or after a reload.
int64_t glyphRasterisations(const GUIFontManager* manager) { return manager ? manager->rasterisations : 0; }
