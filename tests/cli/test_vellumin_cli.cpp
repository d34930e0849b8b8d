// vellumin-cli, run for real on documents the engine writes: the JSON summary,
// conversion between the blob formats, export to PNG, JPEG and PSD, and clear
// failures with their exit codes.
#include "Document/ArtFile.h"
#include "GlTestContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The canvas's blob laid out as by a writer whose attribute block is 4 bytes shorter:
// it decompresses, but no record of it reads as intended.
class ShiftedBlobSource : public ArtBlobSource {
public:
    // Keeps the sketch only to serialize it and never frees it; writeDocument destroys the system
    // that holds it.
    explicit ShiftedBlobSource(GfxSketch* sketch) : sketch_(sketch) {}
    // Frees a blob the writer never released; releaseBlob nulls the pointer, so releasing again
    // here is harmless.
    ~ShiftedBlobSource() override { releaseBlob(); }
    // The region is ignored and the whole sketch is written. The pointer handed back in blob stays
    // valid until releaseBlob or destruction.
    int32_t serialize(const ArtRegion*, int32_t format, const uint8_t** blob, size_t* blobBytes) override
    {
        int32_t rawBytes = 0;
        // The raw, uncompressed bytes come back in a buffer this code must free, which happens
        // right after they are copied.
        uint8_t* raw = gfxSerializeSketchRaw(sketch_, format, &rawBytes);
        if (!raw) return GFX_ERR_FAILED;
        // The bytes are copied into a vector so the raw buffer can be freed at once and bytes can
        // be erased.
        std::vector<uint8_t> shifted(raw, raw + rawBytes);
        std::free(raw);
        // Drops the four bytes at offsets 8 to 11, so everything after them moves 4 bytes earlier.
        // For example, the byte at offset 12 ends up at offset 8, which makes each later record
        // read from the wrong place.
        shifted.erase(shifted.begin() + 8, shifted.begin() + 12);
        int32_t compressedBytes = 0;
        // The shifted bytes are compressed again, so the container and its decompression stay
        // valid and only the records inside are off.
        blob_ = gfxCompressRawBlob(gfxGetSketchSystem(sketch_), shifted.data(), static_cast<int32_t>(shifted.size()),
                                   &compressedBytes);
        *blob = blob_;
        *blobBytes = static_cast<size_t>(compressedBytes);
        // If compression fails, blob_ is null, so *blob is null too and the failure code goes back
        // to the writer.
        return blob_ ? GFX_OK : GFX_ERR_FAILED;
    }
    void releaseBlob() override
    {
        std::free(blob_);
        blob_ = nullptr;
    }

private:
    GfxSketch* sketch_;
    uint8_t* blob_ = nullptr;
};

