/*
 * Tests the binary application-state file. encode turns an AppState into tagged records; decode
 * reads them back and reports whether the read completed, whether it counts as a first start, and
 * how many sections it read. Local helpers build records by hand and find them in encoded bytes,
 * so tests can splice in unknown, oversized or altered records. everyFieldSet and poisoned give
 * two states unlike the defaults and unlike each other, so a round trip shows each field was
 * written and read. The on-disk fixture runs writeFile and readFile in a fresh temporary
 * directory, including the crash marker and a write cut short by a file-size limit.
 */
#include "State/AppStateFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace appstate;

namespace {

constexpr int32_t VERSION_CODE = 0x20101;  // 2.1.0.1

// A record as the file holds it.
std::vector<uint8_t> record(uint16_t tag, const std::vector<uint8_t>& data)
{
    // A record is a two-byte tag, low byte first, then a four-byte length, low byte first, then
    // the payload; e.g. tag 137 with a 4-byte payload starts 137, 0, 4, 0, 0, 0.
    std::vector<uint8_t> out = {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8)};
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
std::vector<uint8_t> i32(int32_t v)
{
    // Little-endian, so i32(1) gives 1, 0, 0, 0.
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
void append(std::vector<uint8_t>* to, const std::vector<uint8_t>& bytes) { to->insert(to->end(), bytes.begin(), bytes.end()); }

// Where the record with `tag` starts in `bytes` (the first one), or npos.
size_t findRecord(const std::vector<uint8_t>& bytes, uint16_t tag)
{
    // The walk assumes `bytes` starts on a record boundary and hops from header to header by 6
    // plus each length, so a tag value that only appears inside a payload is never matched.
    size_t at = 0;
    while (at + 6 <= bytes.size()) {
        const uint16_t t = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        if (t == tag) return at;
        // The top byte is widened to uint32 before the 24-bit shift so it cannot land in the sign
        // bit of a promoted int; the lower three bytes fit in an int as they are.
        const uint32_t n = bytes[at + 2] | (bytes[at + 3] << 8) | (bytes[at + 4] << 16) |
                           (static_cast<uint32_t>(bytes[at + 5]) << 24);
        at += 6 + n;
    }
    // This is also the result when fewer than six bytes remain, e.g. for an empty vector.
    return std::string::npos;
}

// Every field away from its default.
AppState everyFieldSet()
{
    AppState s;
    s.versionCode = VERSION_CODE;
    // The second palette has no swatches, so an empty swatch list must round-trip too.
    s.palettes = {StoredPalette{"Warm", {StoredSwatch{0, {200, 10, 20, 255}}, StoredSwatch{7, {1, 2, 3, 4}}}},
                  StoredPalette{"Empty", {}}};
    s.currentPalette = 1;
    s.currentColour = {12, 34, 56, 78};
    s.penPresetId = 258;
    s.eraserPresetId = 769;
    // The second preset has an empty name, so an empty string must round-trip too.
    s.presets = {StoredPreset{258, 0, 0.25f, 1.5f, 9.75f, 0.5f, 0.875f, 0.125f, "Ink"},
                 StoredPreset{769, 2, 0.0f, 3.0f, 64.0f, 1.0f, 1.0f, 0.0f, ""}};
    s.selectedPaper = 3;
    s.paperStrength = 0.4f;
    s.paperColour = {250, 240, 230};
    s.showCursor = false;
    s.cursorMode = CURSOR_MODE_CROSSHAIR;
    s.smoothing = 3;
    s.penScaleWithZoom = true;
    s.touchInput = false;
    s.windowWidth = 900;
    s.windowHeight = 700;
    s.windowLeft = 40;
    s.windowTop = 30;
    s.windowMaximised = false;
    // The layout blob is itself record bytes built with record(); the second record's payload is
    // four little-endian int32 values.
    s.layoutRecords = record(137, i32(1));
    append(&s.layoutRecords, record(140, {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    // One path holds a space and a non-ASCII character, so paths must pass through byte for byte.
    s.recentFiles = {"/home/u/b.art", "/home/u/a folder/ä.art"};
    // The CRLF line ends must come back unchanged.
    s.bindingsScript = "bind Ctrl+Q menuExit\r\nbind G brush.toggle\r\n";
    s.analyticsClientId = "0A1B2C3D-F2C4-1337-1234-1234-4E5F6A7B";
    s.analyticsEnabled = false;
    s.markerSeen = true;
    s.interfaceScaling = SCALING_2X;
    s.lightTheme = false;
    s.showSplash = false;
    return s;
}

// A state far from both the defaults and everyFieldSet(), so a field never read shows.
AppState poisoned()
{
    AppState s;
    s.versionCode = 77;
    s.palettes = {StoredPalette{"poison", {StoredSwatch{9, {9, 9, 9, 9}}}}};
    s.currentColour = {99, 99, 99, 99};
    s.presets = {StoredPreset{1, 1, 9, 9, 9, 9, 9, 9, "poison"}};
    s.penPresetId = s.eraserPresetId = 99;
    s.selectedPaper = 99;
    s.paperStrength = 99;
    s.paperColour = {9, 9, 9};
    s.cursorMode = 99;
    s.smoothing = 99;
    s.windowWidth = s.windowHeight = s.windowLeft = s.windowTop = 99;
    s.layoutRecords = {9, 9, 9};
    s.recentFiles = {"poison"};
    s.bindingsScript = "poison";
    s.analyticsClientId = "poison";
    s.interfaceScaling = SCALING_1X;
    return s;
}

TEST(AppStateFile, EverySectionSurvivesARoundTrip)
{
    const AppState saved = everyFieldSet();
    AppState read = poisoned();
    // The version code given to encode is the one the file carries.
    const std::vector<uint8_t> bytes = encode(saved, VERSION_CODE);
    const ReadOutcome outcome = decode(bytes.data(), bytes.size(), &read);
    EXPECT_TRUE(outcome.complete);
    EXPECT_FALSE(outcome.firstStart);
    // A file with every section gives a count of twelve.
    EXPECT_EQ(outcome.sectionsRead, 12u);
    EXPECT_EQ(read, saved);
    // And the defaults themselves (no palettes, no presets, no recent files) come back.
    AppState defaults;
    defaults.versionCode = VERSION_CODE;
    defaults.markerSeen = true;
    read = poisoned();
    const std::vector<uint8_t> plain = encode(AppState{}, VERSION_CODE);
    EXPECT_TRUE(decode(plain.data(), plain.size(), &read).complete);
    EXPECT_EQ(read, defaults);
}

TEST(AppStateFile, TheVersionCodeAndTheHeaderRules)
{
    EXPECT_EQ(versionCodeOf("2.1.0.1"), 0x20101);
    EXPECT_EQ(versionCodeOf("2.1.3.7"), 0x20137);
    EXPECT_EQ(versionCodeOf("nonsense"), 0);
    struct Case { int32_t edition, code, format; bool valid; };
    // Only edition 1 passes. Codes 0x20101 and 0x2FFFF pass with format 65540, and code 0x10000
    // passes with format 0. Edition 2, edition 0, code 0x30101 and format 65541 each fail.
    const Case cases[] = {
        {1, 0x20101, 65540, true}, {1, 0x2FFFF, 65540, true}, {1, 0x10000, 0, true},
        {2, 0x20101, 65540, false}, {0, 0x20101, 65540, false}, {1, 0x30101, 65540, false},
        {1, 0x20101, 65541, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(headerIsValid(c.edition, c.code, c.format), c.valid) << c.edition << " " << c.code << " " << c.format;
}

TEST(AppStateFile, AForeignEditionIsIgnoredAndThePresetsComeFromTheDefaults)
{
    std::vector<uint8_t> bytes = encode(everyFieldSet(), VERSION_CODE);
    const size_t edition = findRecord(bytes, TAG_EDITION);
    ASSERT_NE(edition, std::string::npos);
    // Six bytes past the record start is the first payload byte, so this rewrites the edition
    // value to 2.
    bytes[edition + 6] = 2;
    AppState read;
    // A non-empty preset list and pen id 5 show that a rejected header clears the presets and
    // resets the preset ids to their defaults.
    read.presets = {StoredPreset{}};
    read.penPresetId = 5;
    const ReadOutcome outcome = decode(bytes.data(), bytes.size(), &read);
    EXPECT_FALSE(outcome.complete);
    EXPECT_TRUE(outcome.firstStart);
    EXPECT_EQ(outcome.sectionsRead, 0u);
    const AppState defaults;
    EXPECT_TRUE(read.presets.empty());
    EXPECT_EQ(read.penPresetId, defaults.penPresetId);
    EXPECT_EQ(read.eraserPresetId, defaults.eraserPresetId);
    EXPECT_EQ(read.cursorMode, defaults.cursorMode);  // nothing past the header was taken
    EXPECT_EQ(read.recentFiles, defaults.recentFiles);
}

// The tools section with a record this program does not know between its records.
TEST(AppStateFile, AnUnknownRecordEndsItsSectionAndTheEarlierRecordsStay)
{
    const std::vector<uint8_t> full = encode(everyFieldSet(), VERSION_CODE);
    const size_t smoothing = findRecord(full, TAG_SMOOTHING);
    ASSERT_NE(smoothing, std::string::npos);
    // The new bytes are the encoding up to the smoothing record, then an unknown tag 999 with
    // three bytes, then the rest, so the unknown record sits inside the tools section.
    std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<long>(smoothing));
    append(&bytes, record(999, {1, 2, 3}));
    bytes.insert(bytes.end(), full.begin() + static_cast<long>(smoothing), full.end());
    AppState read;
    const ReadOutcome outcome = decode(bytes.data(), bytes.size(), &read);
    // An unknown record does not fail the read; it only stops its own section.
    EXPECT_TRUE(outcome.complete);
    EXPECT_FALSE(read.showCursor);                      // before the unknown record
    EXPECT_EQ(read.cursorMode, CURSOR_MODE_CROSSHAIR);  // before it
    EXPECT_EQ(read.smoothing, 0);                       // after it: not read
    EXPECT_FALSE(read.penScaleWithZoom);
    EXPECT_EQ(read.windowWidth, 900);                   // the next sections read as usual
    EXPECT_EQ(read.bindingsScript, everyFieldSet().bindingsScript);
}

TEST(AppStateFile, NoRecentFilesWriteTheSectionWithNoPathRecords)
{
    AppState state = everyFieldSet();
    state.recentFiles.clear();
    const std::vector<uint8_t> bytes = encode(state, VERSION_CODE);
    const size_t open = findRecord(bytes, TAG_RECENT_OPEN);
    ASSERT_NE(open, std::string::npos);
    // The fourteen bytes are a tag-143 record whose payload is '<', followed at once by a tag-145
    // record whose payload is '>'. Nothing lies between them.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(open), bytes.begin() + static_cast<long>(open) + 14),
              (std::vector<uint8_t>{143, 0, 1, 0, 0, 0, '<', 145, 0, 1, 0, 0, 0, '>'}));
    EXPECT_EQ(findRecord(bytes, TAG_RECENT_FILE), std::string::npos);
    AppState read = poisoned();
    EXPECT_TRUE(decode(bytes.data(), bytes.size(), &read).complete);
    EXPECT_TRUE(read.recentFiles.empty());
    // More than five are never written, and a path that cannot fit its record is left out.
    state.recentFiles = {"/1", std::string(1024, 'x'), "/2", "/3", "/4", "/5", "/6"};
    const std::vector<uint8_t> many = encode(state, VERSION_CODE);
    EXPECT_TRUE(decode(many.data(), many.size(), &read).complete);
    EXPECT_EQ(read.recentFiles, (std::vector<std::string>{"/1", "/2", "/3", "/4", "/5"}));
}

// A record longer than its section's buffer fails the read: the values read before it
// stay, the presets are the defaults, and the start counts as a first one.
TEST(AppStateFile, ARecordLongerThanItsBufferFailsTheRead)
{
    // Each case inserts a record of `length` bytes just before the section's closing record. The
    // limits shown are 1024 bytes for a recent path and 20480 for the bindings text, with one byte
    // more failing. An unknown tools record fails at 2000 bytes, where a three-byte one only ends
    // the section.
    struct Case { const char* name; uint16_t before; uint16_t tag; size_t length; bool fails; };
    const Case cases[] = {
        {"recent path of 1025 bytes", TAG_RECENT_CLOSE, TAG_RECENT_FILE, 1025, true},
        {"recent path of 1024 bytes", TAG_RECENT_CLOSE, TAG_RECENT_FILE, 1024, false},
        {"tools record of 2000 bytes", TAG_TOOLS_CLOSE, 200, 2000, true},
        {"bindings text of 20480 bytes", TAG_BINDINGS_CLOSE, TAG_BINDINGS_TEXT, 20480, false},
        {"bindings text of 20481 bytes", TAG_BINDINGS_CLOSE, TAG_BINDINGS_TEXT, 20481, true},
    };
    for (const Case& c : cases) {
        // The encoding is rebuilt in each pass, so the cases do not affect each other.
        const std::vector<uint8_t> full = encode(everyFieldSet(), VERSION_CODE);
        const size_t at = findRecord(full, c.before);
        ASSERT_NE(at, std::string::npos) << c.name;
        std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<long>(at));
        append(&bytes, record(c.tag, std::vector<uint8_t>(c.length, 'a')));
        bytes.insert(bytes.end(), full.begin() + static_cast<long>(at), full.end());
        AppState read;
        const ReadOutcome outcome = decode(bytes.data(), bytes.size(), &read);
        EXPECT_EQ(outcome.complete, !c.fails) << c.name;
        EXPECT_EQ(outcome.firstStart, c.fails) << c.name;
        // A failed read leaves no presets; a complete read brings back everyFieldSet's two.
        EXPECT_EQ(read.presets.empty(), c.fails) << c.name;
        // The paper section comes before every insertion point, so its value is there whether or
        // not the read fails.
        EXPECT_EQ(read.paperStrength, 0.4f) << c.name;  // read before the failure: kept
    }
}

TEST(AppStateFile, AVersionCodeOf0x20000SwitchesAnalyticsOn)
{
    // everyFieldSet sets analyticsEnabled to false, yet the file written with code 0x20000 reads
    // back true, while 0x20101 keeps false. The outcome is not checked here.
    for (int32_t code : {0x20000, 0x20101}) {
        AppState state = everyFieldSet();
        const std::vector<uint8_t> bytes = encode(state, code);
        AppState read;
        decode(bytes.data(), bytes.size(), &read);
        EXPECT_EQ(read.analyticsEnabled, code == 0x20000) << code;
    }
}

// Nothing a cut or random file holds may crash the reader or make it take a half list.
TEST(AppStateFile, CutAndRandomFilesNeverCrashTheReader)
{
    const std::vector<uint8_t> full = encode(everyFieldSet(), VERSION_CODE);
    // Every prefix length is tried, from 0 to the whole encoding, and only the whole encoding may
    // read as complete.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        AppState read;
        const ReadOutcome outcome = decode(full.data(), cut, &read);
        ASSERT_EQ(outcome.complete, cut == full.size()) << cut;
        // The preset list must be empty or the whole saved list, never part of it.
        ASSERT_TRUE(read.presets.empty() || read.presets == everyFieldSet().presets) << cut;
    }
    // The fixed seed makes every run of the test see the same bytes.
    std::mt19937 random(1);
    for (int run = 0; run < 2000; ++run) {
        // Each random file is 0 to 511 bytes long.
        std::vector<uint8_t> bytes(random() % 512);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        // Half the runs start with a valid file so the later sections are reached.
        if (run % 2 == 1) {
            // The valid prefix is 0 to full.size() - 1 bytes long, so the random tail lands inside
            // some section of a real file.
            std::vector<uint8_t> start(full.begin(), full.begin() + static_cast<long>(random() % full.size()));
            bytes.insert(bytes.begin(), start.begin(), start.end());
        }
        AppState read;
        decode(bytes.data(), bytes.size(), &read);
        // However the records are damaged, the recent list never grows past RECENT_FILE_LIMIT.
        ASSERT_LE(read.recentFiles.size(), RECENT_FILE_LIMIT);
    }
}

class AppStateFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in this buffer with a unique name and creates the
        // directory. root_ copies the result before the buffer goes out of scope.
        char pattern[] = "/tmp/vellumin-appstate-XXXXXX";
        root_ = mkdtemp(pattern);
        path_ = root_ + "/VelluminAppState.bin";
    }
    // The directory and everything in it are removed. TearDown fails the test if the shell command
    // does not return 0.
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0); }
    std::string root_;
    std::string path_;
};

