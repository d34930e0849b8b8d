// Images made in the tests: PNG and JPEG files from pixel buffers, in memory, with
// libpng and libjpeg. Every test that needs an image file makes it here.
#pragma once

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace test_images {

// width x height pixels of one colour (as many channels as the colour has).
inline std::vector<uint8_t> solid(int width, int height, std::initializer_list<uint8_t> colour)
{
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * height * colour.size());
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), colour);
    return pixels;
}

struct PngLayout {
    int width, height, colourType, bitDepth;
    bool interlaced = false;
};

inline void appendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// `samples` holds the file's rows (bytes per row as the colour type and depth need).
inline std::vector<uint8_t> encodePng(const PngLayout& layout, const std::vector<uint8_t>& samples,
                                      const std::vector<png_color>& palette = {},
                                      const std::vector<uint8_t>& paletteAlpha = {})
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "test PNG could not be written";
        return {};
    }
    png_set_write_fn(png, &out, appendToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
                 layout.bitDepth, layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!paletteAlpha.empty())
        png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
    png_write_info(png, info);
    if (layout.height > 0 && !samples.empty()) {
        const size_t stride = samples.size() / static_cast<size_t>(layout.height);
        std::vector<png_bytep> rows(static_cast<size_t>(layout.height));
        for (int y = 0; y < layout.height; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(samples.data() + stride * y);
        png_write_image(png, rows.data());
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

inline std::vector<uint8_t> encodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba)
{
    return encodePng({width, height, PNG_COLOR_TYPE_RGBA, 8}, rgba);
}

// The signature and the chunks before any pixel (IHDR with its CRC) of a w x h RGBA
// image: the head of a file whose pixels are never made.
inline std::vector<uint8_t> pngHead(int width, int height)
{
    return encodePng({width, height, PNG_COLOR_TYPE_RGBA, 8}, {});
}

struct JpegOptions {
    int quality = 100;
    bool progressive = false;
    bool fullChroma = false;  // no chroma subsampling: colour edges stay sharp
};

inline std::vector<uint8_t> encodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                       const std::vector<uint8_t>& samples, JpegOptions options = {})
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.fullChroma) {
        for (int c = 0; c < info.num_components; ++c) {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
    }
    if (options.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

inline std::vector<uint8_t> encodeRgbJpeg(int width, int height, const std::vector<uint8_t>& rgb,
                                          JpegOptions options = {})
{
    return encodeJpeg(width, height, 3, JCS_RGB, rgb, options);
}

inline void writeBigEndian32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// The PNG with its IHDR claiming another size (CRC kept valid, so only the size is wrong).
inline std::vector<uint8_t> withPngSize(std::vector<uint8_t> png, uint32_t width, uint32_t height)
{
    writeBigEndian32(&png[16], width);
    writeBigEndian32(&png[20], height);
    writeBigEndian32(&png[29], static_cast<uint32_t>(crc32(0, &png[12], 17)));
    return png;
}

// The JPEG with the size in its frame header replaced (the scan data stays as it was).
inline std::vector<uint8_t> withJpegSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height)
{
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

}  // namespace test_images