// exitCode stays -1 when the process did not end with a normal exit, such as when a signal stopped
// it.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, because the
// stream iterators start at end.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliTest : public ::testing::Test {
protected:
    // The folder name joins the process id and the test name, so concurrent runs and separate
    // tests never share files. Removing it first clears whatever an earlier run that crashed left
    // behind.
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("cli_test_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const char* name) const { return (folder / name).string(); }

    // Runs the command line through the shell with arguments joined unquoted, so a path with
    // spaces or shell characters would be split. Standard output and error go to files in the test
    // folder, which each call overwrites, and are read back after the process ends.
    CliRun cli(const std::string& arguments)
    {
        const std::string out = path("stdout.txt"), err = path("stderr.txt");
        const std::string command = std::string(VELLUMIN_CLI) + " " + arguments + " >" + out + " 2>" + err;
        int status = std::system(command.c_str());
        CliRun run;
        // std::system returns a wait status. WIFEXITED and WEXITSTATUS take the exit code out of
        // it; any other ending is recorded as -1.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = readText(out);
        run.err = readText(err);
        return run;
    }

    // A document with two named layers, four strokes, a line and two pins; `shifted`:
    // its blob laid out differently (ShiftedBlobSource).
    void writeDocument(const std::string& file, bool shifted = false)
    {
        // The engine draws with GL, so a current context is needed before the system is created.
        ASSERT_TRUE(glTestContextMakeCurrent());
        GfxSystem* system = gfxCreateSystem();
        GfxSketch* sketch = gfxCreateSketch(system, nullptr);
        gfxSetViewport(sketch, 0, 0, 300, 200);
        // The second name has embedded double quotes, so the info test can check that the JSON
        // output escapes them.
        for (const char* name : {"Ground", "Ink \"bold\""}) {
            GfxLayerAttributes layer;
            layer.flags = GFX_LAYER_NAME;
            std::strcpy(layer.name, name);
            gfxAddLayer(sketch, &layer);
            // Draws two freehand strokes per layer, four in all. Each stroke gets three samples,
            // one per begin, extend and end call. The second stroke is shifted 40 right: i = 1
            // gives x values 50, 60 and 75.
            for (int i = 0; i < 2; ++i) {
                GfxSample samples[3] = {{10.0f + i * 40, 20, 0.5f}, {20.0f + i * 40, 30, 0.6f}, {35.0f + i * 40, 20, 0.5f}};
                GfxElementInput input;
                input.sampleCount = 1;
                input.samples = &samples[0];
                gfxBeginElement(sketch, &input);
                input.samples = &samples[1];
                gfxExtendElement(sketch, &input);
                input.samples = &samples[2];
                gfxEndElement(sketch, &input);
            }
        }
        // This line is added to the last layer. It has only a begin and an end sample, and no
        // extend call.
        GfxSample line[2] = {{0, 0, 1}, {100, 100, 1}};
        GfxElementInput input;
        input.kind = GFX_ELEMENT_LINE;
        input.sampleCount = 1;
        input.samples = &line[0];
        gfxBeginElement(sketch, &input);
        input.samples = &line[1];
        gfxEndElement(sketch, &input);
        // One check after all the calls relies on the error staying set once any call has failed.
        ASSERT_EQ(gfxGetLastError(system), GFX_OK);

        // These are the layer counter and the two pins that the info and convert tests look for in
        // the output.
        ArtHeader header;
        header.layerCounter = 3;
        for (const char* name : {"Pin 1", "Pin 2"}) {
            ArtPin pin;
            pin.name = name;
            header.pins.push_back(pin);
        }
        ArtSketchSource source(sketch);
        ShiftedBlobSource shiftedSource(sketch);
        // Both sources are built and one is chosen, so the rest of the write is the same for the
        // plain and the shifted document.
        ArtBlobSource* blobSource = shifted ? static_cast<ArtBlobSource*>(&shiftedSource) : &source;
        ASSERT_EQ(writeArtFile(blobSource, &header, nullptr, file, 0), ART_OK);
        gfxDestroySystem(system);
    }

    fs::path folder;
};

