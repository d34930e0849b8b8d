// ImageHeaders — the size of a JPEG or PNG image read from its header alone,
// trusting nothing: the engine asks before decoding a stored image, the import
// before it places a file.
//
// JPEG: libjpeg reads only as far as the header goes; a header cut short, or
// anything libjpeg calls an error, is Damaged (nothing is printed, the process never
// exits: JpegErrors.h). PNG: the signature and the IHDR chunk (the first 33 bytes),
// its CRC included, so a flipped byte in the size reads as a damaged file and not
// as a huge image. Sizes are left 0 unless the result is Ok.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum class ImageHeaderResult : int32_t {
    Ok = 0,
    NoData = 1,   // a null pointer or no bytes
    Damaged = 2,  // not an image of that kind, cut short or corrupt
};

// The signature and the IHDR chunk with its CRC.
inline constexpr size_t PNG_HEADER_BYTES = 8 + 4 + 4 + 13 + 4;

ImageHeaderResult probeJpegHeader(const uint8_t* data, size_t length, int32_t* width, int32_t* height);
// The same from an open file, read from its current position only as far as needed.
ImageHeaderResult probeJpegHeaderFile(std::FILE* file, int32_t* width, int32_t* height);
ImageHeaderResult probePngHeader(const uint8_t* data, size_t length, int32_t* width, int32_t* height);
