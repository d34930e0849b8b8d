// Image import: the dialog and the kind by extension, the PNG size rule on the file
// size, the probes, the 95 % fit, placing on a new layer with the image-placement
// tool, undo and redo of the whole import, and damaged files that change nothing.
#include "CanvasProbe.h"
#include "ImageFiles.h"
#include "Canvas/ImageImport.h"
#include "Canvas/LayerOperations.h"
#include "Canvas/Selection.h"
#include "ToolTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t HISTORY_LAYER_ADDED = 8;  // the history kind of a new layer

// The kind comes only from the text after the last dot of the final path component, whatever its
// case. .jpg and .jpeg give JPEG and .png gives PNG. Anything else gives none: a trailing dot, a
// double extension that ends in something else, or a dot that sits only in a folder name.
TEST(ImageImportRules, TheKindComesFromTheLowerCasedExtensionOfTheFileName)
{
    struct Case {
        const char* path;
        int32_t kind;
    };
    const Case cases[] = {
        {"/home/u/picture.JPG", IMAGE_KIND_JPEG},
        {"/home/u/picture.jpeg", IMAGE_KIND_JPEG},
        {"/home/u/photo.Jpg", IMAGE_KIND_JPEG},
        {"/home/u/plan.png", IMAGE_KIND_PNG},
        {"/home/u/plan.PnG", IMAGE_KIND_PNG},
        {"/home/u/anim.gif", IMAGE_KIND_NONE},
        {"/home/u/noextension", IMAGE_KIND_NONE},
        {"/home/u/folder.png/file", IMAGE_KIND_NONE},  // a dot in a folder name
        {"/home/u/archive.png.gz", IMAGE_KIND_NONE},
        {"/home/u/odd.", IMAGE_KIND_NONE},
    };
    // Each failure is reported with its path, so the failing case can be told apart.
    for (const Case& test : cases) EXPECT_EQ(imageKindOfPath(test.path), test.kind) << test.path;
}

// The room is 95 % of each window side, which is 760 x 570 for 800 x 600. The scale is the smaller
// of room over size in each direction, and never above 1. For 2000 x 1000 the width ratio 0.38 is
// below the height ratio 0.57, giving 760 x 380. For 300 x 1140 the height ratio 0.5 gives 150 x
// 570.
TEST(ImageImportRules, AnImageLargerThan95PercentOfTheWindowIsScaledDownKeepingItsAspect)
{
    struct Case {
        float width, height, fittedWidth, fittedHeight;
    };
    // Window 800 x 600: room for 760 x 570.
    const Case cases[] = {
        {64, 48, 64, 48},       // smaller in both directions: its own size
        {760, 570, 760, 570},   // exactly the room: its own size
        {2000, 1000, 760, 380}, // wider: the width decides
        {300, 1140, 150, 570},  // taller: the height decides
        {761, 10, 760, 10 * 760.0f / 761},
    };
    for (const Case& test : cases) {
        // The outputs start at zero, so a call that writes nothing fails the checks.
        float w = 0, h = 0;
        fitImageSize(test.width, test.height, 800, 600, &w, &h);
        EXPECT_FLOAT_EQ(w, test.fittedWidth) << test.width << " x " << test.height;
        EXPECT_FLOAT_EQ(h, test.fittedHeight) << test.width << " x " << test.height;
    }
}

// The limit is inclusive. An empty file passes this test, so only decoding can reject it later.
TEST(ImageImportRules, APngOfExactly140000000BytesPassesTheSizeTestOneMoreDoesNot)
{
    EXPECT_TRUE(pngFileSizeAccepted(140000000));
    EXPECT_FALSE(pngFileSizeAccepted(140000001));
    EXPECT_TRUE(pngFileSizeAccepted(0));
}