// The JSON is checked by substring, so each expected key must appear with exactly one space after
// its colon. A freehand count of 4 is two strokes on each of the two layers.
TEST_F(CliTest, InfoSummarisesContainerPinsLayersAndElements)
{
    writeDocument(path("doc.art"));
    CliRun run = cli("info " + path("doc.art"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* expected : {"\"formatFlag\": 0", "\"kind\": 130", "\"name\": \"Pin 2\"", "\"version\": 2",
                                 "\"name\": \"Ground\"", "\"name\": \"Ink \\\"bold\\\"\"", "\"position\": 1",
                                 "\"freehand\": 4", "\"line\": 1", "\"layerAdded\": 1", "\"loadResult\": 0",
                                 "\"layerCounter\": 3"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    // Layers in order, bottom first.
    EXPECT_LT(run.out.find("Ground"), run.out.find("Ink"));
}

TEST_F(CliTest, ConvertRewritesInTheOtherFormatKeepingPinsAndCanvas)
{
    writeDocument(path("doc.art"));
    // Converts into a separate file first, then back in place, with input and output the same
    // path.
    CliRun convert = cli("convert " + path("doc.art") + " " + path("small.art") + " --format 1");
    ASSERT_EQ(convert.exitCode, 0) << convert.err;
    CliRun info = cli("info " + path("small.art"));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    for (const char* expected : {"\"formatFlag\": 1", "\"version\": 3", "\"name\": \"Pin 1\"", "\"freehand\": 4",
                                 "\"line\": 1", "\"loadResult\": 0"})
        EXPECT_NE(info.out.find(expected), std::string::npos) << expected << "\n" << info.out;
    // And back, in place.
    ASSERT_EQ(cli("convert " + path("small.art") + " " + path("small.art") + " --format 0").exitCode, 0);
    EXPECT_NE(cli("info " + path("small.art")).out.find("\"version\": 2"), std::string::npos);
}

// Exit code 1 marks a file that cannot be read or written; 2 marks wrong use of the command line.
// Each case checks both the code and a phrase on standard error.
TEST_F(CliTest, UnreadableFilesAndWrongUseExitNonZeroWithAMessage)
{
    writeDocument(path("doc.art"));
    writeDocument(path("shifted.art"), true);
    // A text file that is not a container at all, and the first half of a valid one, cut off
    // mid-file.
    std::ofstream(path("text.art")) << "not a drawing";
    std::string document = readText(path("doc.art"));
    std::ofstream(path("cut.art"), std::ios::binary) << document.substr(0, document.size() / 2);
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"info " + path("missing.art"), 1, "cannot open"},
        {"info " + path("text.art"), 1, "not a Vellumin .art document"},
        {"info " + path("cut.art"), 1, "damaged"},
        {"info " + folder.string(), 1, "cannot open"},
        {"convert " + path("missing.art") + " " + path("out.art") + " --format 0", 1, "cannot open"},
        {"convert " + path("doc.art") + " " + path("no/such/folder/out.art") + " --format 0", 1,
         "cannot be written: No such file or directory"},
        // Read only in part: not taken for the document, and not written out as it.
        {"info " + path("shifted.art"), 1, "only part of the canvas could be read"},
        {"convert " + path("shifted.art") + " " + path("out.art") + " --format 0", 1,
         "only part of the canvas could be read"},
        {"convert " + path("doc.art") + " " + path("out.art") + " --format 7", 2, "usage"},
        {"", 2, "usage"},
        {"info", 2, "usage"},
    };
    for (const Case& c : cases) {
        CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    }
    // Covers every convert case above, including the one that read the document only in part and
    // the one with a bad format, none of which may leave an output file behind.
    EXPECT_FALSE(fs::exists(path("out.art")));
}

// The output of a command, standard error included.
std::string commandOutput(const std::string& command)
{
    std::string output;
    // Standard error is merged into the pipe. If popen fails, the loop is skipped and an empty
    // string comes back.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[1024];
    size_t got = 0;
    while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    if (pipe) ::pclose(pipe);
    return output;
}

TEST_F(CliTest, ExportWritesEveryStrokeAsPngJpegOrPsd)
{
    writeDocument(path("doc.art"));
    // The strokes' bounds at 1:1: the line from (0, 0) to (100, 100) and the strokes.
    CliRun png = cli("export " + path("doc.art") + " " + path("doc.png") + " --dpi 300");
    ASSERT_EQ(png.exitCode, 0) << png.err;
    EXPECT_NE(png.err.find("doc.png exported"), std::string::npos) << png.err;
    // pngcheck, identify and convert are outside tools run through the shell and must be installed
    // for this test to pass.
    const std::string check = commandOutput("pngcheck -v " + path("doc.png"));
    EXPECT_NE(check.find("11811x11811 pixels/meter (300 dpi)"), std::string::npos) << check;
    const std::string size = commandOutput("identify -format '%w %h' " + path("doc.png"));
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &width, &height), 2) << size;
    EXPECT_GE(width, 100);
    EXPECT_GE(height, 100);
    EXPECT_LE(width, 110);

    // One size keeps the strokes' shape; a transparent PNG without paper.
    ASSERT_EQ(cli("export " + path("doc.art") + " " + path("wide.png") + " --width 400 --no-paper").exitCode, 0);
    const std::string wide = commandOutput("identify -format '%w %h %A' " + path("wide.png"));
    // Checking "400 " with the trailing space rules out widths such as 4000. The height is left to
    // follow the strokes' proportions.
    EXPECT_EQ(wide.substr(0, 4), "400 ") << wide;
    EXPECT_NE(wide.find("True"), std::string::npos) << "an alpha channel: " << wide;
    // This convert is the image tool, not the command under test. It prints the alpha of pixel (0,
    // 0) scaled to 0 to 255.
    const std::string corner = commandOutput("convert " + path("wide.png") + " -format '%[fx:int(255*p{0,0}.a)]' info:");
    EXPECT_EQ(corner, "0") << "transparent where nothing is drawn";

    // --type jpeg sets the format, so the .out extension is not used to choose it. With both a
    // width and a height given, the size is exactly 200 by 100.
    CliRun jpeg = cli("export " + path("doc.art") + " " + path("doc.out") + " --type jpeg --width 200 --height 100");
    ASSERT_EQ(jpeg.exitCode, 0) << jpeg.err;
    EXPECT_EQ(commandOutput("identify -format '%m %w %h' " + path("doc.out")), "JPEG 200 100");
}

