#include "ControllerFixture.h"
#include "App/ErrorMessages.h"
#include "App/Fatal.h"
#include "Canvas/Pins.h"
#include "Canvas/LayerOperations.h"
#include "Document/ArtFile.h"
#include "Paths.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <cerrno>
#include <sys/stat.h>
#include <utime.h>

namespace {

class DocumentFiles : public ControllerTest {
protected:
    DocumentController& controller() { return controller_ ? *controller_ : create(); }

    // Draws one freehand stroke on the current layer.
    void drawStroke(float y)
    {
        GfxSample samples[3] = {{10, y, 1}, {60, y + 5, 1}, {120, y - 5, 1}};
        GfxElementInput input;
        input.kind = GFX_ELEMENT_FREEHAND;
        input.sampleCount = 1;
        input.samples = samples;
        gfxBeginElement(controller().canvas(), &input);
        input.samples = samples + 1;
        input.sampleCount = 1;
        gfxExtendElement(controller().canvas(), &input);
        input.samples = samples + 2;
        gfxEndElement(controller().canvas(), &input);
        ASSERT_EQ(gfxGetLastError(controller().engine()), GFX_OK);
        controller().markChanged();
    }
    int32_t strokeCount()
    {
        GfxSketchAttributes a;
        a.flags = GFX_SKETCH_STATS | GFX_SKETCH_LAYER_COUNT;
        gfxGetSketchAttributes(controller().canvas(), &a);
        return a.stats.strokeCount;
    }
    int32_t layerCount()
    {
        GfxSketchAttributes a;
        a.flags = GFX_SKETCH_LAYER_COUNT;
        gfxGetSketchAttributes(controller().canvas(), &a);
        return a.layerCount;
    }
    std::string path(const char* name) const { return root_ + "/" + name; }
};

TEST_F(DocumentFiles, SaveThenOpenGivesTheSameCanvasAndPins)
{
    create();
    drawStroke(100);
    drawStroke(200);
    controller().pins().createPin();
    std::string file = path("two strokes.art");
    ASSERT_TRUE(controller().files().saveDocument(file));
    EXPECT_TRUE(controller().isClean());
    EXPECT_EQ(controller().files().fileName(), file);

    controller().files().newDocument();
    EXPECT_EQ(strokeCount(), 0);
    EXPECT_TRUE(controller().pins().list().pins.empty());

    window_.messages.clear();
    ASSERT_TRUE(controller().files().openDocument(file));
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_EQ(strokeCount(), 2);
    EXPECT_EQ(layerCount(), 1);
    EXPECT_EQ(controller().pins().list().pins.size(), 1u);
    EXPECT_TRUE(controller().isClean());
    EXPECT_TRUE(controller().files().hasFileName());
    EXPECT_EQ(window_.windowTitle, "Vellumin-Free - two strokes.art");
    EXPECT_EQ(controller().files().recentFiles()[0], file);
}

TEST_F(DocumentFiles, UnreadableFileWarnsAndLeavesTheCanvasAsItWas)
{
    create();
    drawStroke(100);
    std::string bogus = path("bogus.art");
    FILE* f = std::fopen(bogus.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("definitely not a canvas", f);
    std::fclose(f);
    EXPECT_FALSE(controller().files().openDocument(bogus));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "Sorry, Vellumin was unable to load the .art file");
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    ASSERT_NE(controller().canvas(), nullptr);
    EXPECT_EQ(strokeCount(), 1);
    EXPECT_EQ(layerCount(), 1);
    EXPECT_FALSE(controller().isClean());
    EXPECT_FALSE(controller().files().hasFileName());
    EXPECT_EQ(controller().files().recentFileCount(), 0);
}

// ---- documents that cannot be read, or only in part -----------------------------------
std::vector<uint8_t> fileBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void putBytes(const std::string& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// What the window does while a box is open: it is drawn, and the draw checks the engine.
void drawWhileBoxesAreOpen(ScriptedWindowLayer& window, DocumentController& controller)
{
    window.whileMessageShown = [&controller] {
        gfxRenderSketch(controller.canvas());
        controller.checkEngine();
    };
}

// A saved document whose compressed blob is damaged (every 97th byte from offset 200
// XORed with 0x5A): it cannot be decompressed. Opening it with unsaved work on the
// canvas warns once, and the work is still there to be saved.
TEST_F(DocumentFiles, AnUnloadableFileLeavesTheCanvasAndItsUnsavedWork)
{
    create();
    for (int i = 0; i < 30; ++i) drawStroke(10.0f + 6.0f * static_cast<float>(i));
    const std::string damaged = std::string(VELLUMIN_FIXTURES) + "/bad/damaged-blob.art";

    const std::string mine = path("mine.art");
    ASSERT_TRUE(controller().files().saveDocument(mine));
    drawStroke(250);  // unsaved
    window_.messages.clear();
    drawWhileBoxesAreOpen(window_, controller());
    EXPECT_NO_THROW(EXPECT_FALSE(controller().files().openDocument(damaged)));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "Sorry, Vellumin was unable to load the .art file");
    EXPECT_EQ(gfxGetLastError(controller().engine()), GFX_OK) << "no error left behind for a later check";
    EXPECT_EQ(strokeCount(), 31);
    EXPECT_FALSE(controller().isClean());
    EXPECT_EQ(controller().files().fileName(), mine);

    // The work can still be saved, and a save over the damaged file's path is a choice.
    window_.whileMessageShown = nullptr;
    ASSERT_TRUE(controller().files().saveDocument(path("rescued.art")));
    ASSERT_TRUE(controller().files().openDocument(path("rescued.art")));
    EXPECT_EQ(strokeCount(), 31);
}

// The fatal path while its boxes are open: the window is still drawn and checks the
// engine; no second set of boxes, one rescue dialog, and the rescue file is written.
TEST_F(DocumentFiles, FatalBoxesDoNotStackAndTheRescueSaveWrites)
{
    create();
    drawStroke(100);
    drawWhileBoxesAreOpen(window_, controller());
    // An engine error that a check made during the boxes would see again.
    gfxSetLayerAttributes(controller().canvas(), 99, nullptr);
    ASSERT_NE(gfxGetLastError(controller().engine()), GFX_OK);
    const std::string rescue = path("rescue.art");
    window_.messages.clear();
    window_.messageAnswers = {MessageAnswer::Yes};
    window_.fileAnswers = {rescue};
    EXPECT_THROW(controller().checkEngine(), ScriptedExit);
    EXPECT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.fileDialogs.size(), 1u);
    EXPECT_TRUE(paths::isRegularFile(rescue)) << "the rescue save wrote nothing";
}

