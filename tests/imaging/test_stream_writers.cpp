// The streaming PNG and JPEG writers: rows handed over in bands of any size give the
// same file as rows handed over at once, read back by libpng and libjpeg themselves;
// the resolution lands in pHYs and in the JFIF density; a failing file and misuse
// end in a clean false.
#include "ImagingTestSupport.h"
#include "JpegStreamWriter.h"
#include "PngStreamWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace {

// The image written in bands of `band` rows.
std::vector<uint8_t> pngInBands(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t channels,
                                int32_t band, int32_t dpi = 72)
{
    MemoryFile file;
    PngStreamWriter png;
    EXPECT_TRUE(png.begin(file.get(), width, height, channels, dpi));
    const size_t stride = static_cast<size_t>(width) * channels;
    // Bands start every band rows and the last takes what is left: height 23 in bands of 5 writes
    // 5, 5, 5, 5 and 3 rows.
    for (int32_t y = 0; y < height; y += band)
        EXPECT_TRUE(png.writeRows(pixels.data() + stride * y, std::min(band, height - y), stride));
    EXPECT_TRUE(png.finish());
    return file.bytes();
}

TEST(PngStreamWriter, BandsOfAnySizeGiveTheSameImageAsRgba)
{
    const int32_t width = 37, height = 23;
    for (int32_t channels : {3, 4}) {
        SCOPED_TRACE(channels);
        const std::vector<uint8_t> pixels = gradient(width, height, channels);
        // A band as tall as the image writes everything at once; it is the reference each banded
        // file must equal byte for byte.
        const std::vector<uint8_t> whole = pngInBands(pixels, width, height, channels, height);
        for (int32_t band : {1, 5, 22}) EXPECT_EQ(pngInBands(pixels, width, height, channels, band), whole) << band;
        const DecodedPng decoded = decodePngBytes(whole);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, 37u);
        EXPECT_EQ(decoded.height, 23u);
        // The writer stores 8-bit RGBA even for three-channel input, which is why RGB pixels are
        // compared against alpha 255.
        EXPECT_EQ(decoded.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_EQ(decoded.bitDepth, 8);
        int mismatches = 0;
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
            for (int c = 0; c < 4; ++c) {
                const uint8_t expected = c < channels ? pixels[i * channels + c] : 255;  // RGB gets alpha 255
                if (decoded.rgba[i * 4 + c] != expected) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(PngStreamWriter, TheResolutionIsInPixelsPerMetre)
{
    const struct {
        int32_t dpi;
        uint32_t perMetre;
    } cases[] = {{72, 2835}, {96, 3780}, {300, 11811}, {1, 39}, {1200, 47244}};
    const std::vector<uint8_t> pixels = gradient(4, 4, 4);
    for (const auto& c : cases) {
        EXPECT_EQ(PngStreamWriter::pixelsPerMetre(c.dpi), c.perMetre) << c.dpi;
        const DecodedPng decoded = decodePngBytes(pngInBands(pixels, 4, 4, 4, 4, c.dpi));
        ASSERT_TRUE(decoded.hasDensity);
        EXPECT_EQ(decoded.densityX, c.perMetre);
        EXPECT_EQ(decoded.densityY, c.perMetre);
        EXPECT_EQ(decoded.densityUnit, PNG_RESOLUTION_METER);
        // Read back as inches, the resolution is the one chosen.
        EXPECT_EQ(std::lround(decoded.densityX * 0.0254), c.dpi);
    }
}

TEST(PngStreamWriter, MisuseAndMissingRowsFailCleanly)
{
    const std::vector<uint8_t> pixels = gradient(8, 8, 4);
    MemoryFile file;
    PngStreamWriter png;
    // begin refuses a null file, zero width, two channels and 0 dpi; the same writer then starts
    // normally.
    EXPECT_FALSE(png.begin(nullptr, 8, 8, 4, 72));
    EXPECT_FALSE(png.begin(file.get(), 0, 8, 4, 72));
    EXPECT_FALSE(png.begin(file.get(), 8, 8, 2, 72));
    EXPECT_FALSE(png.begin(file.get(), 8, 8, 4, 0));
    ASSERT_TRUE(png.begin(file.get(), 8, 8, 4, 72));
    EXPECT_TRUE(png.writeRows(pixels.data(), 5, 32));
    // 5 rows are written, so 4 more would make 9 of 8.
    EXPECT_FALSE(png.writeRows(pixels.data(), 4, 32)) << "more rows than the image has";
    EXPECT_TRUE(png.failed());
    EXPECT_FALSE(png.finish());

    PngStreamWriter shortOne;
    MemoryFile other;
    ASSERT_TRUE(shortOne.begin(other.get(), 8, 8, 4, 72));
    EXPECT_TRUE(shortOne.writeRows(pixels.data(), 7, 32));
    EXPECT_FALSE(shortOne.finish()) << "a row is missing";
}

// A file that stops taking bytes, as a full disk does (the size limit of the
// process, with the signal it sends ignored).
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending
        // the process; the old handler and limit are kept for TearDown.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &limit_);
        path_ = testing::TempDir() + "vellumin-full-disk-" + std::to_string(::getpid());
        file_ = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(file_, nullptr);
        rlimit small = limit_;
        small.rlim_cur = 4096;
        // The limit is lowered only after the file is open; from here on the process cannot write
        // past 4096 bytes in any file.
        setrlimit(RLIMIT_FSIZE, &small);
    }
    void TearDown() override
    {
        // Undoes SetUp: the limit and handler are restored, then the file is closed and deleted.
        setrlimit(RLIMIT_FSIZE, &limit_);
        std::signal(SIGXFSZ, previous_);
        if (file_) std::fclose(file_);
        std::remove(path_.c_str());
    }
    std::FILE* file_ = nullptr;

private:
    rlimit limit_{};
    void (*previous_)(int) = nullptr;
    std::string path_;
};

TEST_F(FullDisk, BothWritersReportTheFailure)
{
    // Noise does not compress: far more than the limit must be written.
    std::vector<uint8_t> noise(256 * 256 * 4);
    uint32_t seed = 12345;
    // A linear congruential sequence from a fixed seed, keeping its top byte, so the noise is the
    // same on every run.
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    PngStreamWriter png;
    bool ok = png.begin(file_, 256, 256, 4, 72);
    // Rows are 256 * 4 = 1024 bytes; the loop stops at the first false, and finish and fflush run
    // only while everything has succeeded, so any failing step leaves ok false.
    for (int32_t y = 0; ok && y < 256; y += 16) ok = png.writeRows(noise.data() + y * 1024, 16, 1024);
    ok = ok && png.finish();
    ok = ok && std::fflush(file_) == 0;
    EXPECT_FALSE(ok);

    // Back to offset 0, so the JPEG is written from the start of the file and has to cross the
    // 4096-byte limit on its own.
    std::rewind(file_);
    JpegStreamWriter jpeg;
    ok = jpeg.begin(file_, 256, 256, 72);
    // The JPEG writer takes RGB, so the same noise is read as 768-byte rows of 256 * 3.
    for (int32_t y = 0; ok && y < 256; y += 16) ok = jpeg.writeRows(noise.data() + y * 768, 16, 768);
    ok = ok && jpeg.finish();
    ok = ok && std::fflush(file_) == 0;
    EXPECT_FALSE(ok);
}

std::vector<uint8_t> jpegInBands(const std::vector<uint8_t>& rgb, int32_t width, int32_t height, int32_t band,
                                 int32_t dpi, int* pumps = nullptr)
{
    MemoryFile file;
    JpegStreamWriter jpeg;
    std::function<void()> pump;
    // The progress callback is set only when a counter is given; otherwise an empty function is
    // passed.
    if (pumps) pump = [pumps] { ++*pumps; };
    EXPECT_TRUE(jpeg.begin(file.get(), width, height, dpi, pump));
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int32_t y = 0; y < height; y += band)
        EXPECT_TRUE(jpeg.writeRows(rgb.data() + stride * y, std::min(band, height - y), stride));
    EXPECT_TRUE(jpeg.finish());
    return file.bytes();
}

