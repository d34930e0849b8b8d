// The .art container: header kinds, pins, blob framing, hostile files, and saves
// that never destroy the previous file. The canvas blob is opaque bytes here.
#include "Document/ArtFile.h"
#include "GlTestContext.h"
#include "PermissionChecks.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A canvas blob as the engine frames it: N, then N bytes.
std::vector<uint8_t> fakeBlob(size_t payload, uint8_t seed)
{
    // Builds a blob in the framing the writer and reader expect: a four-byte little-endian count
    // followed by that many payload bytes. For example, fakeBlob(3, 3) gives 03 00 00 00 and then
    // 3, 10, 17.
    std::vector<uint8_t> blob(4 + payload);
    uint32_t n = static_cast<uint32_t>(payload);
    // Byte i holds bits 8*i to 8*i+7 of the count, lowest byte first.
    for (int i = 0; i < 4; ++i) blob[i] = static_cast<uint8_t>(n >> (8 * i));
    // The payload steps by 7 from the seed and wraps modulo 256, so blobs with different seeds or
    // sizes compare unequal.
    for (size_t i = 0; i < payload; ++i) blob[4 + i] = static_cast<uint8_t>(seed + i * 7);
    return blob;
}

// A source that hands out fixed bytes, or fails with a code.
class BytesSource : public ArtBlobSource {
public:
    // The optional code is what serialize returns. Zero lets the save go on. Any other value is
    // handed back as the engine's refusal, and the writer is expected to return it unchanged, as
    // the case with 7 shows.
    explicit BytesSource(std::vector<uint8_t> bytes, int32_t code = 0) : bytes_(std::move(bytes)), code_(code) {}
    // Fills the blob pointer and size even when it returns a failure code, so the tests can check
    // that a made blob is released whatever serialize answered. The pointer points into bytes_ and
    // stays valid while the source lives.
    int32_t serialize(const ArtRegion* region, int32_t format, const uint8_t** blob, size_t* blobBytes) override
    {
        ++serializeCalls;
        // Records only whether a region arrived; its four values are not checked here.
        sawRegion = region != nullptr;
        sawFormat = format;
        *blob = bytes_.data();
        *blobBytes = bytes_.size();
        return code_;
    }
    // Only counts, so a test can compare releases with serializeCalls.
    void releaseBlob() override { ++releaseCalls; }

    int serializeCalls = 0;
    int releaseCalls = 0;
    bool sawRegion = false;
    // Stays -1 until serialize runs, which tells a call with format 0 apart from no call at all.
    int32_t sawFormat = -1;

private:
    std::vector<uint8_t> bytes_;
    int32_t code_;
};

// A sink whose load answers 7 for any bytes, used to see the engine's code come back through
// readArtFile as BlobRejected with engineError 7.
class RefusingSink : public ArtBlobSink {
public:
    int32_t load(const uint8_t*, size_t) override { return 7; }
};

// Little-endian file builder for hand-made headers.
struct Bytes {
    // Grows with each builder call. Every call returns *this, so a whole header is written as one
    // chain such as magic(...).i32(130).f32(1).
    std::vector<uint8_t> data;
    Bytes& raw(std::initializer_list<uint8_t> bytes)
    {
        data.insert(data.end(), bytes);
        return *this;
    }
    // Writes the two's-complement bits lowest byte first through an unsigned cast, so i32(-1)
    // gives FF FF FF FF and i32(3) gives 03 00 00 00.
    Bytes& i32(int32_t value)
    {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        return *this;
    }
    // Copies the float's bit pattern into an int and writes it with i32, so f32(1.0f) gives 00 00
    // 80 3F and a NaN keeps its exact bits.
    Bytes& f32(float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        return i32(bits);
    }
    Bytes& fill(size_t count, uint8_t value)
    {
        data.insert(data.end(), count, value);
        return *this;
    }
    Bytes& append(const std::vector<uint8_t>& more)
    {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, because the
// iterator starts at its end.
std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // Truncates, so loops that write the same name again leave only the new bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads a little-endian word at the offset. There is no bounds check, so the caller must first
// make sure that offset + 4 lies within the vector.
int32_t int32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// Each view entry is shift + i. With shifts of 100 * i no two sample pins share a view, so a
// memcmp catches swapped or shifted views.
ArtPin makePin(const std::string& name, float shift)
{
    ArtPin pin;
    for (int i = 0; i < 16; ++i) pin.view[i] = shift + static_cast<float>(i);
    pin.name = name;
    return pin;
}

// Each setting differs from what the reader gives when a value is absent (kind 0 reads back paper
// 0 and layer counter 1), so reading them back proves they were stored. Pins are named "Pin 1",
// "Pin 2" and so on.
ArtHeader sampleHeader(int pinCount)
{
    ArtHeader header;
    header.penScaleOn = 1;
    header.penScaleFactor = 2.5f;
    header.paperIndex = 7;
    header.layerCounter = 12;
    for (int i = 0; i < pinCount; ++i) header.pins.push_back(makePin("Pin " + std::to_string(i + 1), 100.0f * i));
    return header;
}

class ArtFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name carries the process id and the test name, so separate processes do not
        // share files. The folder is removed first so that entries from an earlier run cannot
        // change filesInFolder.
        folder = fs::temp_directory_path() /
                 ("art_file_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Owner permissions come back first because one test leaves the folder read-only, and
        // remove_all could not delete inside it otherwise. Errors are swallowed so cleanup cannot
        // fail a test.
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
    std::string path(const char* name) const { return (folder / name).string(); }
    size_t filesInFolder() const
    {
        // Counts every entry, temporary or not; this is how the save tests prove nothing was left
        // behind.
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path folder;
};

// ----------------------------------------------------------------------------------
// Round trips through the writer and the reader
// ----------------------------------------------------------------------------------
TEST_F(ArtFileTest, WrittenDocumentsReadBackWithKindFormatPinsAndBlob)
{
    struct Case {
        const char* name;
        int32_t format;
        int pins;
        bool region;
        int32_t expectedKind;
        uint8_t expectedMagic;
    };
    // The third case saves a selection from a header that has pins and still expects the plain
    // document kind. The fourth shows that format 1 turns the last magic byte from 0xE9 into 0xE7.
    const Case cases[] = {
        {"no pins", 0, 0, false, ART_KIND_DOCUMENT, 0xE9},
        {"pins", 0, 3, false, ART_KIND_DOCUMENT_PINS, 0xE9},
        {"selection of a document with pins", 0, 3, true, ART_KIND_DOCUMENT, 0xE9},
        {"format 1", 1, 2, false, ART_KIND_DOCUMENT_PINS, 0xE7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 1000-byte payload makes a 1004-byte blob.
        std::vector<uint8_t> blob = fakeBlob(1000, 3);
        BytesSource source(blob);
        ArtHeader header = sampleHeader(c.pins);
        ArtRegion region{10, 20, 300, 400};
        std::string file = path("doc.art");
        // The region is passed only in the selection case, and sawRegion below checks that it
        // reached the source.
        ASSERT_EQ(writeArtFile(&source, &header, c.region ? &region : nullptr, file, c.format), ART_OK);
        EXPECT_EQ(source.sawRegion, c.region);
        EXPECT_EQ(source.sawFormat, c.format);
        // Exactly one release after a successful save: the writer gives the blob back once it is
        // written.
        EXPECT_EQ(source.releaseCalls, 1);

        std::vector<uint8_t> bytes = readBytes(file);
        // Eight bytes cover the four magic bytes and the kind word that is read below.
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes[3], c.expectedMagic);
        EXPECT_EQ(int32At(bytes, 4), c.expectedKind);
        // Compares the last blob.size() bytes of the file with the blob, so nothing may follow it.
        EXPECT_TRUE(std::equal(blob.begin(), blob.end(), bytes.end() - static_cast<long>(blob.size())))
            << "the blob ends the file exactly as it was made";

        ArtBlobBytes sink;
        // The sink starts with 50 bytes of 0xAB. If the reader appended instead of replacing, the
        // equality with the blob below would fail.
        sink.bytes.assign(50, 0xAB);  // poison
        ArtReadResult result = readArtFile(file, sink);
        ASSERT_EQ(result.status, ArtReadStatus::Ok);
        EXPECT_EQ(result.formatFlag, c.format);
        EXPECT_EQ(result.header.kind, c.expectedKind);
        EXPECT_EQ(sink.bytes, blob);
        EXPECT_EQ(result.header.penScaleOn, 1);
        EXPECT_EQ(result.header.penScaleFactor, 2.5f);
        EXPECT_EQ(result.header.paperIndex, 7);
        EXPECT_EQ(result.header.layerCounter, 12);
        int32_t identification[3];
        // The three identification words the header must carry are whatever
        // artWriterIdentification reports.
        artWriterIdentification(identification);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(result.header.writerId[i], identification[i]);
        // A selection is saved without pins, so three pins written together with a region come
        // back as none.
        size_t expectedPins = c.region ? 0 : static_cast<size_t>(c.pins);
        ASSERT_EQ(result.header.pins.size(), expectedPins);
        for (size_t i = 0; i < expectedPins; ++i) {
            EXPECT_EQ(result.header.pins[i].name, header.pins[i].name);
            EXPECT_EQ(0, std::memcmp(result.header.pins[i].view, header.pins[i].view, sizeof(float) * 16));
        }
    }
}

TEST_F(ArtFileTest, PinNamesAreStoredWithTheirTerminatorAndAtMost256Characters)
{
    ArtHeader header;
    // "Ten chars!" is ten bytes; it is stored with length 11 because the terminator is counted.
    header.pins.push_back(makePin("Ten chars!", 0));
    std::string longName;
    // 600 bytes for 300 characters, so a cut by bytes and a cut by characters give different
    // strings.
    for (int i = 0; i < 300; ++i) longName += "\xC3\xA9";  // é, two bytes each
    header.pins.push_back(makePin(longName, 1));
    BytesSource source(fakeBlob(16, 1));
    std::string file = path("pins.art");
    ASSERT_EQ(writeArtFile(&source, &header, nullptr, file, 0), ART_OK);

    std::vector<uint8_t> bytes = readBytes(file);
    // The pins section starts at byte 36: four magic bytes, the kind word, and 28 bytes of header
    // words.
    const size_t pinsSection = 4 + 4 + 12 + 16;
    EXPECT_EQ(bytes[pinsSection], 1) << "section version";
    // Past the version byte and the four-byte section length (5), the pin count (4) and the first
    // pin's sixteen floats (64) lies that pin's name length word.
    EXPECT_EQ(int32At(bytes, pinsSection + 5 + 4 + 64), 11) << "a 10-character name is written with length 11";
    // The byte right after the ten characters is the stored terminator.
    EXPECT_EQ(bytes[pinsSection + 5 + 4 + 64 + 4 + 10], 0);

    ArtBlobBytes sink;
    ArtReadResult result = readArtFile(file, sink);
    ASSERT_EQ(result.status, ArtReadStatus::Ok);
    ASSERT_EQ(result.header.pins.size(), 2u);
    EXPECT_EQ(result.header.pins[0].name, "Ten chars!");
    // 512 bytes are the first 256 two-byte characters, so the long name is cut to 256 characters
    // without splitting one.
    EXPECT_EQ(result.header.pins[1].name, longName.substr(0, 512)) << "256 characters, cut on a character boundary";
}

// ----------------------------------------------------------------------------------
// Hand-made files of every header kind
// ----------------------------------------------------------------------------------
Bytes magic(uint8_t last) { return Bytes().raw({0xC5, 0xB3, 0x8B, last}); }

TEST_F(ArtFileTest, EveryHeaderKindReads)
{
    std::vector<uint8_t> blob = fakeBlob(40, 9);
    // The blocks are numbered 1 to 36, so a read from the wrong offset cannot match.
    std::vector<uint8_t> blocks(36);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i + 1);
    struct Case {
        const char* name;
        Bytes file;
        int32_t layerCounter, paperIndex, penPresetId, penScaleOn;
        float penScaleFactor;
        bool interfaceBlocks;
    };
    // Kind 0 has nothing between the kind and the blob and reads back the defaults: layer counter
    // 1, paper 0, preset -1, and pen scaling off at 1.0. Kinds 127 and 128 carry the layer
    // counter, an old preset id and the paper index, then skipped 24-byte groups (15 and 18), then
    // the 36 interface bytes. Their presets are converted, so 3 becomes 768. Kind 129 carries
    // three words before scaling, factor, paper and layer counter; kind 0x20000 carries two.
    const Case cases[] = {
        {"kind 0", magic(0xE9).i32(0).append(blob), 1, 0, -1, 0, 1.0f, false},
        {"kind 127, preset 3 becomes 768, 15 groups skipped",
         magic(0xE9).i32(127).i32(5).i32(3).i32(4).fill(15 * 24, 0xEE).append(blocks).append(blob), 5, 4, 768, 0,
         1.0f, true},
        {"kind 128, 18 groups", magic(0xE7).i32(128).i32(6).i32(16).i32(2).fill(18 * 24, 0xEE).append(blocks).append(blob),
         6, 2, 16 * 256 + 1, 0, 1.0f, true},
        {"kind 129", magic(0xE9).i32(129).i32(1).i32(2).i32(3).i32(1).f32(0.5f).i32(9).i32(33).append(blob), 33, 9, -1,
         1, 0.5f, false},
        {"kind 131072, two identification words",
         magic(0xE9).i32(0x20000).i32(1).i32(2).i32(0).f32(3.0f).i32(11).i32(44).append(blob), 44, 11, -1, 0, 3.0f,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("kind.art"), c.file.data);
        ArtBlobBytes sink;
        ArtReadResult result = readArtFile(path("kind.art"), sink);
        ASSERT_EQ(result.status, ArtReadStatus::Ok);
        EXPECT_EQ(sink.bytes, blob);
        EXPECT_EQ(result.header.layerCounter, c.layerCounter);
        EXPECT_EQ(result.header.paperIndex, c.paperIndex);
        EXPECT_EQ(result.header.penPresetId, c.penPresetId);
        EXPECT_EQ(result.header.penScaleOn, c.penScaleOn);
        EXPECT_EQ(result.header.penScaleFactor, c.penScaleFactor);
        // Only the two old kinds report interface blocks.
        EXPECT_EQ(result.header.hasInterfaceBlocks, c.interfaceBlocks);
        if (c.interfaceBlocks) {
            EXPECT_EQ(0, std::memcmp(result.header.interfaceBlocks, blocks.data(), 36));
        }
    }
}

TEST(ArtPresetConversion, OldIdsMapToGroupAndIndex)
{
    // The cases pin down the conversion: ids 0 to 14 become id*256, ids 15 to 17 become id*256+1
    // (17 gives 4353), and 18, 1000 and -1 give -1.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},      {3, 768},   {14, 14 * 256}, {15, 15 * 256 + 1},
                                                 {17, 4353},  {18, -1},   {1000, -1},     {-1, -1}};
    for (auto [old, converted] : cases) EXPECT_EQ(artConvertOldPresetId(old), converted) << old;
}

TEST_F(ArtFileTest, PinsSectionOfAnotherVersionIsSkippedByItsLength)
{
    std::vector<uint8_t> blob = fakeBlob(30, 2);
    // Kind 130 with three zero words, pen scaling off, factor 1, paper 0 and layer counter 3.
    Bytes file = magic(0xE9).i32(130).i32(0).i32(0).i32(0).i32(0).f32(1).i32(0).i32(3);
    // A version-2 section with length 10, followed by ten filler bytes. The reader records the
    // version, skips exactly those ten bytes by the length, and finds the blob right after them.
    file.raw({2}).i32(10).fill(10, 0x77).append(blob);
    writeBytes(path("v2.art"), file.data);
    ArtBlobBytes sink;
    ArtReadResult result = readArtFile(path("v2.art"), sink);
    ASSERT_EQ(result.status, ArtReadStatus::Ok);
    EXPECT_EQ(result.header.pinsSectionVersion, 2);
    EXPECT_TRUE(result.header.pins.empty());
    EXPECT_EQ(sink.bytes, blob);
}

TEST_F(ArtFileTest, MoreThan99PinsKeepThe99FirstAndTheBlob)
{
    // 120 pins are written. The first 99 come back in order, and the blob after the pins still
    // reads whole.
    ArtHeader header = sampleHeader(120);
    BytesSource source(fakeBlob(20, 5));
    ASSERT_EQ(writeArtFile(&source, &header, nullptr, path("many.art"), 0), ART_OK);
    ArtBlobBytes sink;
    ArtReadResult result = readArtFile(path("many.art"), sink);
    ASSERT_EQ(result.status, ArtReadStatus::Ok);
    ASSERT_EQ(result.header.pins.size(), 99u);
    EXPECT_EQ(result.header.pins[98].name, "Pin 99");
    EXPECT_EQ(sink.bytes, fakeBlob(20, 5));
}

TEST_F(ArtFileTest, OutOfRangeHeaderValuesFallBackToDefaults)
{
    float nan = std::nanf("");
    // Pen scaling 5, a NaN factor, paper 57 and layer counter -3 are each outside the values the
    // reader keeps.
    Bytes file = magic(0xE9).i32(130).i32(0).i32(0).i32(0).i32(5).f32(nan).i32(57).i32(-3);
    Bytes pins;
    pins.i32(1);
    // One NaN among the sixteen view floats.
    for (int i = 0; i < 16; ++i) pins.f32(i == 5 ? nan : 1.0f);
    // Name length 2 covers 'A' and its terminator.
    pins.i32(2).raw({'A', 0});
    // A version-1 section whose length word is the exact size of the pin bytes built above, then a
    // blob with an 8-byte payload.
    file.raw({1}).i32(static_cast<int32_t>(pins.data.size())).append(pins.data).append(fakeBlob(8, 1));
    writeBytes(path("odd.art"), file.data);
    ArtBlobBytes sink;
    ArtReadResult result = readArtFile(path("odd.art"), sink);
    ASSERT_EQ(result.status, ArtReadStatus::Ok);
    // The expectations show each fallback: scaling 5 reads as 1, the NaN factor as 1.0, paper 57
    // as 0, and layer counter -3 as 1.
    EXPECT_EQ(result.header.penScaleOn, 1);
    EXPECT_EQ(result.header.penScaleFactor, 1.0f);
    EXPECT_EQ(result.header.paperIndex, 0) << "the paper table has 20 entries";
    EXPECT_EQ(result.header.layerCounter, 1);
    ASSERT_EQ(result.header.pins.size(), 1u);
    EXPECT_EQ(0, std::memcmp(result.header.pins[0].view, ArtPin{}.view, sizeof(float) * 16))
        << "a view that is not a number becomes the identity";
}

// ----------------------------------------------------------------------------------
// Files that must not open, cleanly
// ----------------------------------------------------------------------------------
TEST_F(ArtFileTest, ForeignAndHostileFilesGiveACleanFailure)
{
    std::vector<uint8_t> blob = fakeBlob(30, 4);
    // Each lambda builds a fresh header, because the Bytes calls change the object they run on and
    // a shared one would carry bytes from case to case. document is kind 129 and withPins is kind
    // 130. Both end with layer counter 1, so the next word is read as the blob length or the
    // section version.
    auto document = [] { return magic(0xE9).i32(129).i32(0).i32(0).i32(0).i32(0).f32(1).i32(0).i32(1); };
    auto withPins = [] { return magic(0xE9).i32(130).i32(0).i32(0).i32(0).i32(0).f32(1).i32(0).i32(1); };
    struct Case {
        const char* name;
        Bytes file;
        ArtReadStatus status;
    };
    // The blob length word is refused when it is INT32_MAX, negative, below 4, or 31 while only 30
    // bytes follow. A version-2 section claiming 34 bytes would swallow the whole 34-byte blob (4
    // + 30) and leave none. A section of 72 bytes holds the count, the 64 view bytes and the name
    // length word, so a name length of 1000 or -5 lies outside it.
    const Case cases[] = {
        {"empty", Bytes(), ArtReadStatus::NotArtFile},
        {"foreign magic", Bytes().raw({0x89, 'P', 'N', 'G'}).i32(0).append(blob), ArtReadStatus::NotArtFile},
        {"magic of no format", magic(0xE8).i32(0).append(blob), ArtReadStatus::NotArtFile},
        {"unknown kind", magic(0xE9).i32(131).append(blob), ArtReadStatus::UnknownKind},
        {"negative kind", magic(0xE9).i32(-1).append(blob), ArtReadStatus::UnknownKind},
        {"no blob", document(), ArtReadStatus::Damaged},
        {"blob length 2 GiB", document().i32(INT32_MAX).fill(100, 0), ArtReadStatus::Damaged},
        {"blob length negative", document().i32(-8).fill(100, 0), ArtReadStatus::Damaged},
        {"blob length below 4", document().i32(3).fill(3, 0), ArtReadStatus::Damaged},
        {"blob length one past the end", document().i32(31).fill(30, 0), ArtReadStatus::Damaged},
        {"pins section of 2 GiB", withPins().raw({1}).i32(INT32_MAX).append(blob), ArtReadStatus::Damaged},
        {"pins section over the blob length word", withPins().raw({2}).i32(34).append(blob), ArtReadStatus::Damaged},
        {"pin count of 2 billion", withPins().raw({1}).i32(4).i32(INT32_MAX).append(blob), ArtReadStatus::Damaged},
        {"pin count negative", withPins().raw({1}).i32(4).i32(-1).append(blob), ArtReadStatus::Damaged},
        {"pin name longer than its section",
         withPins().raw({1}).i32(4 + 68).i32(1).fill(64, 0).i32(1000).append(blob), ArtReadStatus::Damaged},
        {"pin name length negative", withPins().raw({1}).i32(4 + 68).i32(1).fill(64, 0).i32(-5).append(blob),
         ArtReadStatus::Damaged},
        {"kind 127 cut in its groups", magic(0xE9).i32(127).i32(1).i32(1).i32(1).fill(100, 0), ArtReadStatus::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is used for every case; writeBytes truncates it each time.
        writeBytes(path("bad.art"), c.file.data);
        ArtBlobBytes sink;
        EXPECT_EQ(readArtFile(path("bad.art"), sink).status, c.status);
        // An empty sink shows the reader stopped before calling load, whatever the failure was.
        EXPECT_TRUE(sink.bytes.empty()) << "nothing reaches the canvas";
    }
}

TEST_F(ArtFileTest, EveryCutOfAValidFileFailsCleanly)
{
    ArtHeader header = sampleHeader(2);
    BytesSource source(fakeBlob(60, 8));
    ASSERT_EQ(writeArtFile(&source, &header, nullptr, path("full.art"), 0), ART_OK);
    std::vector<uint8_t> full = readBytes(path("full.art"));
    // Every prefix of a valid two-pin file, from empty up to one byte short.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        writeBytes(path("cut.art"), std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut)));
        ArtBlobBytes sink;
        ArtReadStatus status = readArtFile(path("cut.art"), sink).status;
        // Cuts 0 to 3 do not hold the full magic and count as foreign. From byte 4 on the magic is
        // known, so even a missing kind word is Damaged rather than UnknownKind.
        EXPECT_EQ(status, cut < 4 ? ArtReadStatus::NotArtFile : ArtReadStatus::Damaged) << "cut at " << cut;
    }
}

TEST_F(ArtFileTest, WhatIsNotARegularFileDoesNotOpen)
{
    // A FIFO with no writer would make a plain blocking open wait, so this case also shows the
    // reader refuses it without hanging.
    ASSERT_EQ(::mkfifo(path("pipe.art").c_str(), 0600), 0);
    fs::create_directory(path("folder.art"));
    for (const char* name : {"missing.art", "pipe.art", "folder.art"}) {
        ArtBlobBytes sink;
        EXPECT_EQ(readArtFile(path(name), sink).status, ArtReadStatus::CannotOpen) << name;
    }
}

TEST_F(ArtFileTest, ModificationTimeIsTheFilesOrZero)
{
    // A missing file gives 0.
    EXPECT_EQ(artFileModificationTime(path("missing.art")), 0);
    ArtHeader header;
    BytesSource source(fakeBlob(8, 0));
    ASSERT_EQ(writeArtFile(&source, &header, nullptr, path("doc.art"), 0), ART_OK);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The time of a fresh save must lie within five seconds of the wall clock.
    EXPECT_NEAR(static_cast<double>(artFileModificationTime(path("doc.art"))), static_cast<double>(now), 5.0);
}

TEST_F(ArtFileTest, RefusedBlobReportsTheEngineCode)
{
    ArtHeader header;
    BytesSource source(fakeBlob(12, 0));
    ASSERT_EQ(writeArtFile(&source, &header, nullptr, path("doc.art"), 0), ART_OK);
    RefusingSink sink;
    ArtReadResult result = readArtFile(path("doc.art"), sink);
    EXPECT_EQ(result.status, ArtReadStatus::BlobRejected);
    EXPECT_EQ(result.engineError, 7);
}

// ----------------------------------------------------------------------------------
// Saves that fail leave the previous file as it was
// ----------------------------------------------------------------------------------
class PreviousFileTest : public ArtFileTest {
protected:
    // Each test starts with an existing document that has one pin and a 500-byte payload, and
    // keeps its bytes for comparison.
    void SetUp() override
    {
        ArtFileTest::SetUp();
        target = path("existing.art");
        ArtHeader header = sampleHeader(1);
        BytesSource source(fakeBlob(500, 77));
        ASSERT_EQ(writeArtFile(&source, &header, nullptr, target, 0), ART_OK);
        previous = readBytes(target);
    }
    // Both the bytes and the entry count are checked, so a failed save may neither touch the
    // document nor leave a temporary file beside it.
    void expectUntouched()
    {
        EXPECT_EQ(readBytes(target), previous) << "the previous document must survive a failed save";
        EXPECT_EQ(filesInFolder(), 1u) << "no temporary file may be left behind";
    }

