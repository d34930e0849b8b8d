// Small JPEG and PNG files made in the test (TestImages.h), written into the test's folder.
#pragma once

#include "TestImages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace image_files {

// A w x h RGB JPEG of one colour.
inline std::vector<uint8_t> jpeg(int width, int height, uint8_t r = 200, uint8_t g = 40, uint8_t b = 40)
{
    return test_images::encodeRgbJpeg(width, height, test_images::solid(width, height, {r, g, b}), {.quality = 95});
}

// A w x h RGBA PNG of one colour.
inline std::vector<uint8_t> png(int width, int height, uint8_t r = 40, uint8_t g = 40, uint8_t b = 200,
                                uint8_t a = 255)
{
    return test_images::encodeRgbaPng(width, height, test_images::solid(width, height, {r, g, b, a}));
}

using test_images::pngHead;
using test_images::withJpegSize;

inline void write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
}

// Offset of the first byte after the JPEG's start-of-scan header (the entropy data).
inline size_t scanDataOffset(const std::vector<uint8_t>& jpeg)
{
    for (size_t i = 0; i + 3 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3]);
    }
    return jpeg.size();
}

}  // namespace image_files
