// GUIResources: what every widget of the self-drawn interface shares — the theme,
// the image folders, the GUI scale (1, or 2 for the large interface), the client
// area the panels are clamped to, and the link to the font manager — plus the
// texture record, the image loader and the two texture drawing helpers.
//
// GUI coordinates are integer window pixels from the lower-left corner of the
// client area, y up. Sizes handed to widgets are logical; widgets store them
// multiplied by the scale (device pixels).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct GUIFontManager;

// Packed widget colour: red in the lowest byte, then green, blue, alpha. 0: none.
using GUIPackedColor = uint32_t;
constexpr GUIPackedColor guiPackColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(a) << 24);
}

struct GUIColor3 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

// One texture of the interface. The GL texture is deleted with the record, so the
// last holder must let go while the GL context exists.
struct GUITexture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t offsetX = 0;  // device pixels, added to the quad when drawn
    int32_t offsetY = 0;
    uint32_t name = 0;    // the GL texture
    std::vector<uint8_t> pixels;  // RGBA, bottom row first

    GUITexture() = default;
    GUITexture(const GUITexture&) = delete;
    GUITexture& operator=(const GUITexture&) = delete;
    ~GUITexture();
};
using GUITextureRef = std::shared_ptr<GUITexture>;

inline constexpr int32_t GUI_THEME_DARK = 0;
inline constexpr int32_t GUI_THEME_LIGHT = 1;

class GUIResources {
public:
    static GUIResources& instance();

    // Both folders from the resource folder, the scale from the large-interface flag.
    void fill(const std::string& resourceDirectory, bool largeInterface, GUIFontManager* fonts);
    const std::string& themeFolder() const { return theme == GUI_THEME_DARK ? darkFolder : lightFolder; }

    int32_t theme = GUI_THEME_LIGHT;
    std::string darkFolder;
    std::string lightFolder;
    int32_t scale = 1;
    GUIFontManager* fontManager = nullptr;
    // The client area panels are placed in (set by the HUD's layout).
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
};

inline int32_t guiScale() { return GUIResources::instance().scale; }

// Labels and text boxes: (0x49, 0x49, 0x49) in the light theme, (0xE6, 0xE7, 0xE8) in the dark.
GUIColor3 themeTextColor();

// Seconds on a monotonic clock since its first use; tests may put their own clock in
// (an empty function restores the real one).
double guiSeconds();
void setGuiClock(std::function<double()> clock);

// A texture from RGBA pixels, rows bottom-up. Needs a current GL context.
GUITextureRef createTexture(int32_t width, int32_t height, const uint8_t* rgba);
// Draws `texture` on the quad (x0, y0, x1, y1, x2, y2, x3, y3), moved by its offset;
// with `outline` a grey outline goes round the quad.
void drawTexture(const GUITexture& texture, const float quad[8], bool outline);
// The same on the axis-aligned rectangle (x, y, width, height).
void drawTextureRect(const GUITexture& texture, float x, float y, float width, float height, bool outline = false);

// The files tried for an image `name` (beginning with "/") in `folder` at `scale`, in
// order: at scale 2 the "_2x", "_x2" and "@2x" forms before the plain name.
std::vector<std::string> imageCandidates(const std::string& folder, const std::string& name, int32_t scale);
// Decodes a PNG file to 8-bit RGBA with the bottom row first. False when it cannot.
bool decodePngFile(const std::string& path, int32_t* width, int32_t* height, std::vector<uint8_t>* rgba);
// Loads `name` from the theme folder into a new texture; false (and an empty
// texture) when nothing decoded.
bool loadImage(const std::string& name, GUITextureRef* texture);