// Renders the canvas so that pixels can be read back. Its helpers write image files under the test
// root and inspect the layers, the undo kind and the placement state.
class ImageImport : public RenderedToolTest {
protected:
    DocumentController& begin() { return startRendering(); }
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = root_ + "/" + name;
        image_files::write(path, bytes);
        return path;
    }
    // A file of `size` bytes that holds only `head` (the rest is a hole on disk).
    std::string sparseFile(const std::string& name, const std::vector<uint8_t>& head, off_t size)
    {
        const std::string path = file(name, head);
        // truncate extends the file to the full length without writing the rest. The size test
        // sees the whole length while only the head holds data.
        EXPECT_EQ(::truncate(path.c_str(), size), 0);
        return path;
    }
    std::array<uint8_t, 4> pixelAt(int x, int y) { return renderedPixel(x, y); }
    bool blueAt(int x, int y)
    {
        const auto p = pixelAt(x, y);
        // Blue is judged by threshold: channel 2 above 150 and channel 0 below 100.
        return p[2] > 150 && p[0] < 100;
    }
    int32_t layers() { return c().layers().count(); }
    int32_t undoKind() { return attributes(GFX_SKETCH_UNDO_KIND).undoKind; }
    // Returns null when the layer has no element or its last element is not an image. Otherwise it
    // copies the payload into image_, so the pointer stays valid until the next call.
    const GfxImageRecord* lastImage()
    {
        const int32_t index = lastElement();
        if (index < 0 || gfxRecordAt(layer(), index)->type != GFX_RECORD_IMAGE) return nullptr;
        image_ = lastPayload<GfxImageRecord>();
        return &image_;
    }
    // The image's own layer and the placement tool, or a reason why not.
    void expectPlaced(float width, float height)
    {
        EXPECT_TRUE(window_.messages.empty()) << (window_.messages.empty() ? "" : window_.messages[0].text);
        EXPECT_EQ(layers(), 2);
        EXPECT_EQ(probe::layerNames(c()), (std::vector<std::string>{"Layer 1", "Layer 2"}));
        // Index 1 is the new second layer, which the import makes current.
        EXPECT_EQ(probe::sketch(c(), GFX_SKETCH_CURRENT_LAYER).currentLayer, 1);
        EXPECT_EQ(c().tools().tool(), TOOL_IMAGE_PLACEMENT);
        EXPECT_FALSE(c().isClean());
        const TransformInProgress& t = c().tools().state().transform;
        EXPECT_TRUE(t.active);
        EXPECT_FALSE(t.selection);
        EXPECT_EQ(t.elementKind, GFX_ELEMENT_IMAGE);
        // The centre is the middle of the 800 x 600 window, the same window the fitting rule uses.
        EXPECT_EQ(t.centreX, 400);
        EXPECT_EQ(t.centreY, 300);
        EXPECT_FLOAT_EQ(t.width, width);
        EXPECT_FLOAT_EQ(t.height, height);
        EXPECT_EQ(t.angle, 0);
        // The element stays open while the image is being placed and closes when placement ends.
        EXPECT_TRUE(elementOpen());
    }

    // Holds the copy that lastImage points to.
    GfxImageRecord image_{};
};

// The first dialog is cancelled with an empty path and the second picks a .gif. Both leave one
// layer, a clean canvas and no message. Called on its own, chooseFile hands back the path and the
// kind taken from its extension.
TEST_F(ImageImport, TheOpenDialogAsksForAnImageAndOnlyJpegAndPngStartAnImport)
{
    begin();
    window_.fileAnswers = {"", root_ + "/anim.gif"};
    c().images().importFromDialog();
    c().images().importFromDialog();
    ASSERT_EQ(window_.fileDialogs.size(), 2u);
    EXPECT_FALSE(window_.fileDialogs[0].save);
    EXPECT_EQ(window_.fileDialogs[0].request.title, "Open Image");
    EXPECT_EQ(window_.fileDialogs[0].request.filter,
              "All Formats (*.jpg *.jpeg *.png);;JPEG Files (*.jpg *.jpeg);;PNG Files (*.png)");
    EXPECT_TRUE(window_.messages.empty()) << "neither a cancel nor a .gif says anything";
    EXPECT_EQ(layers(), 1);
    EXPECT_TRUE(c().isClean());

    std::string path;
    int32_t kind = IMAGE_KIND_NONE;
    window_.fileAnswers = {root_ + "/picture.JPG"};
    ASSERT_TRUE(c().images().chooseFile(&path, &kind));
    EXPECT_EQ(path, root_ + "/picture.JPG");
    EXPECT_EQ(kind, IMAGE_KIND_JPEG);
}

