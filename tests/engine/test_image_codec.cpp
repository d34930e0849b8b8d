// Image decoding, probing, premultiplication, halving and the texture fallback.
//
// Valid JPEG and PNG files are made here with libjpeg and libpng (the engine library
// brings both to the link), then cut and corrupted; the files in fixtures/bad/ are
// kept cases listed in fixtures/bad/expected.txt with the result each must give.
#include "TestImages.h"
#include "GfxImageCodec.h"
#include "ImageHeaders.h"
#include "GfxImageTexture.h"

#include "GlTestContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

// ----------------------------------------------------------------------------------
// Memory hooks that count and can refuse
// ----------------------------------------------------------------------------------
struct MemoryWatch {
    int32_t budget = -1;       // allocations left, < 0 unlimited
    int64_t largest = 0;       // largest request seen
    int64_t outstanding = 0;   // allocations not yet released
};
// One watch shared by all the hooks; SetUp resets it for each test.
MemoryWatch memoryWatch;

bool spendAllocation(int32_t size)
{
    // The largest request is recorded before the budget check, so a refused huge request still
    // shows up.
    memoryWatch.largest = std::max<int64_t>(memoryWatch.largest, size);
    if (memoryWatch.budget < 0) return true;
    // Budget 0 refuses. A positive budget lets that many more allocations through; for example,
    // budget 2 allows two and refuses the third.
    if (memoryWatch.budget == 0) return false;
    --memoryWatch.budget;
    return true;
}
void* watchedAlloc(int32_t size, int32_t)
{
    if (!spendAllocation(size)) return nullptr;
    void* pointer = std::malloc(static_cast<size_t>(size));
    // Only blocks actually obtained count as outstanding.
    if (pointer) ++memoryWatch.outstanding;
    return pointer;
}
void watchedFree(void* pointer, int32_t)
{
    // Freeing null leaves the count unchanged.
    if (pointer) --memoryWatch.outstanding;
    std::free(pointer);
}
void* watchedRealloc(void* pointer, int32_t size, int32_t)
{
    // A refused realloc returns null without touching the old block, which stays outstanding.
    if (!spendAllocation(size)) return nullptr;
    void* grown = std::realloc(pointer, static_cast<size_t>(size));
    // A realloc from null is a new block; growing an existing block leaves the count unchanged.
    if (grown && !pointer) ++memoryWatch.outstanding;
    return grown;
}
// Bundles the watched hooks; every decode in this file goes through them.
GfxAllocator allocator() { return GfxAllocator{watchedAlloc, watchedFree, watchedRealloc, 0}; }

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override { memoryWatch = MemoryWatch{}; }
    void TearDown() override
    {
        EXPECT_EQ(memoryWatch.outstanding, 0) << "every decoder allocation is released";
        // The texture size limit is global, so a limit one test forces must not carry over into
        // the next.
        gfxSetImageTextureSizeLimit(GFX_IMAGE_TEXTURE_NO_LIMIT);
    }
};

// ----------------------------------------------------------------------------------
// Making test images
// ----------------------------------------------------------------------------------
std::vector<uint8_t> pattern(int width, int height, int channels)
{
    // Alpha (channel 3) stays within 40 to 239, never 0 or 255; the other channels vary with
    // position and channel index.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
                    static_cast<uint8_t>(c == 3 ? 40 + (x * 7 + y * 3) % 200 : (x * 11 + y * 5 + c * 70) % 256);
    return pixels;
}

using test_images::encodePng;
using test_images::encodeRgbaPng;
using test_images::PngLayout;
using test_images::withJpegSize;
using test_images::withPngSize;

std::vector<uint8_t> encodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                const std::vector<uint8_t>& samples, bool progressive = false)
{
    // Quality 100 with full chroma keeps the lossy error small enough for the tolerance used
    // below.
    return test_images::encodeJpeg(width, height, components, space, samples,
                                   {.quality = 100, .progressive = progressive, .fullChroma = true});
}

// Flat colour blocks survive JPEG at quality 100 nearly unchanged.
std::vector<uint8_t> rgbBlocks(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            // Four flat quadrants: the colour changes only at the half-width and half-height
            // lines.
            bool left = x < width / 2, top = y < height / 2;
            p[0] = left ? 220 : 30;
            p[1] = top ? 200 : 60;
            p[2] = (left == top) ? 90 : 180;
        }
    return pixels;
}

