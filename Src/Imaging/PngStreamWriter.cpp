// PngStreamWriter: libpng's errors long-jump back into the member that called it,
// which marks the writer failed. Only plain data lives in those frames.
#include "PngStreamWriter.h"

#include <png.h>

#include <cmath>
#include <csetjmp>

namespace {

// png_longjmp returns to the setjmp of whichever member made the failing call; the message text is
// dropped.
[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// The members are stored as void*; these casts give back libpng's types.
png_structp pngOf(void* png) { return static_cast<png_structp>(png); }
png_infop infoOf(void* info) { return static_cast<png_infop>(info); }

}  // namespace

PngStreamWriter::~PngStreamWriter() { release(); }

void PngStreamWriter::release()
{
    if (!png_) return;
    png_structp png = pngOf(png_);
    png_infop info = infoOf(info_);
    // info_ is null when png_create_info_struct failed in begin; the write struct alone is
    // destroyed then.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    png_ = nullptr;
    info_ = nullptr;
}

uint32_t PngStreamWriter::pixelsPerMetre(int32_t dotsPerInch)
{
    if (dotsPerInch <= 0) return 0;
    // 300 dpi gives 300 / 0.0254 = 11811.02, rounded to 11811.
    return static_cast<uint32_t>(std::lround(dotsPerInch / 0.0254));
}

bool PngStreamWriter::begin(std::FILE* file, int32_t width, int32_t height, int32_t channels, int32_t dotsPerInch)
{
    release();
    failed_ = true;
    rowsWritten_ = 0;
    if (!file || width <= 0 || height <= 0 || (channels != 3 && channels != 4) || dotsPerInch <= 0) return false;
    if (static_cast<uint32_t>(width) > PNG_USER_WIDTH_MAX || static_cast<uint32_t>(height) > PNG_USER_HEIGHT_MAX)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_ = png;
    png_infop info = png_create_info_struct(png);
    // png_ is already set, so a later begin or the destructor releases the write struct.
    if (!info) return false;
    info_ = info;
    width_ = width;
    height_ = height;
    channels_ = channels;
    if (channels == 3) {
        try {
            // Filled with 0xFF once: the conversion in writeRows writes only the red, green and
            // blue bytes, so each alpha byte at 4x + 3 stays 255. A width of 2 gives 8 bytes.
            rgbaRow_.assign(static_cast<size_t>(width) * 4, 0xFF);
        } catch (...) {
            // A failed allocation is reported as a failed begin instead of escaping as an
            // exception.
            return false;
        }
    }
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // The file is RGBA whatever `channels` is; three-channel rows are widened in writeRows.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const uint32_t density = pixelsPerMetre(dotsPerInch);
    png_set_pHYs(png, info, density, density, PNG_RESOLUTION_METER);
    png_set_compression_level(png, COMPRESSION_LEVEL);
    // Writes the signature and the IHDR and pHYs chunks to the file.
    png_write_info(png, info);
    failed_ = false;
    return true;
}

bool PngStreamWriter::writeRows(const uint8_t* rows, int32_t count, size_t stride)
{
    if (failed_ || !png_ || !rows || count < 0 || count > height_ - rowsWritten_) {
        failed_ = true;
        return false;
    }
    png_structp png = pngOf(png_);
    // Set again here because the buffer from begin belongs to a returned frame; after a jump,
    // finish or release destroys libpng's state.
    if (setjmp(png_jmpbuf(png))) {
        failed_ = true;
        return false;
    }
    for (int32_t row = 0; row < count; ++row) {
        const uint8_t* source = rows + stride * static_cast<size_t>(row);
        if (channels_ == 4) {
            png_write_row(png, source);
        } else {
            uint8_t* target = rgbaRow_.data();
            // Pixel x moves from byte 3x to byte 4x: pixel 2's red goes from byte 6 to byte 8.
            for (int32_t x = 0; x < width_; ++x) {
                target[4 * x] = source[3 * x];
                target[4 * x + 1] = source[3 * x + 1];
                target[4 * x + 2] = source[3 * x + 2];
            }
            png_write_row(png, target);
        }
        ++rowsWritten_;
    }
    return true;
}

bool PngStreamWriter::finish()
{
    // A short image is refused and its write struct released, so nothing more can be written.
    if (failed_ || !png_ || rowsWritten_ != height_) {
        failed_ = true;
        release();
        return false;
    }
    png_structp png = pngOf(png_);
    if (setjmp(png_jmpbuf(png))) {
        failed_ = true;
        release();
        return false;
    }
    // Writes the IEND chunk that ends the file.
    png_write_end(png, infoOf(info_));
    release();
    return true;
}