TEST_F(ImageImport, AJpegLandsCentredAtItsOwnSizeOnANewLayerWithThePlacementTool)
{
    begin();
    // The line tool chosen first must come back after placement, and previousTool records it.
    c().tools().setTool(TOOL_LINE, false);
    window_.fileAnswers = {file("photo.jpg", image_files::jpeg(64, 48))};
    command("menuImportImage");
    expectPlaced(64, 48);
    EXPECT_EQ(c().tools().state().previousTool, TOOL_LINE);
    EXPECT_EQ(undoKind(), GFX_RECORD_IMAGE);
    // At the centre the image reads red above 150 and green below 100. Forty pixels to the right
    // lies past its half-width of 32, and there green reads over 200.
    const auto inside = pixelAt(400, 300);
    EXPECT_GT(inside[0], 150);
    EXPECT_LT(inside[1], 100);
    EXPECT_GT(pixelAt(440, 300)[1], 200) << "nothing beyond its 64 pixels";

    // A press on the image drags it; a press outside places it and gives the line back.
    window_.seconds += 1;
    // A press inside the image starts a shape transform. The drag moves its centre 50 right and 20
    // down to 450, 320, and the stored record keeps that once a click outside places it.
    down(400, 300);
    EXPECT_EQ(c().tools().interaction(), INTERACTION_SHAPE_TRANSFORM);
    move(450, 320);
    up(450, 320);
    EXPECT_EQ(c().tools().state().transform.centreX, 450);
    click(50, 50);
    EXPECT_FALSE(c().tools().state().transform.active);
    EXPECT_FALSE(elementOpen());
    EXPECT_EQ(c().tools().tool(), TOOL_LINE);
    ASSERT_NE(lastImage(), nullptr);
    EXPECT_EQ(lastImage()->encoding, GFX_IMAGE_JPEG);
    EXPECT_EQ(lastImage()->centreX, 450);
    EXPECT_EQ(lastImage()->centreY, 320);
    // The texture keeps the file's own 64-pixel width.
    EXPECT_EQ(lastImage()->textureWidth, 64);
}

TEST_F(ImageImport, APngIsAcceptedRecordedAsAStoredPngAndFittedInto95PercentOfTheWindow)
{
    begin();
    // 2000 x 1000 fits to 760 x 380 around 400, 300, so it spans x 20 to 780 and y 110 to 490.
    // That is why 25 is inside, 15 is outside and y 500 is below it.
    c().images().import(file("wide.png", image_files::png(2000, 1000)), IMAGE_KIND_PNG);
    expectPlaced(760, 380);
    EXPECT_TRUE(blueAt(400, 300));
    EXPECT_TRUE(blueAt(25, 300));
    EXPECT_FALSE(blueAt(15, 300));
    EXPECT_FALSE(blueAt(400, 500));
    // finishInteraction places the image without a click, so its record can be read.
    c().tools().finishInteraction();
    ASSERT_NE(lastImage(), nullptr);
    // A PNG is kept as stored PNG data, and its width is recorded at the fitted 760, not the
    // file's 2000.
    EXPECT_EQ(lastImage()->encoding, GFX_IMAGE_PNG_STORED);
    EXPECT_FLOAT_EQ(lastImage()->width, 760);
}

TEST_F(ImageImport, TwentyLayersRefuseTheImportBeforeTheFileIsRead)
{
    begin();
    while (layers() < MAX_LAYERS) ASSERT_TRUE(c().layers().newLayer());
    c().markClean();
    c().images().import(file("photo.jpg", image_files::jpeg(16, 16)), IMAGE_KIND_JPEG);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, LAYER_LIMIT_MESSAGE);
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    EXPECT_EQ(layers(), MAX_LAYERS);
    EXPECT_TRUE(c().isClean());
    // The refusal comes before placement, so the placement tool never starts.
    EXPECT_NE(c().tools().tool(), TOOL_IMAGE_PLACEMENT);
}