// A document whose canvas attributes are laid out 4 bytes shorter than this program's:
// the blob decompresses, but nothing of it reads as a canvas. It is not taken for an
// empty document: the user is warned, and Save cannot write the empty canvas over it.
TEST_F(DocumentFiles, APartlyReadDocumentWarnsAndIsNotSavedOverItsFile)
{
    create();
    controller().layers().newLayer();
    controller().layers().newLayer();
    for (int i = 0; i < 60; ++i) drawStroke(5.0f + 3.0f * static_cast<float>(i));
    const std::string shifted = path("other layout.art");
    ASSERT_TRUE(controller().files().saveDocument(shifted));
    ArtBlobBytes stored;
    ASSERT_EQ(readArtFile(shifted, stored).status, ArtReadStatus::Ok);
    std::vector<uint8_t> bytes = fileBytes(shifted);
    bytes.resize(bytes.size() - stored.bytes.size());  // the magic and the header stay

    int32_t rawBytes = 0;
    uint8_t* raw = gfxSerializeSketchRaw(controller().canvas(), 0, &rawBytes);
    ASSERT_NE(raw, nullptr);
    std::vector<uint8_t> blob(raw, raw + rawBytes);
    std::free(raw);
    blob.erase(blob.begin() + 8, blob.begin() + 12);  // four bytes out of the attribute block
    int32_t compressedBytes = 0;
    uint8_t* compressed =
        gfxCompressRawBlob(controller().engine(), blob.data(), static_cast<int32_t>(blob.size()), &compressedBytes);
    ASSERT_NE(compressed, nullptr);
    bytes.insert(bytes.end(), compressed, compressed + compressedBytes);
    std::free(compressed);
    putBytes(shifted, bytes);
    const std::vector<uint8_t> original = bytes;

    controller().files().newDocument();
    window_.messages.clear();
    ASSERT_TRUE(controller().files().openDocument(shifted));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text,
              "Part of this document could not be read: the canvas shows only what could.\n"
              "To keep the file as it is, save the canvas under a new name (File > Save As).");
    EXPECT_FALSE(controller().files().hasFileName());
    EXPECT_EQ(window_.windowTitle, "Vellumin-Free - other layout.art (partly read)");

    // Save asks for a name; cancelling it writes nothing.
    window_.fileDialogs.clear();
    controller().files().saveCommand();
    controller().files().finishPendingSave();
    ASSERT_EQ(window_.fileDialogs.size(), 1u);
    EXPECT_EQ(window_.fileDialogs[0].request.title, "Save Canvas As");
    EXPECT_EQ(window_.fileDialogs[0].request.initialPath, root_ + "/Untitled.art") << "beside it, not its name";
    EXPECT_EQ(fileBytes(shifted), original);
}

