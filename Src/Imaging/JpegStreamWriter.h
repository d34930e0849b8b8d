// JpegStreamWriter — a JPEG written scanline by scanline as the rows arrive: RGB,
// libjpeg's defaults at quality 100, with the resolution as JFIF density in dots per
// inch.
//
//   JpegStreamWriter jpeg;
//   jpeg.begin(file, width, height, dpi, pump);   headers
//   jpeg.writeRows(rows, count, stride) ...       top row first, RGB
//   jpeg.finish();                                the end of the image
//
// A libjpeg error (a full disk shows as one) ends the compression and every later
// call returns false; nothing is printed and the process never exits (JpegErrors.h).
// The caller owns the FILE and checks its flush and close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

class JpegStreamWriter {
public:
    JpegStreamWriter();
    ~JpegStreamWriter();
    JpegStreamWriter(const JpegStreamWriter&) = delete;
    JpegStreamWriter& operator=(const JpegStreamWriter&) = delete;

    static constexpr int QUALITY = 100;

    // `pump` (may be empty) is libjpeg's progress monitor: called while it works, so a
    // window can keep answering.
    bool begin(std::FILE* file, int32_t width, int32_t height, int32_t dotsPerInch, std::function<void()> pump = {});
    // `count` RGB rows of width x 3 bytes, `stride` bytes apart, top row first.
    bool writeRows(const uint8_t* rows, int32_t count, size_t stride);
    // After the last row. False when rows are missing or anything failed.
    bool finish();

    bool failed() const { return failed_; }

private:
    struct State;
    void release();

    std::unique_ptr<State> state_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t rowsWritten_ = 0;
    bool started_ = false;
    bool failed_ = false;
};