TEST_F(ImageImport, UndoTakesTheImageAndItsLayerInOneStepAndRedoBringsBothBack)
{
    begin();
    c().images().import(file("small.png", image_files::png(40, 30)), IMAGE_KIND_PNG);
    // A click away from the image places it.
    click(700, 500);  // placed
    ASSERT_EQ(layers(), 2);
    ASSERT_TRUE(blueAt(400, 300));

    c().history().undo();
    EXPECT_EQ(layers(), 1);
    EXPECT_FALSE(blueAt(400, 300));
    EXPECT_EQ(undoKind(), HISTORY_LAYER_ADDED) << "only the first layer's creation is left";
    c().history().redo();
    EXPECT_EQ(layers(), 2);
    EXPECT_TRUE(blueAt(400, 300));
    EXPECT_EQ(undoKind(), GFX_RECORD_IMAGE);

    // Undo while the image is still being placed: the same single step.
    c().images().import(file("second.png", image_files::png(20, 20)), IMAGE_KIND_PNG);
    ASSERT_EQ(layers(), 3);
    c().history().undo();
    EXPECT_EQ(layers(), 2);
    EXPECT_FALSE(elementOpen());
    EXPECT_NE(c().tools().tool(), TOOL_IMAGE_PLACEMENT);
}

TEST_F(ImageImport, DamagedOrForeignFilesSayUnsupportedAndLeaveTheCanvasAsItWas)
{
    // Each bad file is built from a good encoding: cuts at several points, a flipped byte in the
    // last data chunk, patterned filler bytes, a bare signature, a file of the other format, and
    // an enlarged width that breaks the header check.
    const std::vector<uint8_t> jpeg = image_files::jpeg(64, 64);
    const std::vector<uint8_t> png = image_files::png(64, 64, 10, 200, 10);
    // scanDataOffset is where the JPEG's picture data begins. Cutting eight bytes past it keeps
    // the header whole.
    const size_t scan = image_files::scanDataOffset(jpeg);
    ASSERT_LT(scan + 10, jpeg.size());
    std::vector<uint8_t> badCrc = png;
    badCrc[badCrc.size() - 20] ^= 0x55;  // inside the last data chunk
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    std::vector<uint8_t> jpegSignatureOnly = {0xFF, 0xD8, 0xFF};
    std::vector<uint8_t> hugeByAccident = png;
    hugeByAccident[16] = 0x7F;  // the width's top byte: the IHDR's CRC no longer matches

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t kind;
    };
    const std::vector<Case> cases = {
        {"cut-in-header.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 100), IMAGE_KIND_JPEG},
        // The header is whole, the picture is not: only decoding finds out.
        {"cut-in-scan.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(scan) + 8),
         IMAGE_KIND_JPEG},
        {"signature-only.jpg", jpegSignatureOnly, IMAGE_KIND_JPEG},
        {"garbage.jpg", garbage, IMAGE_KIND_JPEG},
        {"png-named.jpg", png, IMAGE_KIND_JPEG},
        {"empty.png", {}, IMAGE_KIND_PNG},
        {"cut.png", std::vector<uint8_t>(png.begin(), png.end() - 30), IMAGE_KIND_PNG},
        {"header-only.png", std::vector<uint8_t>(png.begin(), png.begin() + 33), IMAGE_KIND_PNG},
        {"bad-crc.png", badCrc, IMAGE_KIND_PNG},
        {"damaged-size.png", hugeByAccident, IMAGE_KIND_PNG},
        {"jpeg-named.png", jpeg, IMAGE_KIND_PNG},
        {"garbage.png", garbage, IMAGE_KIND_PNG},
    };
    // A stroke, the line tool and a clean mark set a known state. Every failed import must leave
    // it untouched, down to the layer name counter.
    begin();
    probe::drawStroke(c(), 100, 100);
    c().tools().setTool(TOOL_LINE, false);
    c().markClean();
    const int32_t undoBefore = undoKind();
    // Clears the messages at the end, so each case is checked for exactly one message of its own.
    auto expectUnchanged = [&](const std::string& what) {
        ASSERT_EQ(window_.messages.size(), 1u) << what;
        EXPECT_EQ(window_.messages[0].text, IMAGE_UNSUPPORTED_MESSAGE) << what;
        EXPECT_EQ(window_.messages[0].caption, "Warning") << what;
        EXPECT_EQ(layers(), 1) << what;
        EXPECT_EQ(undoKind(), undoBefore) << what;
        EXPECT_TRUE(c().isClean()) << what;
        EXPECT_EQ(c().tools().tool(), TOOL_LINE) << what;
        EXPECT_FALSE(elementOpen()) << what;
        EXPECT_EQ(c().layers().nameCounter(), 2) << what << ": the next layer is still Layer 2";
        window_.messages.clear();
    };
    for (const Case& test : cases) {
        c().images().import(file(test.name, test.bytes), test.kind);
        expectUnchanged(test.name);
    }
    // A folder named like a PNG, a path with no file and a named pipe must each fail in the same
    // way as bad content.
    ASSERT_EQ(::mkdir((root_ + "/folder.png").c_str(), 0700), 0);
    c().images().import(root_ + "/folder.png", IMAGE_KIND_PNG);
    expectUnchanged("a folder");
    c().images().import(root_ + "/missing.jpg", IMAGE_KIND_JPEG);
    expectUnchanged("a missing file");
    ASSERT_EQ(::mkfifo((root_ + "/pipe.jpg").c_str(), 0600), 0);
    c().images().import(root_ + "/pipe.jpg", IMAGE_KIND_JPEG);  // would block a reader
    expectUnchanged("a pipe");

    // The import works as ever afterwards.
    c().images().import(file("good.png", png), IMAGE_KIND_PNG);
    // The failures left the name counter alone, so the good import's layer is named Layer 2.
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_EQ(probe::layerNames(c()), (std::vector<std::string>{"Layer 1", "Layer 2"}));
}