TEST(JpegStreamWriter, BandsGiveTheSameFileAtQualityHundredWithTheDensity)
{
    const int32_t width = 40, height = 30;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // Red climbs 6 per column and green 8 per row while blue stays fixed: a smooth
            // picture, with red reaching 234 and green 232 on 40 by 30.
            p[0] = static_cast<uint8_t>(x * 6);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = static_cast<uint8_t>(120);
        }
    int pumps = 0;
    // The whole image in one band at 300 dpi, counting the progress calls.
    const std::vector<uint8_t> whole = jpegInBands(rgb, width, height, height, 300, &pumps);
    EXPECT_GT(pumps, 0) << "the progress monitor runs";
    // Bands of 7 rows (7, 7, 7, 7, 2) must give the identical file; no counter is passed here.
    EXPECT_EQ(jpegInBands(rgb, width, height, 7, 300), whole);
    const DecodedJpeg decoded = decodeJpegBytes(whole);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    EXPECT_EQ(decoded.components, 3);
    EXPECT_TRUE(decoded.jfif);
    // JFIF density unit 1 is dots per inch, so 300 dpi reads back unchanged on both axes.
    EXPECT_EQ(decoded.densityUnit, 1);
    EXPECT_EQ(decoded.densityX, 300);
    EXPECT_EQ(decoded.densityY, 300);
    int worst = 0;
    for (size_t i = 0; i < rgb.size(); ++i) worst = std::max(worst, std::abs(decoded.rgb[i] - rgb[i]));
    EXPECT_LE(worst, 8) << "quality 100 keeps a smooth picture within a few levels (colour is subsampled)";
}

TEST(JpegStreamWriter, MisuseAndMissingRowsFailCleanly)
{
    MemoryFile file;
    JpegStreamWriter jpeg;
    EXPECT_FALSE(jpeg.begin(nullptr, 8, 8, 72));
    // 70000 is past 65535, the largest size a JPEG header can record, so begin refuses it.
    EXPECT_FALSE(jpeg.begin(file.get(), 70000, 8, 72));
    EXPECT_FALSE(jpeg.begin(file.get(), 8, 8, 0));
    const std::vector<uint8_t> rgb = gradient(8, 8, 3);
    ASSERT_TRUE(jpeg.begin(file.get(), 8, 8, 72));
    EXPECT_TRUE(jpeg.writeRows(rgb.data(), 6, 24));
    // 6 and then 3 rows overrun the 8-row image, so the write fails and so does finish.
    EXPECT_FALSE(jpeg.writeRows(rgb.data(), 3, 24));
    EXPECT_FALSE(jpeg.finish());
    // A writer can be used again after a failure.
    MemoryFile again;
    ASSERT_TRUE(jpeg.begin(again.get(), 8, 8, 72));
    EXPECT_TRUE(jpeg.writeRows(rgb.data(), 8, 24));
    EXPECT_TRUE(jpeg.finish());
    EXPECT_TRUE(decodeJpegBytes(again.bytes()).ok);
}

}  // namespace
