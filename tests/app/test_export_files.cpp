// Export files: pin file names, PackBits, the PSD layout read back byte by byte, PNG
// pixels equal to a render of the same region, and the files read by software we
// did not write (pngcheck, exiftool, python3-psd-tools, ImageMagick); a render that
// fails leaves no file and the previous one as it was.
#include "Export/ExportRun.h"
#include "ExportTestSupport.h"
#include "Export/ImageWriters.h"
#include "Export/PinFileNames.h"
#include "Export/PsdWriter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace exporttest;

// ---------------------------------------------------------------------------------------
// Names and PackBits
// ---------------------------------------------------------------------------------------

TEST(PinFileNames, StemNumberCleanedNameExtension)
{
    const struct {
        const char* base;
        int32_t type;
        int32_t pin;
        const char* name;
        const char* expected;
    } cases[] = {
        {"/art/sky.png", EXPORT_FILE_PNG, 3, "Dawn view", "/art/sky_003Dawn_view.png"},
        {"/art/sky.png", EXPORT_FILE_PNG, 7, "Dawn view", "/art/sky_007Dawn_view.png"},
        {"/art/sky", EXPORT_FILE_JPEG, 1, "Pin 1", "/art/sky_001Pin_1.jpg"},
        {"/art/sky.jpeg", EXPORT_FILE_JPEG, 12, "x", "/art/sky_012x.jpeg"},
        {"/art/sky.backup", EXPORT_FILE_PNG, 1, "a", "/art/sky.backup_001a.png"},
        {"/my.folder/sky", EXPORT_FILE_PSD, 1, "a", "/my.folder/sky_001a.psd"},
        {"/art/sky.", EXPORT_FILE_PNG, 1, "a", "/art/sky._001a.png"},
        {"sky.psd", EXPORT_FILE_PSD, 99, "", "sky_099.psd"},
        {"/art/s.png", EXPORT_FILE_PNG, 1000, "a\\b/c:d?e\"f<g>h|i j", "/art/s_1000a_b_c_d_e_f_g_h_i_j.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinFileName(c.base, c.type, c.pin, c.name), c.expected) << c.base;
    // At most 256 bytes of the name, whole characters.
    std::string long_name;
    for (int i = 0; i < 200; ++i) long_name += "\xC3\xA9";  // é
    // 200 two-byte characters make 400 bytes, which are cut to 256 bytes, that is 128 whole
    // characters.
    EXPECT_EQ(cleanPinName(long_name).size(), 256u);
    // The appended byte comes after the cut, so the length stays even and no character is split.
    EXPECT_EQ(cleanPinName(long_name + "x").size() % 2, 0u);
}

TEST(PinFileNames, OneNamePerPinOfTheRange)
{
    ExportSettings settings;
    settings.basePath = "/art/sky.png";
    settings.area = EXPORT_AREA_PINS;
    settings.minPin = 3;
    settings.maxPin = 5;
    std::vector<ExportPin> pins(6);
    for (size_t i = 0; i < pins.size(); ++i) pins[i].name = "Pin " + std::to_string(i + 1);
    // Pins are 1-based and the range includes both ends: 3 to 5 picks pins[2] through pins[4] and
    // gives three names.
    EXPECT_EQ(exportFileNames(settings, pins),
              (std::vector<std::string>{"/art/sky_003Pin_3.png", "/art/sky_004Pin_4.png", "/art/sky_005Pin_5.png"}));
    settings.area = EXPORT_AREA_SELECTION;
    // Any area other than pins exports one file, named with the base path unchanged.
    EXPECT_EQ(exportFileNames(settings, pins), std::vector<std::string>{"/art/sky.png"});
}

// PackBits as every reader unpacks it.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& packed)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < packed.size();) {
        // A header from 0 to 127 is followed by header + 1 literal bytes; from -1 to -127 it
        // repeats the next byte 1 - header times (0xFE is -2, so three copies); -128 is skipped
        // without output.
        const auto header = static_cast<int8_t>(packed[i++]);
        if (header >= 0) {
            out.insert(out.end(), packed.begin() + static_cast<long>(i), packed.begin() + static_cast<long>(i) + header + 1);
            i += static_cast<size_t>(header) + 1;
        } else if (header != -128) {
            out.insert(out.end(), static_cast<size_t>(1 - header), packed[i++]);
        }
    }
    return out;
}