int32_t decodePng(const std::vector<uint8_t>& bytes, GfxImagePixels* out)
{
    // Both decode helpers pass the watched hooks and the whole byte vector.
    return gfxDecodePng(allocator(), bytes.data(), static_cast<int32_t>(bytes.size()), out);
}
int32_t decodeJpeg(const std::vector<uint8_t>& bytes, GfxImagePixels* out)
{
    return gfxDecodeJpeg(allocator(), bytes.data(), static_cast<int32_t>(bytes.size()), out);
}

std::vector<uint8_t> pixelsOf(const GfxImagePixels& image)
{
    // Copies width × height × channels bytes; a 5 × 3 RGBA image gives 60.
    return {image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height * image.channels};
}

std::vector<uint8_t> readFile(const std::string& path)
{
    // A file that cannot be opened yields an empty vector, which the fixture test rejects.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

// ----------------------------------------------------------------------------------
// PNG
// ----------------------------------------------------------------------------------
TEST_F(ImageTest, PngDecodesEveryColourTypeToRgba)
{
    const int w = 5, h = 3;
    std::vector<uint8_t> rgba = pattern(w, h, 4);
    std::vector<uint8_t> rgb = pattern(w, h, 3);
    std::vector<uint8_t> grey = pattern(w, h, 1);
    std::vector<uint8_t> greyAlpha = pattern(w, h, 2);
    std::vector<uint8_t> rgba16;
    // Each 8-bit value becomes a 16-bit sample with the value in the high byte and its complement
    // in the low byte; the expected output is the 8-bit RGBA, so only the high byte may reach the
    // result.
    for (uint8_t v : rgba) {
        rgba16.push_back(v);
        rgba16.push_back(static_cast<uint8_t>(255 - v));  // low byte is dropped
    }
    std::vector<uint8_t> indices(static_cast<size_t>(w) * h);
    // Indices cycle 0, 1, 2 over the palette, and the alpha table makes those entries opaque, half
    // transparent and fully transparent.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 3);
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const std::vector<uint8_t> paletteAlpha = {255, 128, 0};

    // Builds the expected RGBA buffer pixel by pixel from a per-pixel mapping.
    auto expectedFrom = [&](auto sampleToRgba) {
        std::vector<uint8_t> out;
        for (int i = 0; i < w * h; ++i) {
            std::array<uint8_t, 4> px = sampleToRgba(i);
            out.insert(out.end(), px.begin(), px.end());
        }
        return out;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"RGBA 8", encodeRgbaPng(w, h, rgba), rgba},
        {"RGBA 8 interlaced", encodePng({w, h, PNG_COLOR_TYPE_RGBA, 8, true}, rgba), rgba},
        {"RGBA 16", encodePng({w, h, PNG_COLOR_TYPE_RGBA, 16}, rgba16), rgba},
        {"RGB gets opaque alpha", encodePng({w, h, PNG_COLOR_TYPE_RGB, 8}, rgb),
         expectedFrom([&](int i) { return std::array<uint8_t, 4>{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255}; })},
        {"grey is spread to RGB", encodePng({w, h, PNG_COLOR_TYPE_GRAY, 8}, grey),
         expectedFrom([&](int i) { return std::array<uint8_t, 4>{grey[i], grey[i], grey[i], 255}; })},
        {"grey with alpha", encodePng({w, h, PNG_COLOR_TYPE_GRAY_ALPHA, 8}, greyAlpha),
         expectedFrom([&](int i) {
             return std::array<uint8_t, 4>{greyAlpha[2 * i], greyAlpha[2 * i], greyAlpha[2 * i], greyAlpha[2 * i + 1]};
         })},
        {"palette with transparency", encodePng({w, h, PNG_COLOR_TYPE_PALETTE, 8}, indices, palette, paletteAlpha),
         expectedFrom([&](int i) {
             const png_color& c = palette[indices[i]];
             return std::array<uint8_t, 4>{c.red, c.green, c.blue, paletteAlpha[indices[i]]};
         })},
    };
    // Every colour type must come out as 4-channel RGBA of the same size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GfxImagePixels image;
        ASSERT_EQ(decodePng(c.file, &image), GFX_OK);
        EXPECT_EQ(image.width, w);
        EXPECT_EQ(image.height, h);
        EXPECT_EQ(image.channels, 4);
        EXPECT_EQ(pixelsOf(image), c.expected);
        gfxReleaseImagePixels(allocator(), &image);
        // Release clears the pixel pointer.
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST_F(ImageTest, PngEveryTruncationAndEveryByteFlipIsRefused)
{
    std::vector<uint8_t> file = encodeRgbaPng(6, 4, pattern(6, 4, 4));
    // Every proper prefix, from 1 byte up to one byte short of the whole file, must fail and leave
    // no pixels.
    for (size_t length = 1; length < file.size(); ++length) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        GfxImagePixels image;
        ASSERT_EQ(decodePng(cut, &image), GFX_ERR_FAILED) << "cut to " << length << " bytes";
        EXPECT_EQ(image.pixels, nullptr);
    }
    // Every chunk is critical and checked by CRC, so any changed byte is caught.
    for (size_t at = 0; at < file.size(); ++at) {
        std::vector<uint8_t> bad = file;
        bad[at] ^= 0x5A;
        GfxImagePixels image;
        ASSERT_EQ(decodePng(bad, &image), GFX_ERR_FAILED) << "byte " << at << " changed";
    }
}

TEST_F(ImageTest, PngAbsurdSizeIsRefusedBeforeAllocating)
{
    std::vector<uint8_t> file = encodeRgbaPng(4, 4, pattern(4, 4, 4));
    // Each claimed size goes past 2^28 pixels (10^10, 2^28 + 1 and 2^28 + 2^15), while the file's
    // data is only a 4 × 4 image.
    struct Case {
        uint32_t width, height;
    } cases[] = {{100000, 100000}, {(1u << 28) + 1, 1}, {1u << 15, (1u << 13) + 1}};
    for (const Case& c : cases) {
        // Reset for each case so the largest request belongs to this decode alone.
        memoryWatch.largest = 0;
        GfxImagePixels image;
        EXPECT_EQ(decodePng(withPngSize(file, c.width, c.height), &image), GFX_ERR_FAILED) << c.width << "x" << c.height;
        EXPECT_LT(memoryWatch.largest, 1 << 20) << "no pixel buffer was asked for";
    }
    // Exactly 2^28 pixels is allowed by size (and then fails on the missing data).
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> largest = withPngSize(file, 1u << 14, 1u << 14);
    EXPECT_EQ(probePngHeader(largest.data(), largest.size(), &width, &height), ImageHeaderResult::Ok);
    EXPECT_EQ(width, 1 << 14);
}

TEST_F(ImageTest, MemoryFailureIsCleanAtEveryAllocation)
{
    // leastAllocations is a floor on the budget that succeeds, which shows the decoder's
    // allocations really pass through the hooks.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t encoding;
        int32_t leastAllocations;
    } cases[] = {
        {"PNG", encodeRgbaPng(8, 8, pattern(8, 8, 4)), GFX_IMAGE_PNG, 3},  // libpng's own memory uses the hooks too
        {"JPEG", encodeJpeg(8, 8, 3, JCS_RGB, rgbBlocks(8, 8)), GFX_IMAGE_JPEG, 1},
        {"CMYK JPEG", encodeJpeg(8, 8, 4, JCS_CMYK, pattern(8, 8, 4)), GFX_IMAGE_JPEG, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t allocationsNeeded = -1;
        // Raises the budget from 0 until a decode succeeds, for at most 64 tries; the first budget
        // that works is the number of allocations the decode needs.
        for (int32_t budget = 0; budget < 64 && allocationsNeeded < 0; ++budget) {
            memoryWatch.budget = budget;
            GfxImagePixels image;
            int32_t result =
                gfxDecodeImage(allocator(), c.encoding, c.file.data(), static_cast<int32_t>(c.file.size()), 0, 0, &image);
            // The budget is unlimited again before checking and releasing, so cleanup is never
            // refused.
            memoryWatch.budget = -1;
            if (result == GFX_OK) {
                allocationsNeeded = budget;
                gfxReleaseImagePixels(allocator(), &image);
                continue;
            }
            // Every smaller budget must fail cleanly, with GFX_ERR_FAILED, no pixels and no block
            // left outstanding.
            EXPECT_EQ(result, GFX_ERR_FAILED) << "budget " << budget;
            EXPECT_EQ(image.pixels, nullptr);
            EXPECT_EQ(memoryWatch.outstanding, 0) << "budget " << budget;
        }
        EXPECT_GE(allocationsNeeded, c.leastAllocations);
    }
}

