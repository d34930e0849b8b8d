// ImageHeaders: JPEG headers through libjpeg with our error manager, PNG headers by hand.
#include "ImageHeaders.h"

#include "JpegErrors.h"

#include <zlib.h>

#include <climits>
#include <cstring>

namespace {

// Zeroes whichever outputs were given, so every result other than Ok leaves the sizes at 0; either
// pointer may be null.
void clear(int32_t* width, int32_t* height)
{
    if (width) *width = 0;
    if (height) *height = 0;
}

// Reads the header with the source `attach` sets up. Only plain data lives in this
// frame across the jump.
template <typename Attach>
ImageHeaderResult readJpegHeader(Attach attach, int32_t* width, int32_t* height)
{
    jpeg_decompress_struct info;
    // Zeroed first so that the destroy in the jump branch finds a null memory manager even when
    // the jump comes before jpeg_create_decompress has set one up.
    std::memset(&info, 0, sizeof info);
    JpegErrors errors;
    // The error manager must be in place before jpeg_create_decompress, which already reports
    // through it.
    info.err = useJpegErrors(&errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return ImageHeaderResult::Damaged;
    }
    jpeg_create_decompress(&info);
    attach(&info);
    const int header = jpeg_read_header(&info, TRUE);
    // endedEarly rejects a header read from data that ran out, since libjpeg only warns then; the
    // INT32_MAX bounds keep the unsigned dimensions from turning negative in the casts below.
    const bool known = header == JPEG_HEADER_OK && !errors.endedEarly && info.image_width > 0 &&
                       info.image_height > 0 && info.image_width <= INT32_MAX && info.image_height <= INT32_MAX;
    // Copied before the destroy; they reach the caller only when the header is known good.
    const auto probedWidth = static_cast<int32_t>(info.image_width);
    const auto probedHeight = static_cast<int32_t>(info.image_height);
    jpeg_destroy_decompress(&info);
    if (!known) return ImageHeaderResult::Damaged;
    if (width) *width = probedWidth;
    if (height) *height = probedHeight;
    return ImageHeaderResult::Ok;
}

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Most significant byte first, as PNG stores its integers: 00 00 00 0D gives 13.
uint32_t readBigEndian32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

ImageHeaderResult probeJpegHeader(const uint8_t* data, size_t length, int32_t* width, int32_t* height)
{
    clear(width, height);
    if (!data || length == 0) return ImageHeaderResult::NoData;
    // jpeg_mem_src takes an unsigned long length, so a buffer too long for it is refused rather
    // than truncated.
    if (length > ULONG_MAX) return ImageHeaderResult::Damaged;
    return readJpegHeader([&](jpeg_decompress_struct* info) { jpeg_mem_src(info, data, static_cast<unsigned long>(length)); },
                          width, height);
}

ImageHeaderResult probeJpegHeaderFile(std::FILE* file, int32_t* width, int32_t* height)
{
    clear(width, height);
    if (!file) return ImageHeaderResult::NoData;
    return readJpegHeader([&](jpeg_decompress_struct* info) { jpeg_stdio_src(info, file); }, width, height);
}

ImageHeaderResult probePngHeader(const uint8_t* data, size_t length, int32_t* width, int32_t* height)
{
    clear(width, height);
    if (!data || length == 0) return ImageHeaderResult::NoData;
    // Signature, then the IHDR chunk: length 13, type, width, height, five bytes, CRC.
    if (length < PNG_HEADER_BYTES || std::memcmp(data, PNG_SIGNATURE, 8) != 0) return ImageHeaderResult::Damaged;
    // In the 33-byte block the length sits at 8, the type at 12, the width at 16, the height at 20
    // and the CRC at 29.
    if (readBigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return ImageHeaderResult::Damaged;
    const uint32_t storedCrc = readBigEndian32(data + PNG_HEADER_BYTES - 4);
    if (crc32(crc32(0L, Z_NULL, 0), data + 12, 4 + 13) != storedCrc) return ImageHeaderResult::Damaged;  // type and data
    const uint32_t probedWidth = readBigEndian32(data + 16);
    const uint32_t probedHeight = readBigEndian32(data + 20);
    // PNG forbids zero sizes, and anything above INT32_MAX would not fit the signed outputs.
    if (probedWidth == 0 || probedHeight == 0 || probedWidth > INT32_MAX || probedHeight > INT32_MAX)
        return ImageHeaderResult::Damaged;
    if (width) *width = static_cast<int32_t>(probedWidth);
    if (height) *height = static_cast<int32_t>(probedHeight);
    return ImageHeaderResult::Ok;
}
