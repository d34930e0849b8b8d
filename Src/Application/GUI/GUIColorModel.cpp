/*
 * Converts colours between RGB bytes and HSV floats, fills the RGBA pixels of a saturation-value
 * square for one hue, and reads and writes the six-digit hexadecimal form. Each function stands
 * alone with no shared state; the two file-local helpers handle rounding a channel to a byte and
 * reading one hex digit.
 */
#include "GUI/GUIColorModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Scales a 0..1 channel to a byte, rounding half up: 0.5 gives 128.0 after the +0.5 and truncates
// to 128.
uint8_t roundedByte(float channel)
{
    const float value = channel * 255.0f + 0.5f;
    // The negated test also sends NaN to 0, not only zero and negative values.
    if (!(value > 0.0f)) return 0;
    // Anything at or above 255 after rounding is capped, so channels a little over 1 still give
    // 255.
    return static_cast<uint8_t>(std::min(255.0f, value));
}

// Answers -1 for any character that is not a hex digit; parseHexColour relies on that to reject
// the text.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// Greys and black keep h and s at 0, because a zero delta or a zero largest channel returns before
// they are set.
GUIHsv rgbToHsv(GUIColor4 colour)
{
    const float r = colour.r / 255.0f;
    const float g = colour.g / 255.0f;
    const float b = colour.b / 255.0f;
    const float largest = std::max({r, g, b});
    const float delta = largest - std::min({r, g, b});
    GUIHsv hsv;
    hsv.v = largest;
    if (delta == 0.0f || largest == 0.0f) return hsv;
    hsv.s = delta / largest;
    if (largest == r) hsv.h = 60.0f * ((g - b) / delta);
    else if (largest == g) hsv.h = 60.0f * ((b - r) / delta + 2.0f);
    else hsv.h = 60.0f * ((r - g) / delta + 4.0f);
    // Red-largest colours with blue above green give a negative angle: 255,0,128 gives about
    // -30.1, wrapped to about 329.9.
    if (hsv.h < 0.0f) hsv.h += 360.0f;
    return hsv;
}

GUIColor4 hsvToRgb(GUIHsv hsv)
{
    GUIColor4 colour;
    if (hsv.s == 0.0f) {
        const float value = std::clamp(hsv.v, 0.0f, 1.0f) * 255.0f;
        colour.r = colour.g = colour.b = static_cast<uint8_t>(value);
        return colour;
    }
    // Hues outside [0, 360) are wrapped first, so -30 lands in sector 5 like 330.
    float h = std::fmod(hsv.h, 360.0f);
    if (h < 0.0f) h += 360.0f;
    const float sector = h / 60.0f;
    // The % 6 keeps k in 0..5 even if rounding makes sector reach 6.
    const int k = static_cast<int>(std::floor(sector)) % 6;
    const float f = sector - std::floor(sector);
    const float v = hsv.v;
    const float p = v * (1.0f - hsv.s);
    const float q = v * (1.0f - f * hsv.s);
    const float t = v * (1.0f - (1.0f - f) * hsv.s);
    float r = v, g = t, b = p;
    switch (k) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    colour.r = roundedByte(r);
    colour.g = roundedByte(g);
    colour.b = roundedByte(b);
    return colour;
}

bool fillSaturationValueSquare(float hue, int32_t columns, int32_t rows, std::vector<uint8_t>* rgba)
{
    // NaN fails the first test, so it is refused together with hues of 360 or more, negative hues
    // and empty sizes; `rgba` is not resized then.
    if (!(hue < 360.0f) || hue < 0.0f || columns <= 0 || rows <= 0) return false;
    rgba->resize(static_cast<size_t>(columns) * static_cast<size_t>(rows) * 4);
    const int32_t k = static_cast<int32_t>(std::floor(hue / 60.0f));
    const float f = hue / 60.0f - static_cast<float>(k);
    uint8_t* out = rgba->data();
    for (int32_t i = 0; i < rows; ++i) {
        // Value goes from 0 for row 0 up to (rows - 1) / rows × 255, so the last row falls just
        // short of full brightness; channels are truncated, not rounded.
        const float v = static_cast<float>(i) / static_cast<float>(rows) * 255.0f;
        for (int32_t j = 0; j < columns; ++j) {
            const float s = static_cast<float>(j) / static_cast<float>(columns);
            const float full = v;
            const float low = (1.0f - s) * v;
            const float falling = (1.0f - f * s) * v;
            const float rising = (1.0f - (1.0f - f) * s) * v;
            float r = full, g = rising, b = low;
            switch (k) {
            case 0: r = full; g = rising; b = low; break;
            case 1: r = falling; g = full; b = low; break;
            case 2: r = low; g = full; b = rising; break;
            case 3: r = low; g = falling; b = full; break;
            case 4: r = rising; g = low; b = full; break;
            default: r = full; g = low; b = falling; break;
            }
            out[0] = static_cast<uint8_t>(r);
            out[1] = static_cast<uint8_t>(g);
            out[2] = static_cast<uint8_t>(b);
            out[3] = 255;
            out += 4;
        }
    }
    return true;
}

std::string hexText(GUIColor4 colour)
{
    char buffer[8];
    // The buffer holds the six digits and the terminating NUL; %.2X pads each byte to two digits,
    // so 10 becomes "0A".
    std::snprintf(buffer, sizeof buffer, "%.2X%.2X%.2X", colour.r, colour.g, colour.b);
    return buffer;
}

bool parseHexColour(const std::string& text, GUIColor4* colour)
{
    // Any length other than six is refused before a digit is read.
    if (text.size() != 6) return false;
    int digits[6];
    for (size_t i = 0; i < 6; ++i) {
        digits[i] = hexDigit(text[i]);
        if (digits[i] < 0) return false;
    }
    // `colour` is written only after all six digits passed, so a failed parse leaves it as it was;
    // "1A2b3C" gives red 26.
    colour->r = static_cast<uint8_t>(digits[0] * 16 + digits[1]);
    colour->g = static_cast<uint8_t>(digits[2] * 16 + digits[3]);
    colour->b = static_cast<uint8_t>(digits[4] * 16 + digits[5]);
    colour->a = 255;
    return true;
}