// ----------------------------------------------------------------------------------
// JPEG
// ----------------------------------------------------------------------------------
TEST_F(ImageTest, JpegDecodesToRgb)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<uint8_t> expected;
        int width, height;
    };
    const int w = 33, h = 17;  // odd sizes: rows are not multiples of 4 bytes
    std::vector<uint8_t> rgb = rgbBlocks(w, h);
    std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
    // The greyscale input is the green channel of the blocks, and it is expected back as three
    // equal channels.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = rgb[3 * i + 1];
    std::vector<uint8_t> greyAsRgb;
    for (uint8_t g : grey) greyAsRgb.insert(greyAsRgb.end(), {g, g, g});
    // libjpeg writes CMYK with an Adobe marker, and readers take Adobe CMYK as inverted
    // (255 = no ink): pure red is C 255, M 0, Y 0, K 255 in that convention.
    std::vector<uint8_t> cmyk, red;
    for (int i = 0; i < w * h; ++i) {
        cmyk.insert(cmyk.end(), {255, 0, 0, 255});
        red.insert(red.end(), {255, 0, 0});
    }
    const Case cases[] = {
        {"baseline RGB", encodeJpeg(w, h, 3, JCS_RGB, rgb), rgb, w, h},
        {"progressive RGB", encodeJpeg(w, h, 3, JCS_RGB, rgb, true), rgb, w, h},
        {"greyscale", encodeJpeg(w, h, 1, JCS_GRAYSCALE, grey), greyAsRgb, w, h},
        {"Adobe CMYK", encodeJpeg(w, h, 4, JCS_CMYK, cmyk), red, w, h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GfxImagePixels image;
        ASSERT_EQ(decodeJpeg(c.file, &image), GFX_OK);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        ASSERT_EQ(image.channels, 3);
        std::vector<uint8_t> actual = pixelsOf(image);
        int worst = 0;
        // Worst per-byte difference over the whole image, with bytes compared as ints so the
        // difference cannot wrap.
        for (size_t i = 0; i < actual.size(); ++i) worst = std::max(worst, std::abs(actual[i] - c.expected[i]));
        EXPECT_LE(worst, 12) << "lossy, but close";
        gfxReleaseImagePixels(allocator(), &image);

        // The header probe must report the same size without decoding.
        int32_t probedWidth = 0, probedHeight = 0;
        EXPECT_EQ(probeJpegHeader(c.file.data(), c.file.size(), &probedWidth, &probedHeight), ImageHeaderResult::Ok);
        EXPECT_EQ(probedWidth, c.width);
        EXPECT_EQ(probedHeight, c.height);
    }
}

TEST_F(ImageTest, JpegEveryTruncationIsRefusedAndCorruptionNeverCrashes)
{
    // Both baseline and progressive encodings go through the same checks.
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        std::vector<uint8_t> file = encodeJpeg(24, 16, 3, JCS_RGB, rgbBlocks(24, 16), progressive);
        // Every proper prefix is refused and leaves no pixels.
        for (size_t length = 1; length < file.size(); ++length) {
            std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            GfxImagePixels image;
            ASSERT_EQ(decodeJpeg(cut, &image), GFX_ERR_FAILED) << "cut to " << length << " bytes";
            EXPECT_EQ(image.pixels, nullptr);
        }
        // Damaged entropy data may still decode (to garbage); damaged headers must not
        // crash. Either way the result is a clean code and, on success, a whole image.
        for (size_t at = 0; at < file.size(); at += 3) {
            std::vector<uint8_t> bad = file;
            // Every third byte is tried, each one flipped with 0xA5.
            bad[at] ^= 0xA5;
            GfxImagePixels image;
            int32_t result = decodeJpeg(bad, &image);
            ASSERT_TRUE(result == GFX_OK || result == GFX_ERR_FAILED) << "byte " << at;
            if (result == GFX_OK) {
                EXPECT_GT(image.width, 0);
                EXPECT_NE(image.pixels, nullptr);
            }
            // Release is called on both outcomes, so it has to accept an image left by a failure.
            gfxReleaseImagePixels(allocator(), &image);
        }
    }
}

TEST_F(ImageTest, JpegAbsurdSizeIsRefusedBeforeAllocating)
{
    std::vector<uint8_t> file = encodeJpeg(16, 16, 3, JCS_RGB, rgbBlocks(16, 16));
    memoryWatch.largest = 0;
    GfxImagePixels image;
    // 65000 × 65000 is about 4.2 × 10^9 pixels; decoding must fail before any large buffer is
    // requested.
    EXPECT_EQ(decodeJpeg(withJpegSize(file, 65000, 65000), &image), GFX_ERR_FAILED);
    EXPECT_LT(memoryWatch.largest, 1 << 20);
    int32_t width = 0, height = 0;
    std::vector<uint8_t> huge = withJpegSize(file, 65000, 65000);
    EXPECT_EQ(probeJpegHeader(huge.data(), huge.size(), &width, &height), ImageHeaderResult::Ok)
        << "probing reports the claimed size; import decides";
    EXPECT_EQ(width, 65000);
}

