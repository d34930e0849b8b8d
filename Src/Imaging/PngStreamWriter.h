// PngStreamWriter — a PNG written row by row as the rows arrive, so an image far
// larger than memory would like never has to exist whole: 8-bit RGBA (colour type
// 6) with the resolution in a pHYs chunk.
//
//   PngStreamWriter png;
//   png.begin(file, width, height, channels, dpi);   signature, IHDR, pHYs
//   png.writeRows(rows, count, stride) ...           top row first, any number at a time
//   png.finish();                                    the end of the image
//
// Every call returns false once libpng or the file failed (a full disk shows as a
// write error); nothing is printed and the process never exits. The caller owns the
// FILE and checks its flush and close (a failure there is a failed image too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class PngStreamWriter {
public:
    PngStreamWriter() = default;
    ~PngStreamWriter();
    PngStreamWriter(const PngStreamWriter&) = delete;
    PngStreamWriter& operator=(const PngStreamWriter&) = delete;

    // `channels`: the bytes per pixel handed over, 3 (RGB: written with alpha 255) or 4
    // (RGBA, straight alpha). `dotsPerInch` goes into pHYs as pixels per metre.
    bool begin(std::FILE* file, int32_t width, int32_t height, int32_t channels, int32_t dotsPerInch);
    // `count` rows of width x channels bytes, `stride` bytes apart, top row first.
    bool writeRows(const uint8_t* rows, int32_t count, size_t stride);
    // After the last row. False when rows are missing or anything failed.
    bool finish();

    bool failed() const { return failed_; }
    int32_t rowsWritten() const { return rowsWritten_; }

    // The pHYs value for a resolution: pixels per metre, rounded (72 dpi is 2835, which
    // reads back as 72).
    static uint32_t pixelsPerMetre(int32_t dotsPerInch);
    // libpng's compression level for export files: fast, and still small for drawings.
    static constexpr int COMPRESSION_LEVEL = 6;

private:
    void release();

    void* png_ = nullptr;   // png_structp
    void* info_ = nullptr;  // png_infop
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t channels_ = 0;
    int32_t rowsWritten_ = 0;
    bool failed_ = false;
    std::vector<uint8_t> rgbaRow_;  // an RGB row with its alpha added
};
