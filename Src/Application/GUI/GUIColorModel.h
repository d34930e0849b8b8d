// The colour panel's arithmetic: RGB and HSV both ways, the saturation-value square's
// pixels for a hue, and the hexadecimal form. No widgets, no GL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Four bytes: red, green, blue, alpha.
struct GUIColor4 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    bool operator==(const GUIColor4& other) const
    {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
    bool operator!=(const GUIColor4& other) const { return !(*this == other); }
};

// H in degrees [0, 360), S and V in [0, 1].
struct GUIHsv {
    float h = 0;
    float s = 0;
    float v = 0;
};

GUIHsv rgbToHsv(GUIColor4 colour);
// Opaque: alpha 255. Each byte is channel × 255 + 0.5 truncated, at most 255 (without
// saturation every channel is V × 255 truncated).
GUIColor4 hsvToRgb(GUIHsv hsv);

// The square for `hue` as RGBA rows, the bottom row first: row i has value i / rows,
// column j saturation j / columns. A hue of 360 or more leaves `rgba` untouched and
// answers false.
bool fillSaturationValueSquare(float hue, int32_t columns, int32_t rows, std::vector<uint8_t>* rgba);

// "RRGGBB" in upper-case hexadecimal.
std::string hexText(GUIColor4 colour);
// Six hexadecimal digits (either case) as an opaque colour; false for anything else.
bool parseHexColour(const std::string& text, GUIColor4* colour);