// ----------------------------------------------------------------------------------
// Probing, raw pixels, bad arguments
// ----------------------------------------------------------------------------------
TEST_F(ImageTest, ProbesReadSizesAndRefuseOtherBytes)
{
    std::vector<uint8_t> png = encodeRgbaPng(7, 9, pattern(7, 9, 4));
    std::vector<uint8_t> jpeg = encodeJpeg(7, 9, 3, JCS_RGB, rgbBlocks(7, 9));
    // sizeof includes the string's terminating null byte.
    const uint8_t text[] = "this is not an image at all, just some words";
    int32_t width = -1, height = -1;
    EXPECT_EQ(probePngHeader(png.data(), png.size(), &width, &height), ImageHeaderResult::Ok);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);
    // Each probe must refuse the other format, plain text and a file cut short, and must report no
    // data for a null pointer or an empty length.
    struct Case {
        const char* what;
        ImageHeaderResult (*probe)(const uint8_t*, size_t, int32_t*, int32_t*);
        const uint8_t* data;
        size_t length;
        ImageHeaderResult result;
    } cases[] = {
        {"PNG probe on a JPEG", probePngHeader, jpeg.data(), jpeg.size(), ImageHeaderResult::Damaged},
        {"JPEG probe on a PNG", probeJpegHeader, png.data(), png.size(), ImageHeaderResult::Damaged},
        {"PNG probe on text", probePngHeader, text, sizeof text, ImageHeaderResult::Damaged},
        {"JPEG probe on text", probeJpegHeader, text, sizeof text, ImageHeaderResult::Damaged},
        {"PNG cut inside IHDR", probePngHeader, png.data(), 20, ImageHeaderResult::Damaged},
        {"JPEG cut before the frame", probeJpegHeader, jpeg.data(), 30, ImageHeaderResult::Damaged},
        {"PNG null", probePngHeader, nullptr, 10, ImageHeaderResult::NoData},
        {"JPEG empty", probeJpegHeader, jpeg.data(), 0, ImageHeaderResult::NoData},
    };
    // A 20-byte PNG holds the 8-byte signature, the IHDR length and type, and the width, but not
    // the height.
    for (const Case& c : cases) {
        width = height = -1;
        EXPECT_EQ(c.probe(c.data, c.length, &width, &height), c.result) << c.what;
        // Every failed probe sets the width back to 0 from the -1 placed before the call.
        EXPECT_EQ(width, 0) << c.what;
    }
}