    std::string target;
    std::vector<uint8_t> previous;
};

TEST_F(PreviousFileTest, RefusedSavesReportTheirCode)
{
    ArtHeader header = sampleHeader(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> blob;
        int32_t engineCode;
        int32_t format;
        int32_t expected;
    };
    std::vector<uint8_t> lying = fakeBlob(100, 1);
    lying[0] = 99;  // N no longer matches the bytes handed over
    // Formats 2 and -1 are refused as unsupported, and a source returning 7 gets 7 back. A blob
    // whose count says 99 while 100 payload bytes are handed over is refused as no document. So is
    // a 3-byte blob, which is too short for its four-byte count.
    const Case cases[] = {
        {"format 2", fakeBlob(100, 1), 0, 2, ART_ERROR_UNSUPPORTED_FORMAT},
        {"format -1", fakeBlob(100, 1), 0, -1, ART_ERROR_UNSUPPORTED_FORMAT},
        {"engine refuses to serialize", fakeBlob(100, 1), 7, 0, 7},
        {"blob whose length word lies", lying, 0, 0, ART_ERROR_NO_DOCUMENT},
        {"blob shorter than its framing", {4, 0, 0}, 0, 0, ART_ERROR_NO_DOCUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BytesSource source(c.blob, c.engineCode);
        EXPECT_EQ(writeArtFile(&source, &header, nullptr, target, c.format), c.expected);
        // The equality covers a refusal before serialize (both counts zero) as well as one after
        // it.
        EXPECT_EQ(source.releaseCalls, source.serializeCalls) << "a made blob is always released";
        expectUntouched();
    }
    BytesSource source(fakeBlob(10, 1));
    // A null source or null header is refused as no document; serializeCalls staying 0 shows the
    // missing header was noticed before serializing.
    EXPECT_EQ(writeArtFile(nullptr, &header, nullptr, target, 0), ART_ERROR_NO_DOCUMENT) << "no canvas";
    EXPECT_EQ(writeArtFile(&source, nullptr, nullptr, target, 0), ART_ERROR_NO_DOCUMENT) << "no controller";
    EXPECT_EQ(source.serializeCalls, 0);
    expectUntouched();
}

TEST_F(PreviousFileTest, DiskFullLeavesThePreviousFile)
{
    // A file-size limit below the new document makes the write fail part-way, as a
    // full disk does.
    ArtHeader header = sampleHeader(0);
    // The new blob is about 200 KB, well over the 64 KiB limit set below, while the existing
    // document is far smaller.
    BytesSource source(fakeBlob(200'000, 3));
    struct rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring it makes
    // the write fail with EFBIG instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the saved limits can be put back afterwards.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int reason = 0;
    // The extra argument receives the system's errno for the step that failed.
    int32_t code = writeArtFile(&source, &header, nullptr, target, 0, &reason);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the handler are both restored right after the call and before any check, so a
    // failing expectation cannot leave later tests under the small limit.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(code, ART_ERROR_CANNOT_WRITE);
    EXPECT_EQ(reason, EFBIG) << "the system's reason for the short write";
    expectUntouched();
}

TEST_F(PreviousFileTest, UnwritablePlacesReport1000)
{
    ArtHeader header = sampleHeader(0);
    BytesSource source(fakeBlob(100, 1));
    fs::create_directory(path("folder.art"));
    // Each place fails with code 1000 and the system's own reason for it.
    const struct {
        std::string where;
        int reason;
        const char* what;
    } places[] = {
        {path("folder.art"), EISDIR, "a folder in the way of the rename"},
        {path("no-such-folder/doc.art"), ENOENT, "a folder that does not exist"},
        {target + "/doc.art", ENOTDIR, "a file where a folder should be"},
    };
    // Each place must fail with code 1000 and its own errno. Renaming a file onto a folder gives
    // EISDIR, a missing parent gives ENOENT, and a path through the existing document gives
    // ENOTDIR.
    for (const auto& place : places) {
        int reason = -1;
        EXPECT_EQ(writeArtFile(&source, &header, nullptr, place.where, 0, &reason), ART_ERROR_CANNOT_WRITE)
            << place.what;
        EXPECT_EQ(reason, place.reason) << place.what;
    }
    // The folder in the way stays empty, so nothing was written inside it.
    EXPECT_TRUE(fs::is_empty(path("folder.art")));
    fs::remove(path("folder.art"));
    // A read-only folder fails cleanly too (checked in a child for which permissions
    // count even when the tests run as root).
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Holds only when the write fails with code 1000 and EACCES, the reason the read-only folder
    // gives.
    const auto refused = [&] {
        int reason = 0;
        return writeArtFile(&source, &header, nullptr, target, 0, &reason) == ART_ERROR_CANNOT_WRITE &&
               reason == EACCES;
    };
    // The child's exit status is 0 exactly when refused() held.
    EXPECT_EQ(runWithPermissionChecks([&] { return refused() ? 0 : 1; }), 0);
    // Write access comes back before the final check reads and counts the folder.
    fs::permissions(folder, fs::perms::owner_all);
    expectUntouched();
}

TEST_F(PreviousFileTest, SavingReplacesTheDocumentKeepingItsPermissionsAndLinks)
{
    // A mode other than the usual one, so keeping it is visible.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink("existing.art", path("link.art"));
    ArtHeader header = sampleHeader(0);
    BytesSource source(fakeBlob(64, 200));
    // Saving through the link in format 1 writes the linked document. The link stays a link, mode
    // 0640 is kept, and exactly the document and the link remain in the folder.
    ASSERT_EQ(writeArtFile(&source, &header, nullptr, path("link.art"), 1), ART_OK);
    EXPECT_TRUE(fs::is_symlink(path("link.art"))) << "the link stays a link";
    ArtBlobBytes sink;
    ArtReadResult result = readArtFile(target, sink);
    ASSERT_EQ(result.status, ArtReadStatus::Ok);
    EXPECT_EQ(result.formatFlag, 1);
    EXPECT_EQ(sink.bytes, fakeBlob(64, 200));
    struct stat info{};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(filesInFolder(), 2u);
}

// ----------------------------------------------------------------------------------
// Documents with a real canvas behind the seams
// ----------------------------------------------------------------------------------
class ArtCanvasTest : public ArtFileTest {
protected:
    // Needs a current GL context. The canvas is 300 by 200 and gets one layer.
    void SetUp() override
    {
        ArtFileTest::SetUp();
        ASSERT_TRUE(glTestContextMakeCurrent());
        system = gfxCreateSystem();
        sketch = gfxCreateSketch(system, nullptr);
        gfxSetViewport(sketch, 0, 0, 300, 200);
        gfxAddLayer(sketch, nullptr);
    }
    void TearDown() override
    {
        // The system is destroyed before the base fixture removes the folder.
        gfxDestroySystem(system);
        ArtFileTest::TearDown();
    }

    void stroke(float x, float y)
    {
        // Three samples: the element is begun with the first, extended with the second and ended
        // with the third, one sample per call.
        GfxSample samples[3] = {{x, y, 0.5f}, {x + 10, y + 3, 0.7f}, {x + 25, y, 0.6f}};
        GfxElementInput input;
        input.sampleCount = 1;
        input.samples = &samples[0];
        gfxBeginElement(sketch, &input);
        input.samples = &samples[1];
        gfxExtendElement(sketch, &input);
        input.samples = &samples[2];
        gfxEndElement(sketch, &input);
        // Any engine error while drawing stops the test.
        ASSERT_EQ(gfxGetLastError(system), GFX_OK);
    }
    int32_t strokeCount(GfxSketch* of)
    {
        GfxSketchAttributes a;
        a.flags = GFX_SKETCH_STATS | GFX_SKETCH_LAYER_COUNT;
        gfxGetSketchAttributes(of, &a);
        // Packs both counts into one number, strokes times 100 plus layers, so 302 is three
        // strokes on two layers and 101 is one stroke on one layer. This holds while there are
        // fewer than 100 layers.
        return a.stats.strokeCount * 100 + a.layerCount;
    }

    GfxSystem* system = nullptr;
    GfxSketch* sketch = nullptr;
};

TEST_F(ArtCanvasTest, DocumentsWithPinsRoundTripInBothFormats)
{
    stroke(10, 10);
    gfxAddLayer(sketch, nullptr);
    stroke(50, 80);
    stroke(90, 120);
    // The same canvas is saved and read back once in each format.
    for (int32_t format : {0, 1}) {
        SCOPED_TRACE(format);
        ArtHeader header = sampleHeader(2);
        ArtSketchSource source(sketch);
        ASSERT_EQ(writeArtFile(&source, &header, nullptr, path("canvas.art"), format), ART_OK);
        ArtSketchSink sink(system);
        ArtReadResult result = readArtFile(path("canvas.art"), sink);
        ASSERT_EQ(result.status, ArtReadStatus::Ok) << result.engineError;
        EXPECT_EQ(result.formatFlag, format);
        EXPECT_EQ(result.header.kind, ART_KIND_DOCUMENT_PINS);
        ASSERT_EQ(result.header.pins.size(), 2u);
        EXPECT_EQ(result.header.pins[1].name, "Pin 2");
        // Once taken, the loaded sketch belongs to the test, hence the destroy below.
        GfxSketch* loaded = sink.takeSketch();
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(strokeCount(loaded), 302) << "three strokes on two layers";
        gfxDestroySketch(loaded);
    }
}

TEST_F(ArtCanvasTest, OldKindsAndForeignPinSectionsStillOpenTheirCanvas)
{
    // One stroke is saved plainly. The reader's blob bytes are then wrapped in the hand-made old
    // headers below.
    stroke(10, 10);
    ArtBlobBytes blob;
    {
        ArtSketchSource source(sketch);
        ArtHeader header;
        ASSERT_EQ(writeArtFile(&source, &header, nullptr, path("plain.art"), 0), ART_OK);
        ASSERT_EQ(readArtFile(path("plain.art"), blob).status, ArtReadStatus::Ok);
    }
    std::vector<uint8_t> blocks(36, 1);
    struct Case {
        const char* name;
        Bytes file;
        int32_t presetId;
    };
    // Kind 127 has layer counter 4, old preset 3 (read back as 768) and paper 0, then its groups
    // and interface blocks. Kind 130 has a version-2 section of six skipped bytes and no preset,
    // which reads back as -1.
    const Case cases[] = {
        {"kind 127, old preset 3", magic(0xE9).i32(127).i32(4).i32(3).i32(0).fill(15 * 24, 0).append(blocks).append(blob.bytes), 768},
        {"kind 130 with a version-2 pins section",
         magic(0xE9).i32(130).i32(0).i32(0).i32(0).i32(0).f32(1).i32(0).i32(2).raw({2}).i32(6).fill(6, 9).append(blob.bytes),
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("old.art"), c.file.data);
        ArtSketchSink sink(system);
        ArtReadResult result = readArtFile(path("old.art"), sink);
        ASSERT_EQ(result.status, ArtReadStatus::Ok) << result.engineError;
        EXPECT_EQ(result.header.penPresetId, c.presetId);
        GfxSketch* loaded = sink.takeSketch();
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(strokeCount(loaded), 101);
        gfxDestroySketch(loaded);
    }
}

TEST_F(ArtCanvasTest, AFailedSaveLeavesThePreviousDocument)
{
    stroke(10, 10);
    ArtHeader header = sampleHeader(1);
    ArtSketchSource source(sketch);
    ASSERT_EQ(writeArtFile(&source, &header, nullptr, path("doc.art"), 0), ART_OK);
    std::vector<uint8_t> previous = readBytes(path("doc.art"));

    // An element still open: the engine refuses to serialize, nothing is written.
    GfxSample first{5, 5, 0.5f};
    GfxElementInput input;
    input.sampleCount = 1;
    input.samples = &first;
    gfxBeginElement(sketch, &input);
    // The engine refuses while an element is open, and its own code comes back from writeArtFile.
    EXPECT_EQ(writeArtFile(&source, &header, nullptr, path("doc.art"), 0), GFX_ERR_INTERNAL);
    // The element is ended so the next two refusals come from the writer and not from the engine.
    gfxEndElement(sketch, &input);
    EXPECT_EQ(writeArtFile(&source, &header, nullptr, path("doc.art"), 5), ART_ERROR_UNSUPPORTED_FORMAT);
    // A source over no sketch.
    ArtSketchSource noCanvas(nullptr);
    EXPECT_EQ(writeArtFile(&noCanvas, &header, nullptr, path("doc.art"), 0), ART_ERROR_NO_DOCUMENT);
    EXPECT_EQ(readBytes(path("doc.art")), previous);
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(ArtCanvasTest, ASelectionIsSavedWithoutPins)
{
    stroke(10, 10);
    stroke(200, 150);
    ArtHeader header = sampleHeader(3);
    ArtSketchSource source(sketch);
    // Only the first stroke, spanning x 10 to 35, lies inside 0..100. The one starting at 200, 150
    // is outside.
    ArtRegion region{0, 0, 100, 100};
    ASSERT_EQ(writeArtFile(&source, &header, &region, path("part.art"), 0), ART_OK);
    ArtSketchSink sink(system);
    ArtReadResult result = readArtFile(path("part.art"), sink);
    ASSERT_EQ(result.status, ArtReadStatus::Ok);
    EXPECT_EQ(result.header.kind, ART_KIND_DOCUMENT);
    EXPECT_TRUE(result.header.pins.empty());
    GfxSketch* loaded = sink.takeSketch();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(strokeCount(loaded), 101) << "only the stroke inside the region";
    gfxDestroySketch(loaded);
}

TEST_F(ArtCanvasTest, ADamagedBlobReportsTheEngineCode)
{
    stroke(10, 10);
    ArtHeader header;
    ArtSketchSource source(sketch);
    ASSERT_EQ(writeArtFile(&source, &header, nullptr, path("doc.art"), 0), ART_OK);
    std::vector<uint8_t> bytes = readBytes(path("doc.art"));
    // The last 20 bytes lie inside the blob because the blob ends the file. XOR with 0x5A changes
    // every one of them.
    for (size_t i = bytes.size() - 20; i < bytes.size(); ++i) bytes[i] ^= 0x5A;
    writeBytes(path("doc.art"), bytes);
    ArtSketchSink sink(system);
    ArtReadResult result = readArtFile(path("doc.art"), sink);
    EXPECT_EQ(result.status, ArtReadStatus::BlobRejected);
    EXPECT_NE(result.engineError, 0);
    // A rejected blob leaves the sink without a sketch.
    EXPECT_EQ(sink.takeSketch(), nullptr);
}

}  // namespace

// ---- documents kept in tests/fixtures/bad/ with the result each must give ------------
TEST_F(ArtCanvasTest, KeptBadDocumentsGiveTheirListedResults)
{
    // The fixture folder comes from a path given at build time.
    const std::string fixtures = std::string(VELLUMIN_FIXTURES) + "/bad/";
    std::ifstream manifest(fixtures + "documents.txt");
    ASSERT_TRUE(manifest.good()) << "fixtures/bad/documents.txt";
    int checked = 0;
    std::string line;
    while (std::getline(manifest, line)) {
        // Blank lines and lines starting with # are skipped. Every other line holds a name, a
        // reader and the expected result.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, reader;
        int32_t expected = -2;
        fields >> name >> reader >> expected;
        // Only lines for the art reader are checked here.
        if (reader != "art") continue;
        SCOPED_TRACE(name);
        ArtSketchSink sink(system);
        const ArtReadResult result = readArtFile(fixtures + name, sink);
        // -1: the container is refused before the blob; otherwise the engine's code.
        const int32_t got = result.status == ArtReadStatus::Ok           ? GFX_OK
                            : result.status == ArtReadStatus::BlobRejected ? result.engineError
                                                                          : -1;
        EXPECT_EQ(got, expected);
        // Any sketch the sink made is destroyed, so a fixture that loads does not leak into the
        // next one.
        if (GfxSketch* loaded = sink.takeSketch()) gfxDestroySketch(loaded);
        ++checked;
    }
    // An empty manifest, or one holding only comments, fails here.
    EXPECT_GE(checked, 1) << "the manifest lists at least one document";
}