// Every document kept in tests/fixtures/bad/ goes through the Open flow as a user's
// would: a warning when it cannot be loaded, and the program carries on.
TEST_F(DocumentFiles, EveryKeptBadDocumentOpensOrWarnsAndTheProgramGoesOn)
{
    create();
    drawWhileBoxesAreOpen(window_, controller());
    const std::string fixtures = std::string(VELLUMIN_FIXTURES) + "/bad/";
    std::ifstream manifest(fixtures + "documents.txt");
    ASSERT_TRUE(manifest.good());
    int opened = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream fields(line);
        std::string name, reader;
        int32_t expected = -2;
        if (line.empty() || line[0] == '#' || !(fields >> name >> reader >> expected) || reader != "art") continue;
        SCOPED_TRACE(name);
        window_.messages.clear();
        window_.messageAnswers = {MessageAnswer::No};
        window_.fileAnswers = {fixtures + name};
        EXPECT_NO_THROW(controller().files().openDocumentCommand());
        if (expected == GFX_OK) {
            EXPECT_EQ(controller().files().fileName(), fixtures + name);
        } else {
            ASSERT_EQ(window_.messages.size(), 1u);
            EXPECT_EQ(window_.messages[0].text, "Sorry, Vellumin was unable to load the .art file");
        }
        EXPECT_EQ(gfxGetLastError(controller().engine()), GFX_OK);
        EXPECT_GE(layerCount(), 1);
        ++opened;
    }
    EXPECT_GE(opened, 1);
}

TEST_F(DocumentFiles, RecentFilesKeepOneEntryPerPathAndAtMostFive)
{
    create();
    const char* names[] = {"a.art", "b.art", "c.art", "d.art", "e.art"};
    for (const char* name : names) controller().files().addRecentFile(path(name));
    EXPECT_EQ(controller().files().recentFileCount(), 5);
    controller().files().addRecentFile(path("c.art"));  // again: moves to the front
    EXPECT_EQ(controller().files().recentFileCount(), 5);
    const char* afterRepeat[] = {"c.art", "e.art", "d.art", "b.art", "a.art"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(controller().files().recentFiles()[i], path(afterRepeat[i]));
    controller().files().addRecentFile(path("f.art"));  // a sixth: the oldest falls off
    const char* afterSixth[] = {"f.art", "c.art", "e.art", "d.art", "b.art"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(controller().files().recentFiles()[i], path(afterSixth[i]));
}

TEST_F(DocumentFiles, SaveOnAnUntitledCanvasAsksForAPathAndCancelChangesNothing)
{
    create();
    drawStroke(100);
    window_.fileAnswers = {""};
    controller().files().saveCommand();
    ASSERT_EQ(window_.fileDialogs.size(), 1u);
    EXPECT_EQ(window_.fileDialogs[0].request.title, "Save Canvas As");
    EXPECT_EQ(window_.fileDialogs[0].request.filter, "Vellumin Art Files (*.art)");
    EXPECT_EQ(window_.fileDialogs[0].request.defaultExtension, "art");
    EXPECT_FALSE(controller().isClean());
    EXPECT_FALSE(controller().files().hasFileName());
}

TEST_F(DocumentFiles, NewOpenAndExitOnACleanCanvasAskNothing)
{
    create();
    controller().files().newDocument();
    window_.fileAnswers = {""};
    controller().files().openDocumentCommand();
    EXPECT_TRUE(window_.messages.empty());
    ASSERT_EQ(window_.fileDialogs.size(), 1u);
    EXPECT_EQ(window_.fileDialogs[0].request.title, "Open Canvas");
    EXPECT_FALSE(window_.fileDialogs[0].save);
}

TEST_F(DocumentFiles, AFileChangedSinceTheLastSaveAsksBeforeOverwriting)
{
    create();
    drawStroke(100);
    std::string file = path("shared.art");
    ASSERT_TRUE(controller().files().saveDocument(file));
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    // Someone else writes the file a minute later.
    utimbuf later{before.st_atime, before.st_mtime + 60};
    ASSERT_EQ(utime(file.c_str(), &later), 0);
    drawStroke(200);
    window_.messageAnswers = {MessageAnswer::No};
    EXPECT_FALSE(controller().files().saveDocument(file));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "This file has changed since last save. Do you want to override it?");
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, later.modtime);
    EXPECT_FALSE(controller().isClean());

    window_.messageAnswers = {MessageAnswer::Yes};
    EXPECT_TRUE(controller().files().saveDocument(file));
    EXPECT_TRUE(controller().isClean());
}