TEST_F(ImageTest, RawRgbaIsCheckedAndCopied)
{
    std::vector<uint8_t> rgba = pattern(3, 2, 4);
    GfxImagePixels image;
    // 3 × 2 × 4 = 24 bytes exactly.
    ASSERT_EQ(gfxCopyRawRgba(allocator(), rgba.data(), 24, 3, 2, &image), GFX_OK);
    EXPECT_EQ(pixelsOf(image), rgba);
    // The result is a copy from the allocator, not the caller's buffer.
    EXPECT_NE(image.pixels, rgba.data());
    gfxReleaseImagePixels(allocator(), &image);
    // The last case gives 1073741830 × 1 × 4 = 4294967320 = 2^32 + 24, which wraps to 24 in 32-bit
    // arithmetic and so matches the length; it must still be refused.
    struct Case {
        const char* what;
        int32_t length, width, height, result;
    } cases[] = {
        {"length short by one", 23, 3, 2, GFX_ERR_INVALID},
        {"zero width", 24, 0, 2, GFX_ERR_INVALID},
        {"negative height", 24, 3, -2, GFX_ERR_INVALID},
        {"product overflows 32 bits", 24, 65536, 65536, GFX_ERR_INVALID},
        {"product wraps to the length in 32 bits", 24, 1073741830, 1, GFX_ERR_INVALID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfxCopyRawRgba(allocator(), rgba.data(), c.length, c.width, c.height, &image), c.result) << c.what;
    // Encodings 1 and 5 are refused; raw RGBA takes its width and height from the arguments.
    EXPECT_EQ(gfxDecodeImage(allocator(), 1, rgba.data(), 24, 3, 2, &image), GFX_ERR_INVALID) << "encoding 1";
    EXPECT_EQ(gfxDecodeImage(allocator(), 5, rgba.data(), 24, 3, 2, &image), GFX_ERR_INVALID) << "5 is only stored";
    EXPECT_EQ(gfxDecodeImage(allocator(), GFX_IMAGE_RAW_RGBA, rgba.data(), 24, 3, 2, &image), GFX_OK);
    gfxReleaseImagePixels(allocator(), &image);
}

TEST_F(ImageTest, BadFixturesGiveTheirListedResults)
{
    // The fixtures folder comes from a macro defined at build time.
    const std::string folder = std::string(VELLUMIN_FIXTURES) + "/bad/";
    std::ifstream manifest(folder + "expected.txt");
    ASSERT_TRUE(manifest.good()) << "fixtures/bad/expected.txt";
    const std::map<std::string, int32_t> encodings = {{"jpeg", GFX_IMAGE_JPEG}, {"png", GFX_IMAGE_PNG}};
    int32_t checked = 0;
    std::string line;
    while (std::getline(manifest, line)) {
        // Blank lines and lines starting with # are skipped; every other line gives a file name, a
        // decoder name and the expected result code.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, decoder;
        int32_t expected = -1;
        fields >> name >> decoder >> expected;
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = readFile(folder + name);
        ASSERT_FALSE(bytes.empty());
        // The decoder name must be jpeg or png.
        ASSERT_EQ(encodings.count(decoder), 1u);
        GfxImagePixels image;
        EXPECT_EQ(gfxDecodeImage(allocator(), encodings.at(decoder), bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0,
                                 &image),
                  expected);
        // The image is released whatever the result.
        gfxReleaseImagePixels(allocator(), &image);
        ++checked;
    }
    // At least five files must be checked, so an empty or unreadable list cannot pass.
    EXPECT_GE(checked, 5);
}

// ----------------------------------------------------------------------------------
// Premultiplication and halving
// ----------------------------------------------------------------------------------
TEST_F(ImageTest, PremultiplyTruncates)
{
    // Four pixels with half, low, zero and full alpha.
    std::vector<uint8_t> rgba = {255, 255, 255, 128, 51, 0, 200, 5, 90, 80, 70, 0, 9, 8, 7, 255};
    GfxImagePixels image{rgba.data(), 4, 1, 4};
    gfxPremultiplyAlpha(&image);
    // 255 x 128 / 255 = 128; 51 x 5 / 255 = 1; 200 x 5 / 255 = 3.92 → 3.
    EXPECT_EQ(rgba, (std::vector<uint8_t>{128, 128, 128, 128, 1, 0, 3, 5, 0, 0, 0, 0, 9, 8, 7, 255}));
    // The zero-alpha pixel becomes all zero and the full-alpha one is unchanged; an image with 3
    // channels has no alpha and is left as it is.
    std::vector<uint8_t> rgb = {10, 20, 30};
    GfxImagePixels opaque{rgb.data(), 1, 1, 3};
    gfxPremultiplyAlpha(&opaque);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{10, 20, 30}));
}

