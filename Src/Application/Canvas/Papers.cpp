/*
 * Fills the paper table from the resource folder's JPEG files and turns the paper panel's choices
 * into engine sketch attributes. load reads the table once, and selectPaper then picks an entry
 * and passes its bytes to the engine. Each setter fills only the attribute fields named in
 * `flags`. The panel setters then call checkEngine, markChanged and requestRedraw, in that order.
 */
#include "Canvas/Papers.h"

#include "App/Fatal.h"
#include "Document/DocumentController.h"

#include <cstdio>

namespace {

// A whole paper file, when it starts as a JPEG does (FF D8).
bool readPaperFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    // Reads the whole file in 64 KiB chunks. A read error, fewer than two bytes, or a first byte
    // pair other than FF D8 each give false and leave `bytes` untouched.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    bytes = std::move(data);
    return true;
}

}  // namespace

void Papers::load(const std::string& resourceDirectory)
{
    // Starting at 1 leaves entry 0 as the empty "no paper" entry; with PAPER_COUNT 20 this reads
    // 01.jpg through 19.jpg.
    for (int number = 1; number < PAPER_COUNT; ++number) {
        char path[2200];
        std::snprintf(path, sizeof path, "%s/Paper/%02d.jpg", resourceDirectory.c_str(), number);
        PaperEntry& entry = papers_[static_cast<size_t>(number)];
        if (readPaperFile(path, entry.bytes)) {
            entry.formatTag = 0;
        } else {
            // Emptying the entry makes selectPaper treat it later as flat paper without a texture.
            entry = PaperEntry{};
            showWarning(&document_, "Could not read paper file");
        }
    }
}

void Papers::applyDefault()
{
    selected_ = 0;
    GfxSketchAttributes attributes;
    attributes.flags = GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TINT | GFX_SKETCH_PAPER_TEXTURE_MODE;
    attributes.paperTextureMode = 0;
    attributes.paperColour[0] = attributes.paperColour[1] = attributes.paperColour[2] = 255;
    attributes.paperTint = 1;
    gfxSetSketchAttributes(document_.canvas(), &attributes);
    document_.requestRedraw();
}

void Papers::selectPaper(int32_t index)
{
    if (index < 0 || index >= PAPER_COUNT) return;
    selected_ = index;
    const PaperEntry& entry = papers_[static_cast<size_t>(index)];
    GfxSketchAttributes attributes;
    attributes.paperColour[0] = attributes.paperColour[1] = attributes.paperColour[2] = 255;
    // An empty entry (entry 0, or a file that failed to load) sends only texture mode 0 and white.
    // Strength, tint and image are left as the canvas had them.
    if (entry.bytes.empty()) {
        attributes.flags = GFX_SKETCH_PAPER_TEXTURE_MODE | GFX_SKETCH_PAPER_COLOUR;
        attributes.paperTextureMode = 0;
    } else {
        attributes.flags = GFX_SKETCH_PAPER_TEXTURE_MODE | GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TEXTURE_STRENGTH |
                           GFX_SKETCH_PAPER_TINT | GFX_SKETCH_PAPER_MULTI_SCALE | GFX_SKETCH_PAPER_IMAGE;
        attributes.paperTextureMode = 1;
        attributes.paperTextureStrength = 1.0f;
        attributes.paperTint = 1;
        attributes.paperMultiScale = 1;
        attributes.paperImage.source = 0;
        attributes.paperImage.paperId = 0;
        attributes.paperImage.encoding = 0;  // JPEG
        // The engine receives the length and a pointer into the table's own vector for this entry.
        attributes.paperImage.length = static_cast<int32_t>(entry.bytes.size());
        attributes.paperImage.data = entry.bytes.data();
    }
    gfxSetSketchAttributes(document_.canvas(), &attributes);
    document_.checkEngine();
    document_.markChanged();
    document_.requestRedraw();
}

void Papers::setPaperStrength(float strength)
{
    GfxSketchAttributes attributes;
    attributes.flags = GFX_SKETCH_PAPER_TEXTURE_STRENGTH;
    // For example, 1.4 becomes 1.0, -0.2 becomes 0.0, and 0.6 passes unchanged.
    attributes.paperTextureStrength = strength >= 0.0f ? (strength <= 1.0f ? strength : 1.0f) : 0.0f;  // NaN → 0
    gfxSetSketchAttributes(document_.canvas(), &attributes);
    document_.checkEngine();
    document_.markChanged();
    document_.requestRedraw();
}

void Papers::setPaperColour(uint8_t red, uint8_t green, uint8_t blue)
{
    GfxSketchAttributes attributes;
    // Tint is set along with the colour so that the colour tints the texture.
    attributes.flags = GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TINT;
    attributes.paperColour[0] = red;
    attributes.paperColour[1] = green;
    attributes.paperColour[2] = blue;
    attributes.paperTint = 1;
    gfxSetSketchAttributes(document_.canvas(), &attributes);
    document_.checkEngine();
    document_.markChanged();
    document_.requestRedraw();
}