TEST_F(AppStateFileOnDisk, TheFileIsWrittenAndReadAndTheCrashMarkerGoes)
{
    // An empty ".crash" file is placed beside the state file, and a successful write must remove
    // it.
    std::FILE* marker = std::fopen((path_ + ".crash").c_str(), "wb");
    ASSERT_NE(marker, nullptr);
    std::fclose(marker);
    ASSERT_TRUE(writeFile(path_, everyFieldSet(), VERSION_CODE));
    EXPECT_NE(access((path_ + ".crash").c_str(), F_OK), 0);
    AppState read = poisoned();
    EXPECT_TRUE(readFile(path_, &read).complete);
    EXPECT_EQ(read, everyFieldSet());
    // A missing file is a first start with the defaults.
    AppState missing;
    // The file does not exist, so the state must stay exactly as constructed.
    const ReadOutcome outcome = readFile(root_ + "/none.bin", &missing);
    EXPECT_FALSE(outcome.complete);
    EXPECT_TRUE(outcome.firstStart);
    EXPECT_EQ(missing, AppState{});
}

TEST_F(AppStateFileOnDisk, AWriteThatFailsHalfWayLeavesThePreviousFile)
{
    // A complete default file is in place before the failing write.
    ASSERT_TRUE(writeFile(path_, AppState{}, VERSION_CODE));
    AppState big = everyFieldSet();
    // A 20000-byte bindings script makes the new file far larger than the 1000-byte limit set
    // below.
    big.bindingsScript = std::string(20000, 'b');
    // With SIGXFSZ ignored, going past the size limit makes the write return an error instead of
    // ending the process.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    // Only the soft limit is lowered. The limit and the old signal handler are both restored
    // straight after the write, before any check can fail.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = writeFile(path_, big, VERSION_CODE);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    AppState read = poisoned();
    // The earlier file still reads completely, so the failed write did not replace it.
    EXPECT_TRUE(readFile(path_, &read).complete);
    AppState expected;
    expected.versionCode = VERSION_CODE;
    expected.markerSeen = true;
    EXPECT_EQ(read, expected);
}

}  // namespace