TEST_F(ImageTest, HalvingAveragesBlocksAndFoldsInTheOddEdge)
{
    // Expected values traced: in the first case (0+4+8+4)/4 = 4 and (10+20+30+40)/4 = 25; next,
    // (1+2+2+2)/4 = 1.75 rounds to 2; with width 5, the blocks are 2 and 3 columns wide, and
    // (3+6+9)×2/6 = 6; with height 3, (30+30)/6 = 10; and 3 × 3 sums to 45, which /9 gives 5.
    struct Case {
        const char* what;
        int width, height;
        std::vector<uint8_t> grey;  // one channel keeps the tables readable
        int halfWidth, halfHeight;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"2x2 blocks", 4, 2, {0, 4, 10, 20, 8, 4, 30, 40}, 2, 1, {4, 25}},
        {"rounding to nearest", 2, 2, {1, 2, 2, 2}, 1, 1, {2}},
        {"odd width: last block 3 wide", 5, 2, {0, 0, 3, 6, 9, 0, 0, 3, 6, 9}, 2, 1, {0, 6}},
        {"odd height: last block 3 tall", 2, 3, {0, 0, 0, 0, 30, 30}, 1, 1, {10}},
        {"3x3 is one block", 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 1, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels = c.grey;
        // One grey channel, so each value is one pixel.
        GfxImagePixels source{pixels.data(), c.width, c.height, 1};
        GfxImagePixels half;
        ASSERT_EQ(gfxHalveImage(allocator(), source, &half), GFX_OK);
        EXPECT_EQ(half.width, c.halfWidth);
        EXPECT_EQ(half.height, c.halfHeight);
        EXPECT_EQ(pixelsOf(half), c.expected);
        gfxReleaseImagePixels(allocator(), &half);
    }
    // Each channel is averaged on its own; for red, (10+30+50+70)/4 = 40.
    std::vector<uint8_t> rgba = {10, 20, 30, 40, 30, 40, 50, 60, 50, 60, 70, 80, 70, 80, 90, 100};
    GfxImagePixels square{rgba.data(), 2, 2, 4};
    GfxImagePixels half;
    ASSERT_EQ(gfxHalveImage(allocator(), square, &half), GFX_OK);
    EXPECT_EQ(pixelsOf(half), (std::vector<uint8_t>{40, 50, 60, 70})) << "channels averaged separately";
    gfxReleaseImagePixels(allocator(), &half);
    GfxImagePixels column{rgba.data(), 1, 4, 4};
    EXPECT_EQ(gfxHalveImage(allocator(), column, &half), GFX_ERR_INVALID) << "1 pixel wide cannot halve";
}