TEST_F(ImageImport, TheSizeRuleReadsOnlyTheFileSizeAndTheHeader)
{
    // A PNG head claiming 20000 x 20000 pixels, more than the engine takes.
    const std::vector<uint8_t> head = image_files::pngHead(20000, 20000);
    begin();
    c().markClean();
    // Both sparse files carry the same 20000 x 20000 head. The one at exactly the limit passes the
    // size test and is then refused for its pixels with the memory message. The one byte over is
    // refused as too large without reaching the pixel check.
    c().images().import(sparseFile("exact.png", head, 140000000), IMAGE_KIND_PNG);
    c().images().import(sparseFile("over.png", head, 140000001), IMAGE_KIND_PNG);
    // A JPEG whose frame claims 20000 x 20000.
    c().images().import(file("huge.jpg", image_files::withJpegSize(image_files::jpeg(16, 16), 20000, 20000)),
                IMAGE_KIND_JPEG);
    std::vector<std::string> texts;
    for (const auto& message : window_.messages) texts.push_back(message.text);
    // The messages arrive in call order, one per refused import, and no layer is added.
    EXPECT_EQ(texts, (std::vector<std::string>{IMAGE_CPU_MEMORY_MESSAGE,  // past the size test, refused by its pixels
                                               IMAGE_FILE_TOO_LARGE_MESSAGE, IMAGE_CPU_MEMORY_MESSAGE}));
    EXPECT_EQ(layers(), 1);
    EXPECT_TRUE(c().isClean());
}

TEST_F(ImageImport, TheProbesGiveTheSizeOfGoodFilesAndNothingForBadOnes)
{
    begin();
    // The outputs start at -1, so the checks show both the sizes a good probe writes and the zeros
    // a failed probe leaves.
    int32_t width = -1, height = -1;
    EXPECT_TRUE(probeJpegSize(file("a.jpg", image_files::jpeg(33, 17)), &width, &height));
    EXPECT_EQ(width, 33);
    EXPECT_EQ(height, 17);
    EXPECT_TRUE(probePngSize(file("a.png", image_files::png(21, 9)), &width, &height));
    EXPECT_EQ(width, 21);
    EXPECT_EQ(height, 9);
    const std::vector<uint8_t> png = image_files::png(21, 9);
    // A PNG missing its last 13 bytes is rejected, and both outputs are set to 0.
    EXPECT_FALSE(probePngSize(file("cut.png", std::vector<uint8_t>(png.begin(), png.end() - 13)), &width, &height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_FALSE(probeJpegSize(root_ + "/nothing.jpg", &width, &height));
    // A path with no file fails the same way and leaves width at 0.
    EXPECT_EQ(width, 0);
}

}  // namespace