// Each pin's file name is the output name's stem, the pin number in three digits, and the pin's
// name with its space turned into an underscore. For example, "Pin 1" becomes sky_001Pin_1.psd.
// identify is expected to list four 64 by 64 images in each file.
TEST_F(CliTest, ExportPinsWritesOneFileEach)
{
    writeDocument(path("doc.art"));
    CliRun run = cli("export " + path("doc.art") + " " + path("sky.psd") + " --pins 1-2 --width 64");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"sky_001Pin_1.psd", "sky_002Pin_2.psd"}) {
        ASSERT_TRUE(fs::exists(path(name))) << name << "\n" << run.err;
        EXPECT_EQ(commandOutput("identify -format '%w %h|' " + path(name)), "64 64|64 64|64 64|64 64|") << name;
    }
    // With pins chosen, the named output itself is never written, only the per-pin files.
    EXPECT_FALSE(fs::exists(path("sky.psd")));
}

TEST_F(CliTest, ExportFailuresExitNonZeroAndLeaveNoFile)
{
    writeDocument(path("doc.art"));
    // A file already in place, which an export failing on a missing document must not touch.
    std::ofstream(path("kept.png")) << "old";
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // A width of 0 is a usage error with exit code 2. A width over the limit is exit code 1, and
    // the limit drops from 20000 to 4000 pixels when pins are exported.
    const Case cases[] = {
        {"export " + path("doc.art") + " " + path("p.png") + " --pins 2-4", 1, "no pin 4"},
        {"export " + path("doc.art") + " " + path("p.jpg") + " --no-paper", 2, "--no-paper needs PNG"},
        {"export " + path("doc.art") + " " + path("p.tiff"), 2, "cannot tell the file type"},
        {"export " + path("doc.art") + " " + path("p.png") + " --width 0", 2, "--width needs a whole number"},
        {"export " + path("doc.art") + " " + path("p.png") + " --width 20001", 1, "at most 20000 pixels"},
        {"export " + path("doc.art") + " " + path("p.png") + " --pins 1-1 --width 4001", 1, "at most 4000 pixels"},
        {"export " + path("doc.art") + " " + path("p.png") + " --pins x", 2, "--pins needs a range"},
        {"export " + path("doc.art") + " " + path("no/such/folder/p.png"), 1, "cannot be written: No such file"},
        {"export " + path("missing.art") + " " + path("kept.png"), 1, "cannot open"},
        {"export " + path("doc.art"), 2, "usage"},
    };
    for (const Case& c : cases) {
        CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    }
    // No case, including those that fail after parsing, leaves p.png behind, and kept.png still
    // holds its old text.
    EXPECT_FALSE(fs::exists(path("p.png")));
    EXPECT_EQ(readText(path("kept.png")), "old");
}

}  // namespace
