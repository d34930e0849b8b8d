// Header probes: sizes from intact headers (PNG and JPEG, in memory and from a file),
// damaged headers refused, and libjpeg's errors coming back without a word printed.
#include "ImageHeaders.h"
#include "ImagingTestSupport.h"
#include "JpegStreamWriter.h"
#include "PngStreamWriter.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> smallPng(int32_t width, int32_t height)
{
    // Writes a four-channel gradient at 72 dpi into memory and returns the finished PNG file.
    MemoryFile file;
    PngStreamWriter png;
    const std::vector<uint8_t> pixels = gradient(width, height, 4);
    png.begin(file.get(), width, height, 4, 72);
    png.writeRows(pixels.data(), height, static_cast<size_t>(width) * 4);
    png.finish();
    return file.bytes();
}

// The same for JPEG, from a three-channel gradient.
std::vector<uint8_t> smallJpeg(int32_t width, int32_t height)
{
    MemoryFile file;
    JpegStreamWriter jpeg;
    const std::vector<uint8_t> pixels = gradient(width, height, 3);
    jpeg.begin(file.get(), width, height, 72);
    jpeg.writeRows(pixels.data(), height, static_cast<size_t>(width) * 3);
    jpeg.finish();
    return file.bytes();
}

TEST(ImageHeaders, SizesOfIntactHeaders)
{
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> png = smallPng(13, 5);
    EXPECT_EQ(probePngHeader(png.data(), png.size(), &width, &height), ImageHeaderResult::Ok);
    EXPECT_EQ(width, 13);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(probePngHeader(png.data(), PNG_HEADER_BYTES, &width, &height), ImageHeaderResult::Ok)
        << "the first 33 bytes are enough";

    const std::vector<uint8_t> jpeg = smallJpeg(21, 11);
    EXPECT_EQ(probeJpegHeader(jpeg.data(), jpeg.size(), &width, &height), ImageHeaderResult::Ok);
    EXPECT_EQ(width, 21);
    EXPECT_EQ(height, 11);
    // The file probe is run on a stdio stream that fmemopen reads over the encoded bytes in place;
    // the cast only fits fmemopen's signature, and the stream is opened read-only.
    std::FILE* file = fmemopen(const_cast<uint8_t*>(jpeg.data()), jpeg.size(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(probeJpegHeaderFile(file, &width, &height), ImageHeaderResult::Ok);
    std::fclose(file);
    EXPECT_EQ(width, 21);
    // A null file gives NoData and sets the width back to 0 instead of leaving 21.
    EXPECT_EQ(probeJpegHeaderFile(nullptr, &width, &height), ImageHeaderResult::NoData);
    EXPECT_EQ(width, 0);
}

TEST(ImageHeaders, AFlippedByteInThePngSizeIsDamageNotAHugeImage)
{
    std::vector<uint8_t> png = smallPng(8, 8);
    // In a PNG these offsets fall on the width (16, 19), the height (20, 23), the bit depth (24)
    // and the header chunk's CRC (29); one flipped bit in any of them must read as damage, with
    // both sizes zeroed.
    for (size_t at : {16u, 19u, 20u, 23u, 24u, 29u}) {
        std::vector<uint8_t> bad = png;
        bad[at] ^= 0x40;
        int32_t width = -1, height = -1;
        EXPECT_EQ(probePngHeader(bad.data(), bad.size(), &width, &height), ImageHeaderResult::Damaged) << at;
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
}

TEST(ImageHeaders, DamagedJpegHeadersComeBackSilently)
{
    const std::vector<uint8_t> jpeg = smallJpeg(16, 16);
    // Both streams are captured, so any message libjpeg prints shows up in the checks at the end.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int refused = 0;
    // Every length from 1 to 199 bytes, each a header cut short; more than 100 of these must be
    // refused.
    for (size_t length = 1; length < 200 && length < jpeg.size(); ++length) {
        int32_t width = 0, height = 0;
        if (probeJpegHeader(jpeg.data(), length, &width, &height) == ImageHeaderResult::Damaged) ++refused;
    }
    for (size_t at = 0; at < 200 && at < jpeg.size(); ++at) {
        std::vector<uint8_t> bad = jpeg;
        // Inverting one of the first 200 bytes may still leave a readable header, so Ok and
        // Damaged are both accepted, but no other result.
        bad[at] ^= 0xFF;
        int32_t width = 0, height = 0;
        const ImageHeaderResult result = probeJpegHeader(bad.data(), bad.size(), &width, &height);
        EXPECT_TRUE(result == ImageHeaderResult::Ok || result == ImageHeaderResult::Damaged);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libjpeg printed";
    EXPECT_GT(refused, 100) << "a header cut short is refused";
}

}  // namespace