// ----------------------------------------------------------------------------------
// Textures (real Mesa)
// ----------------------------------------------------------------------------------
namespace {

std::vector<uint8_t> readTexture(uint32_t texture, int width, int height)
{
    // Reads level 0 back as tightly packed RGBA and restores the binding to 0.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

GLint textureParameter(uint32_t texture, GLenum name)
{
    // Reads one parameter of the texture, then restores the binding to 0.
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

std::vector<uint8_t> solidRgba(int width, int height, std::array<uint8_t, 4> colour)
{
    // width × height copies of one colour.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
    return pixels;
}

}  // namespace

TEST_F(ImageTest, PngTooLargeForTheLimitIsHalvedUntilItFits)
{
    ASSERT_TRUE(glTestContextMakeCurrent());
    // A solid colour is unchanged by averaging, so the halved texels can be checked exactly.
    std::vector<uint8_t> file = encodeRgbaPng(300, 200, solidRgba(300, 200, {200, 100, 50, 128}));
    // A forced limit of 64 makes the 300 × 200 image too large.
    gfxSetImageTextureSizeLimit(64);
    GfxImageTexture texture;
    ASSERT_EQ(gfxCreateImageTexture(allocator(), GFX_IMAGE_PNG, file.data(), static_cast<int32_t>(file.size()), 0, 0,
                                    &texture),
              GFX_OK);
    // 300x200 → 150x100 → 75x50 → 37x25, the first with both sides within 64.
    EXPECT_EQ(texture.width, 37);
    EXPECT_EQ(texture.height, 25);
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(glIsTexture(texture.texture), GL_TRUE);
    // The other channels: 100 × 128 / 255 = 50.2 → 50 and 50 × 128 / 255 = 25.1 → 25.
    std::vector<uint8_t> texels = readTexture(texture.texture, 37, 25);
    EXPECT_EQ(texels, solidRgba(37, 25, {100, 50, 25, 128})) << "premultiplied: 200 x 128 / 255 = 100";
    // Edges are clamped and filtering is linear on both axes.
    EXPECT_EQ(textureParameter(texture.texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(textureParameter(texture.texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(textureParameter(texture.texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(texture.texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    // Deleting the texture zeroes the handle.
    gfxDeleteImageTexture(&texture);
    EXPECT_EQ(texture.texture, 0u);
    // No GL error is left pending.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ImageTest, RealGlRefusalIsHalvedToo)
{
    // No forced limit: one texel wider than the GL's maximum makes the GL itself
    // report an error, and one halving fixes it.
    ASSERT_TRUE(glTestContextMakeCurrent());
    GLint maximum = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maximum);
    ASSERT_GT(maximum, 0);
    // Two rows, so one halving leaves a height of 1 and a width of (maximum + 1) / 2, rounded
    // down.
    std::vector<uint8_t> rgba = solidRgba(maximum + 1, 2, {9, 9, 9, 255});
    GfxImageTexture texture;
    ASSERT_EQ(gfxCreateImageTexture(allocator(), GFX_IMAGE_RAW_RGBA, rgba.data(), static_cast<int32_t>(rgba.size()),
                                    maximum + 1, 2, &texture),
              GFX_OK);
    EXPECT_EQ(texture.width, (maximum + 1) / 2);
    EXPECT_EQ(texture.height, 1);
    gfxDeleteImageTexture(&texture);
}

TEST_F(ImageTest, TextureImpossibleAtAnySizeIsError2AndLeavesNothing)
{
    ASSERT_TRUE(glTestContextMakeCurrent());
    // The caller's own texture binding and an unusual unpack alignment, which the engine must
    // leave as they were.
    GLuint mine = 0;
    glGenTextures(1, &mine);
    glBindTexture(GL_TEXTURE_2D, mine);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    std::vector<uint8_t> rgba = solidRgba(16, 4, {1, 2, 3, 4});
    // With a limit of 0, no size fits however often the 16 × 4 image is halved.
    gfxSetImageTextureSizeLimit(0);
    GfxImageTexture texture;
    EXPECT_EQ(gfxCreateImageTexture(allocator(), GFX_IMAGE_RAW_RGBA, rgba.data(), 256, 16, 4, &texture),
              GFX_ERR_TEXTURE_TOO_LARGE);
    EXPECT_EQ(texture.texture, 0u);
    // A 1-pixel-tall image over the limit cannot be halved at all.
    gfxSetImageTextureSizeLimit(8);
    // 64 bytes = 16 × 1 × 4.
    EXPECT_EQ(gfxCreateImageTexture(allocator(), GFX_IMAGE_RAW_RGBA, rgba.data(), 64, 16, 1, &texture),
              GFX_ERR_TEXTURE_TOO_LARGE);
    GLint binding = 0, alignment = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(binding, static_cast<GLint>(mine)) << "the caller's binding is restored";
    EXPECT_EQ(alignment, 8) << "the caller's unpack alignment is restored";
    // Restores the GL defaults and deletes the test's own texture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &mine);
}

TEST_F(ImageTest, JpegWithOddRowsUploadsExactly)
{
    ASSERT_TRUE(glTestContextMakeCurrent());
    // 33 × 3 = 99 bytes per row, which is not a multiple of 4.
    std::vector<uint8_t> file = encodeJpeg(33, 17, 3, JCS_RGB, rgbBlocks(33, 17));
    GfxImagePixels decoded;
    ASSERT_EQ(decodeJpeg(file, &decoded), GFX_OK);
    GfxImageTexture texture;
    ASSERT_EQ(gfxUploadImageTexture(allocator(), decoded, &texture), GFX_OK);
    EXPECT_EQ(texture.width, 33);
    std::vector<uint8_t> texels = readTexture(texture.texture, 33, 17);
    // The expected texels are the decoded RGB values with alpha 255 added.
    std::vector<uint8_t> expected;
    for (int i = 0; i < 33 * 17; ++i)
        expected.insert(expected.end(), {decoded.pixels[3 * i], decoded.pixels[3 * i + 1], decoded.pixels[3 * i + 2], 255});
    EXPECT_EQ(texels, expected) << "RGB rows of 99 bytes are read unpadded";
    gfxReleaseImagePixels(allocator(), &decoded);
    gfxDeleteImageTexture(&texture);
}

TEST_F(ImageTest, CreateTextureReportsDecoderAndEncodingErrors)
{
    ASSERT_TRUE(glTestContextMakeCurrent());
    std::vector<uint8_t> png = encodeRgbaPng(4, 4, pattern(4, 4, 4));
    // Cutting off the last 10 bytes makes the PNG undecodable.
    std::vector<uint8_t> cut(png.begin(), png.end() - 10);
    GfxImageTexture texture;
    EXPECT_EQ(gfxCreateImageTexture(allocator(), GFX_IMAGE_PNG, cut.data(), static_cast<int32_t>(cut.size()), 0, 0,
                                    &texture),
              GFX_ERR_FAILED);
    // Encoding 3 is refused as invalid.
    EXPECT_EQ(gfxCreateImageTexture(allocator(), 3, png.data(), static_cast<int32_t>(png.size()), 0, 0, &texture),
              GFX_ERR_INVALID);
    EXPECT_EQ(gfxCreateImageTexture(allocator(), GFX_IMAGE_JPEG, png.data(), static_cast<int32_t>(png.size()), 0, 0,
                                    &texture),
              GFX_ERR_FAILED)
        << "a PNG given as JPEG";
    // None of the failures leaves a texture handle behind.
    EXPECT_EQ(texture.texture, 0u);
}
