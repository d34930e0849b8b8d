// The font manager: the one interface face, "Roboto-Regular.ttf", through FreeType,
// (kerning pairs through HarfBuzz), and text drawing with clipping and kerning.
//
// Each byte of a string is one character code. Glyphs are rasterised once per pixel
// size into a texture atlas and drawn as textured quads, so a line of text costs a
// few quads per frame. Positions are absolute window pixels with the pen on the
// baseline, whatever model-view translation is in effect.
#pragma once

#include "GUI/GUIResources.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct GUIFontManager;

// A clip rectangle for drawText: a glyph is drawn only when its pen cell meets it.
struct GUIClipRect {
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t width = 0;
    int32_t height = 0;
};

inline constexpr const char* FONT_MANAGER_FAILED_MESSAGE =
    "The font manager required for the graphical user interface cannot be created";
inline constexpr const char* FONT_MISSING_MESSAGE = "Could not load the font required by the graphical user interface";
inline constexpr const char* FONT_FILE_NAME = "Roboto-Regular.ttf";

// How the font manager tells the user it failed: a "Warning" box with the text.
using GUIWarning = std::function<void(const std::string& text)>;

// Creates the manager and loads "<resourceDirectory>/Roboto-Regular.ttf". 0 on success
// with *manager set; 1 after the warning when either step fails.
int32_t initFontManager(const std::string& resourceDirectory, const GUIWarning& warn, GUIFontManager** manager);
bool loadFont(GUIFontManager* manager, const std::string& path);
void destroyFontManager(GUIFontManager* manager);

// Draws `text` with its pen starting at (x, y) on the baseline at `size` pixels in
// `colour`; records the last text end. Needs a current GL context.
void drawText(GUIFontManager* manager, const char* text, int32_t x, int32_t y, int32_t size, GUIColor3 colour,
              const GUIClipRect* clip);
// The pen advance of the first `length` bytes of `text` at `size`, as drawText would
// move it (kerning included). -1 when a glyph cannot be loaded.
int32_t measureText(GUIFontManager* manager, const char* text, size_t length, int32_t size);
// The pen position after the last glyph of the latest successful drawText.
void lastTextEnd(int32_t* x, int32_t* y);
// Glyph rasterisations so far (each glyph of each size once); for tests and benchmarks.
int64_t glyphRasterisations(const GUIFontManager* manager);
