// Helpers of the imaging tests: files in memory, and images read back with libpng
// and libjpeg themselves.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

// A FILE that writes into memory; bytes() once closed.
class MemoryFile {
public:
    // open_memstream updates buffer_ and size_ only at fflush and fclose, which is why bytes()
    // closes the stream before copying.
    MemoryFile() { file_ = open_memstream(&buffer_, &size_); }
    // Closes the stream if it is still open, then frees the buffer the stream allocated; free on a
    // null buffer does nothing.
    ~MemoryFile()
    {
        close();
        std::free(buffer_);
    }
    std::FILE* get() const { return file_; }
    // Closing means nothing more can be written through get() afterwards; a second call returns
    // the same bytes again.
    std::vector<uint8_t> bytes()
    {
        close();
        return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(buffer_), reinterpret_cast<uint8_t*>(buffer_) + size_);
    }

private:
    void close()
    {
        // The null check lets bytes() and then the destructor both call close while fclose runs
        // once.
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    std::FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

// ok turns true only after both passes below succeed; the density fields are filled only when the
// file has a pHYs chunk.
struct DecodedPng {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int colourType = -1, bitDepth = 0;
    bool hasDensity = false;
    uint32_t densityX = 0, densityY = 0;
    int densityUnit = -1;
    std::vector<uint8_t> rgba;  // top row first
};

inline DecodedPng decodePngBytes(const std::vector<uint8_t>& bytes)
{
    DecodedPng result;
    png_image image;
    // The simplified reader needs the struct zeroed, with its version set, before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return result;
    // Whatever the file's own format, pixels come out as 8-bit RGBA, four bytes a pixel, with rows
    // packed (stride 0).
    image.format = PNG_FORMAT_RGBA;
    result.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr)) return result;
    result.width = image.width;
    result.height = image.height;
    // The chunks the simplified reader does not report, with the classic one.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t offset;
    } source{&bytes, 0};
    // Any libpng error, including the short read below, longjmps here; the structs are freed and
    // result is returned with ok still false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return result;
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t count) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        // Asking for more bytes than remain is an error rather than a partial copy, so a truncated
        // file ends at the setjmp.
        if (count > s->bytes->size() - s->offset) png_error(p, "short");
        std::memcpy(out, s->bytes->data() + s->offset, count);
        s->offset += count;
    });
    png_read_info(png, info);
    result.colourType = png_get_color_type(png, info);
    result.bitDepth = png_get_bit_depth(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = -1;
    if (png_get_pHYs(png, info, &x, &y, &unit)) {
        result.hasDensity = true;
        result.densityX = x;
        result.densityY = y;
        result.densityUnit = unit;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = true;
    return result;
}

struct DecodedJpeg {
    bool ok = false;
    int width = 0, height = 0, components = 0;
    int densityUnit = -1, densityX = 0, densityY = 0;
    bool jfif = false;
    std::vector<uint8_t> rgb;
};

inline DecodedJpeg decodeJpegBytes(const std::vector<uint8_t>& bytes)
{
    struct Errors {
        jpeg_error_mgr library;
        jmp_buf jump;
    } errors;
    DecodedJpeg result;
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&errors.library);
    // The cast holds because library is the first member of Errors, so the err pointer libjpeg
    // hands back is the Errors itself; the jump replaces libjpeg's default exit.
    errors.library.error_exit = [](j_common_ptr i) { longjmp(reinterpret_cast<Errors*>(i->err)->jump, 1); };
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        // A fresh result, so a failed decode never hands back partial sizes or pixels.
        return DecodedJpeg{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Output is three-byte RGB, while components still reports the count stored in the file.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    result.width = static_cast<int>(info.output_width);
    result.height = static_cast<int>(info.output_height);
    result.components = info.num_components;
    result.jfif = info.saw_JFIF_marker;
    result.densityUnit = info.density_unit;
    result.densityX = info.X_density;
    result.densityY = info.Y_density;
    result.rgb.resize(static_cast<size_t>(result.width) * result.height * 3);
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into its place in rgb, counted from the top row.
        JSAMPROW row = result.rgb.data() + static_cast<size_t>(info.output_scanline) * result.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    result.ok = true;
    return result;
}

// Pixels that vary along both axes and between the channels.
inline std::vector<uint8_t> gradient(int32_t width, int32_t height, int32_t channels)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < channels; ++c)
                pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
                    static_cast<uint8_t>(c == 3 ? 40 + (x * 7 + y) % 200 : (x * (c + 1) * 5 + y * 3 + c * 60) % 256);
    return pixels;
}