TEST_F(DocumentFiles, AFailedSaveWarnsKeepsTheWorkAndStopsNew)
{
    create();
    drawStroke(100);
    std::string unwritable = root_ + "/no such folder/canvas.art";
    EXPECT_FALSE(controller().files().saveDocument(unwritable));
    ASSERT_EQ(window_.messages.size(), 1u);
    // The user learns which file and why, not only that it failed.
    EXPECT_EQ(window_.messages[0].text,
              "Vellumin is unable to open the file!\n\"" + unwritable + "\": No such file or directory\n");
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    EXPECT_FALSE(controller().isClean());

    // "Save changes?" → Yes → a path that cannot be written: New must not go on.
    window_.messages.clear();
    window_.messageAnswers = {MessageAnswer::Yes};
    window_.fileAnswers = {unwritable};
    controller().files().newDocument();
    EXPECT_EQ(strokeCount(), 1);
    EXPECT_FALSE(controller().isClean());
}

// Menu saves run in the background: the canvas is written down at once, the file is
// compressed and written by the save worker, the outcome arrives on the main thread.
TEST_F(DocumentFiles, ABackgroundSaveWritesWhatTheCanvasHeldWhileDrawingGoesOn)
{
    create();
    drawStroke(100);
    const std::string file = path("background.art");
    window_.fileAnswers = {file};
    controller().files().saveCommand();
    EXPECT_EQ(window_.windowTitle, "Vellumin-Free - background.art");
    drawStroke(200);  // while the file is written: not part of it
    controller().files().finishPendingSave();
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_TRUE(controller().files().hasFileName());
    EXPECT_EQ(controller().files().recentFiles()[0], file);
    EXPECT_FALSE(controller().isClean());  // the second stroke is not saved

    controller().markClean();
    ASSERT_TRUE(controller().files().openDocument(file));
    EXPECT_EQ(strokeCount(), 1);
    // The file's time is our own: saving again asks nothing.
    drawStroke(300);
    EXPECT_TRUE(controller().files().saveDocumentInBackground(file));
    controller().files().finishPendingSave();
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_TRUE(controller().isClean());
}

TEST_F(DocumentFiles, AFailedBackgroundSaveWarnsAndLeavesTheDocumentUnsavedAsBefore)
{
    create();
    const std::string file = path("first.art");
    drawStroke(100);
    ASSERT_TRUE(controller().files().saveDocument(file));
    drawStroke(200);
    const std::string unwritable = root_ + "/no such folder/canvas.art";
    ASSERT_TRUE(controller().files().saveDocumentInBackground(unwritable));
    controller().files().finishPendingSave();
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text,
              "Vellumin is unable to open the file!\n\"" + unwritable + "\": No such file or directory\n");
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    EXPECT_FALSE(controller().isClean());
    EXPECT_EQ(controller().files().fileName(), file);  // still the document's own file
    EXPECT_EQ(window_.windowTitle, "Vellumin-Free - first.art");
    EXPECT_EQ(controller().files().recentFiles()[0], file);
}

TEST_F(DocumentFiles, SavesQueuedBehindEachOtherAndTheExitPromptWaitForTheWrite)
{
    create();
    drawStroke(100);
    ASSERT_TRUE(controller().files().saveDocumentInBackground(path("one.art")));
    drawStroke(200);
    ASSERT_TRUE(controller().files().saveDocumentInBackground(path("two.art")));  // waits for "one" first
    EXPECT_EQ(controller().files().recentFiles()[0], path("one.art"));
    // A failing save that is still running must not let the exit prompt pass as clean.
    ASSERT_TRUE(controller().files().saveDocumentInBackground(root_ + "/no such folder/x.art"));
    window_.messageAnswers = {MessageAnswer::No};
    controller().files().askSaveBeforeExit();
    ASSERT_EQ(window_.messages.size(), 2u);
    EXPECT_EQ(window_.messages[0].text, saveFailureMessage(FILE_ERR_CANNOT_OPEN, root_ + "/no such folder/x.art", ENOENT));
    EXPECT_EQ(window_.messages[1].text, "Save changes before exiting?");
    struct stat info {};
    EXPECT_EQ(stat(path("one.art").c_str(), &info), 0);
    EXPECT_EQ(stat(path("two.art").c_str(), &info), 0);
    ASSERT_TRUE(controller().files().openDocument(path("two.art")));
    EXPECT_EQ(strokeCount(), 2);
}

}  // namespace