TEST(PackBits, RunsAndLiterals)
{
    auto pack = [](const std::vector<uint8_t>& row) {
        std::vector<uint8_t> out;
        packBitsRow(row.data(), row.size(), &out);
        return out;
    };
    std::vector<uint8_t> distinct128(128);
    for (int i = 0; i < 128; ++i) distinct128[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> distinct127(distinct128.begin(), distinct128.begin() + 127);
    const struct {
        const char* what;
        std::vector<uint8_t> row;
        std::vector<uint8_t> packed;
    } cases[] = {
        {"128 equal bytes", std::vector<uint8_t>(128, 7), {0x81, 7}},
        {"129 equal bytes", std::vector<uint8_t>(129, 7), {0x81, 7, 0x00, 7}},
        {"3 equal bytes", {5, 5, 5}, {0xFE, 5}},
        {"2 equal bytes stay literal", {5, 5, 6}, {2, 5, 5, 6}},
        {"a run between literals", {1, 2, 2, 2, 2, 3}, {0, 1, 0xFD, 2, 0, 3}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(pack(c.row), c.packed) << c.what;
    EXPECT_EQ(pack(distinct127).size(), 128u) << "127 distinct bytes: one literal";
    EXPECT_EQ(pack(distinct127)[0], 126);
    // 128 distinct bytes need two literals, 127 and 1 bytes, so 2 headers + 128 bytes = 130.
    EXPECT_EQ(pack(distinct128).size(), 130u) << "a literal holds at most 127 bytes";
    // Any row comes back whole, and never grows past the worst case.
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> row(1 + random() % 700);
        // One trial in three uses only the values 0 and 1, which makes many runs; the others are
        // mostly literals.
        for (uint8_t& b : row) b = static_cast<uint8_t>(random() % (trial % 3 == 0 ? 2 : 256));
        const std::vector<uint8_t> packed = pack(row);
        ASSERT_EQ(unpack(packed), row) << trial;
        // The worst case adds one header per started 127 bytes: a 700-byte row may pack to at most
        // 700 + 6 = 706.
        EXPECT_LE(packed.size(), row.size() + (row.size() + 126) / 127);
    }
}

// ---------------------------------------------------------------------------------------
// Files from a real canvas
// ---------------------------------------------------------------------------------------

class ExportFiles : public ControllerTest {
protected:
    void SetUp() override
    {
        // The viewport and framebuffer take the window size, and a framebuffer that is not
        // complete stops the test before any export.
        ControllerTest::SetUp();
        create();
        gfxSetViewport(controller_->canvas(), 0, 0, static_cast<float>(window_.width), static_cast<float>(window_.height));
        framebuffer_ = std::make_unique<ExportFramebuffer>(window_.width, window_.height);
        ASSERT_TRUE(framebuffer_->complete());
    }
    void TearDown() override
    {
        // The framebuffer is freed first, while everything the base fixture set up still exists.
        framebuffer_.reset();
        ControllerTest::TearDown();
    }
    ExportImageSource region(float x, float y, float width, int32_t outWidth, int32_t outHeight, int32_t dpi = 72)
    {
        ExportImageSource source;
        source.sketch = controller_->canvas();
        // The region height follows the output aspect: 500 wide at 1700 x 1300 gives 500 × 1300 /
        // 1700 ≈ 382.4.
        source.region = {x, y, width, width * outHeight / outWidth};
        source.width = outWidth;
        source.height = outHeight;
        source.dpi = dpi;
        return source;
    }
    // The engine's own render of the same region, top row first, RGBA.
    std::vector<uint8_t> reference(const ExportImageSource& source, int32_t mode)
    {
        GfxImageRequest request;
        request.mode = mode;
        request.sourceX = source.region.x;
        request.sourceY = source.region.y;
        request.sourceWidth = source.region.width;
        request.width = source.width;
        request.height = source.height;
        GfxImage* image = gfxRenderRegionToImage(controller_->canvas(), &request);
        EXPECT_NE(image, nullptr);
        if (!image) return {};
        std::vector<uint8_t> rgba = topFirstRgba(image);
        GfxSystemAttributes hooks;
        // The flags select which hooks gfxGetSystemAttributes fills; the image is then freed with
        // the engine's free hook and its user data.
        hooks.flags = GFX_SYSTEM_FREE | GFX_SYSTEM_USER_DATA;
        gfxGetSystemAttributes(controller_->engine(), &hooks);
        hooks.free(image, hooks.userData);
        return rgba;
    }
    std::string file(const std::string& name) const { return root_ + "/" + name; }

    std::unique_ptr<ExportFramebuffer> framebuffer_;
};

TEST_F(ExportFiles, PngPixelsAreTheRenderOfTheSameRegionWithOrWithoutPaper)
{
    drawThreeLayers(*controller_);
    // Larger than the 800 x 600 framebuffer: several bands of tiles.
    const ExportImageSource source = region(80, 60, 500, 1700, 1300);
    // With paper the reference mode is the plain sketch; without paper it is the transparent one,
    // so both exports must match the engine pixel for pixel.
    for (bool paper : {true, false}) {
        SCOPED_TRACE(paper ? "with paper" : "without paper");
        ASSERT_TRUE(writePngFile(source, paper, file("out.png"), nullptr).ok());
        const Png png = readPng(file("out.png"));
        ASSERT_EQ(png.width, 1700u);
        ASSERT_EQ(png.height, 1300u);
        const std::vector<uint8_t> expected =
            reference(source, paper ? GFX_IMAGE_MODE_SKETCH : GFX_IMAGE_MODE_SKETCH_TRANSPARENT);
        // EXPECT_TRUE keeps a failure from printing two vectors of 1700 × 1300 × 4 bytes.
        EXPECT_TRUE(png.rgba == expected);
        if (!paper) EXPECT_EQ(png.at(5, 5)[3], 0) << "transparent where nothing was drawn";
        else EXPECT_EQ(png.at(5, 5), (std::array<uint8_t, 4>{230, 225, 220, 255}));
    }
}

TEST_F(ExportFiles, PngResolutionAsPngcheckReadsIt)
{
    probe::drawStroke(*controller_, 100, 100);
    for (int32_t dpi : {72, 300}) {
        const std::string path = file("dpi" + std::to_string(dpi) + ".png");
        ASSERT_TRUE(writePngFile(region(0, 0, 200, 200, 100, dpi), true, path, nullptr).ok());
        const CommandResult check = run("pngcheck -v '" + path + "'");
        EXPECT_EQ(check.status, 0) << check.output;
        // PNG stores pixels per metre: 72 / 0.0254 ≈ 2834.6, rounded to 2835, and 300 / 0.0254 ≈
        // 11811.
        const std::string perMetre = dpi == 72 ? "2835x2835 pixels/meter" : "11811x11811 pixels/meter";
        EXPECT_NE(check.output.find(perMetre), std::string::npos) << check.output;
        EXPECT_NE(check.output.find("(" + std::to_string(dpi) + " dpi)"), std::string::npos) << check.output;
        EXPECT_NE(check.output.find("200 x 100 image, 32-bit RGB+alpha"), std::string::npos) << check.output;
    }
}

TEST_F(ExportFiles, JpegDensityAsExiftoolReadsIt)
{
    setPen(*controller_, 20, 20, 200, 10);
    probe::drawStroke(*controller_, 20, 50, 100);
    const std::string path = file("out.jpg");
    ASSERT_TRUE(writeJpegFile(region(0, 0, 160, 320, 200, 300), path, nullptr).ok());
    // With -s -s -s exiftool prints bare values, one per line, in the order of the requested tags.
    const CommandResult exif = run("exiftool -s -s -s -XResolution -YResolution -ResolutionUnit -ImageSize '" + path + "'");
    EXPECT_EQ(exif.status, 0) << exif.output;
    EXPECT_EQ(exif.output, "300\n300\ninches\n320x200\n");
}

// The PSD read back by hand, field by field.
struct PsdReader {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    uint32_t u32() { at += 4; return (uint32_t{bytes[at - 4]} << 24) | (uint32_t{bytes[at - 3]} << 16) | (uint32_t{bytes[at - 2]} << 8) | bytes[at - 1]; }
    uint16_t u16() { at += 2; return static_cast<uint16_t>((bytes[at - 2] << 8) | bytes[at - 1]); }
    uint8_t u8() { return bytes[at++]; }
    std::string text(size_t n) { at += n; return std::string(bytes.begin() + static_cast<long>(at - n), bytes.begin() + static_cast<long>(at)); }
};

TEST_F(ExportFiles, PsdRecordsOffsetsAndChannels)
{
    drawThreeLayers(*controller_);
    const std::string path = file("layers.psd");
    const ExportImageSource source = region(50, 50, 600, 900, 450);
    ASSERT_TRUE(writePsdFile(source, path, nullptr).ok());
    PsdReader psd{readFile(path)};
    ASSERT_GT(psd.bytes.size(), 200u);
    EXPECT_EQ(psd.text(4), "8BPS");
    // Version 1; the 6 reserved bytes are skipped by moving to offset 12, then come the channel
    // count 3, height 450, width 900, depth 8 and colour mode 3.
    EXPECT_EQ(psd.u16(), 1);
    psd.at = 12;
    EXPECT_EQ(psd.u16(), 3);
    EXPECT_EQ(psd.u32(), 450u);
    EXPECT_EQ(psd.u32(), 900u);
    EXPECT_EQ(psd.u16(), 8);
    EXPECT_EQ(psd.u16(), 3);
    EXPECT_EQ(psd.u32(), 0u);
    // A resource section of 28 bytes: signature, id 1005, an empty name padded to 2 bytes, a
    // 4-byte size and 16 bytes of data, so the resolution starts at 46 and the section ends at 34
    // + 28 = 62.
    EXPECT_EQ(psd.u32(), 28u);
    EXPECT_EQ(psd.text(4), "8BIM");
    EXPECT_EQ(psd.u16(), 1005);
    psd.at = 46;
    EXPECT_EQ(psd.u32(), 0x00480000u) << "72 dpi in 16.16";
    psd.at = 62;
    // The section length counts from offset 66 and the layer-info length from 70, which is where
    // the two ends are checked below.
    const uint32_t sectionLength = psd.u32();
    const uint32_t layerInfoLength = psd.u32();
    EXPECT_EQ(psd.u16(), 4) << "three layers and the paper";

    struct Record {
        std::vector<std::pair<int16_t, uint32_t>> channels;
        uint8_t opacity, flags;
        std::string name;
        uint32_t extra;
    };
    std::vector<Record> records;
    // Each record: bounds (top, left, bottom, right), channels with ids and lengths, blend
    // signature and key, opacity, clipping, flags, filler, extra length, empty mask, 40 bytes of
    // blending ranges, and the name.
    for (int i = 0; i < 4; ++i) {
        Record r;
        EXPECT_EQ(psd.u32(), 0u);
        EXPECT_EQ(psd.u32(), 0u);
        EXPECT_EQ(psd.u32(), 450u);
        EXPECT_EQ(psd.u32(), 900u);
        const uint16_t count = psd.u16();
        for (uint16_t c = 0; c < count; ++c) {
            const auto id = static_cast<int16_t>(psd.u16());
            r.channels.push_back({id, psd.u32()});
        }
        EXPECT_EQ(psd.text(4), "8BIM");
        EXPECT_EQ(psd.text(4), "norm");
        r.opacity = psd.u8();
        EXPECT_EQ(psd.u8(), 0);
        r.flags = psd.u8();
        EXPECT_EQ(psd.u8(), 0);
        r.extra = psd.u32();
        EXPECT_EQ(psd.u32(), 0u);
        EXPECT_EQ(psd.u32(), 40u);
        for (int k = 0; k < 10; ++k) EXPECT_EQ(psd.u32(), 0x0000FFFFu);
        const uint8_t length = psd.u8();
        r.name = psd.text(length);
        // The name and its length byte are padded to a multiple of 4: "Paper" takes 1 + 5 = 6
        // bytes and gets 2 bytes of padding.
        psd.at += (4 - (1 + length) % 4) % 4;
        records.push_back(r);
    }
    EXPECT_EQ(records[0].name, "Paper");
    // The extra data is 4 (mask length) + 4 (ranges length) + 40 (ranges) + the padded name.
    EXPECT_EQ(records[0].extra, 48u + 8u) << "\"Paper\" takes 8 bytes";
    EXPECT_EQ(records[1].name, "Sketch A");
    EXPECT_EQ(records[1].extra, 48u + 12u) << "8 characters take 12 bytes";
    EXPECT_EQ(records[2].name, "Hidden");
    EXPECT_EQ(records[3].name, "Half");
    // The paper has no alpha channel, so it has three channels; every other layer adds alpha with
    // id -1 last.
    EXPECT_EQ(records[0].channels.size(), 3u);
    for (int i = 1; i < 4; ++i) {
        ASSERT_EQ(records[i].channels.size(), 4u);
        EXPECT_EQ(records[i].channels[3].first, -1);
    }
    EXPECT_EQ(records[0].opacity, 255);
    EXPECT_EQ(records[3].opacity, 127) << "50 % opacity";
    // Flag value 2 is the hidden bit in the PSD layer flags.
    EXPECT_EQ(records[2].flags, 2) << "hidden";
    EXPECT_EQ(records[1].flags, 0);

    // The channel data: each channel's length covers its code, its row counts and rows.
    for (const Record& r : records)
        for (const auto& [id, length] : r.channels) {
            const size_t start = psd.at;
            EXPECT_EQ(psd.u16(), 1) << "RLE";
            uint32_t sum = 0;
            // The 450 row byte counts take 900 bytes, so with the compression code each length is
            // 2 + 900 + the sum of the rows.
            for (int row = 0; row < 450; ++row) sum += psd.u16();
            psd.at = start + length;
            EXPECT_EQ(length, 2u + 900u + sum) << r.name << " channel " << id;
        }
    // Channel data ends at the layer-info length, once rounded up to a multiple of 4.
    EXPECT_EQ(psd.at % 4 == 0 ? psd.at : psd.at + (4 - psd.at % 4), 70 + layerInfoLength);
    psd.at = 70 + layerInfoLength;
    EXPECT_EQ(psd.u32(), 0u) << "global layer mask";
    EXPECT_EQ(psd.at, 66 + sectionLength);
    EXPECT_EQ(psd.u16(), 1);
    uint64_t compositeBytes = 0;
    // The composite holds 3 channels × 450 rows of byte counts, and its packed rows run exactly to
    // the end of the file.
    for (int i = 0; i < 3 * 450; ++i) compositeBytes += psd.u16();
    EXPECT_EQ(psd.at + compositeBytes, psd.bytes.size()) << "the composite ends the file";
}

// The layers, their order, opacity, visibility, resolution and pixels as
// python3-psd-tools and ImageMagick read them.
TEST_F(ExportFiles, PsdAsPsdToolsAndImageMagickReadIt)
{
    drawThreeLayers(*controller_);
    const std::string path = file("read.psd");
    // An 800 x 600 output of an 800-wide region gives a 600-high region, so image pixels line up
    // one to one with window pixels.
    ASSERT_TRUE(writePsdFile(region(0, 0, 800, 800, 600, 150), path, nullptr).ok());
    const std::string script = file("read.py");
    std::ofstream(script) << R"(import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
print(psd.width, psd.height, len(psd))
res = psd.image_resources.get_data(1005)
print(int(res.horizontal) >> 16, int(res.vertical) >> 16)  # 16.16 fixed point
for layer in psd:
    image = layer.topil()
    print(repr(layer.name), layer.opacity, layer.visible, image.mode, image.size)
    for x, y in ((300, 300), (300, 400), (300, 500), (10, 10)):
        print(' ', image.getpixel((x, y)))
print('composite', psd.topil().getpixel((300, 300)), psd.topil().getpixel((10, 10)))
)";
    // Debian's interpreter, where Debian's python3-psd-tools lives.
    const CommandResult tools = run("/usr/bin/python3 -I '" + script + "' '" + path + "'");
    ASSERT_EQ(tools.status, 0) << tools.output;
    // Strokes at window y 300 (red), 200 (green, hidden), 100 (blue, half): rows
    // 300, 400 and 500 from the top of a 600-pixel image.
    const std::string expected = "800 600 4\n"
                                 "150 150\n"
                                 "'Paper' 255 True RGB (800, 600)\n"
                                 "  (230, 225, 220)\n  (230, 225, 220)\n  (230, 225, 220)\n  (230, 225, 220)\n"
                                 "'Sketch A' 255 True RGBA (800, 600)\n"
                                 "  (200, 20, 20, 255)\n  (0, 0, 0, 0)\n  (0, 0, 0, 0)\n  (0, 0, 0, 0)\n"
                                 "'Hidden' 255 False RGBA (800, 600)\n"
                                 "  (0, 0, 0, 0)\n  (20, 180, 20, 255)\n  (0, 0, 0, 0)\n  (0, 0, 0, 0)\n"
                                 "'Half' 127 True RGBA (800, 600)\n"
                                 "  (0, 0, 0, 0)\n  (0, 0, 0, 0)\n  (20, 20, 200, 255)\n  (0, 0, 0, 0)\n"
                                 "composite (200, 20, 20) (230, 225, 220)\n";
    // The paper reads as RGB without alpha and the layers as RGBA; the composite leaves out the
    // hidden green layer, so (300, 300) shows red and (10, 10) shows paper.
    EXPECT_EQ(tools.output, expected);

    const CommandResult identify = run("identify -format '%w %h %x %U|' '" + path + "'");
    EXPECT_EQ(identify.status, 0) << identify.output;
    // identify lists the composite first and then the four layers, each 800 x 600 at 150 pixels
    // per inch.
    EXPECT_EQ(identify.output, "800 600 150 PixelsPerInch|800 600 150 PixelsPerInch|800 600 150 PixelsPerInch|"
                               "800 600 150 PixelsPerInch|800 600 150 PixelsPerInch|")
        << "the composite and four layers";
    const CommandResult label = run("identify -format '%l|' '" + path + "'");
    // The composite has no label, so the list begins with an empty entry.
    EXPECT_EQ(label.output, "|Paper|Sketch A|Hidden|Half|");
}

TEST_F(ExportFiles, AFailingRenderLeavesNoFileAndTheOldOneAsItWas)
{
    probe::drawStroke(*controller_, 100, 100);
    const std::string path = file("kept.png");
    writeFile(path, "old");
    // No viewport: the engine has nothing to render tiles into.
    float viewport[4];
    // The viewport is saved so it can be restored once all three types have been tried.
    gfxGetViewport(controller_->canvas(), viewport);
    gfxSetViewport(controller_->canvas(), 0, 0, 0, 0);
    for (int32_t type : {EXPORT_FILE_PNG, EXPORT_FILE_JPEG, EXPORT_FILE_PSD}) {
        SCOPED_TRACE(type);
        // Every type must fail the same way, with RenderFailed and GFX_ERR_INVALID, and leave the
        // old bytes.
        const ExportOutcome outcome = writeExportFile(type, region(0, 0, 100, 100, 100), true, path, nullptr);
        EXPECT_EQ(outcome.status, ExportStatus::RenderFailed);
        EXPECT_EQ(outcome.engineError, GFX_ERR_INVALID);
        EXPECT_EQ(readFile(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_FALSE(exists(file("new.png")));
        // grep -c prints 0 even though it then exits with status 1, so the output is compared and
        // not the status.
        EXPECT_EQ(run("ls -A '" + root_ + "' | grep -c saving").output, "0\n") << "no temporary file left";
    }
    gfxSetViewport(controller_->canvas(), viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace
