#include "ControllerFixture.h"
#include "App/ErrorMessages.h"
#include "App/Fatal.h"
#include "Canvas/Pins.h"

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

TEST_F(DocumentFiles, UnreadableFileWarnsAndLeavesANewCanvas)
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
    EXPECT_EQ(strokeCount(), 0);
    EXPECT_EQ(layerCount(), 1);
    EXPECT_TRUE(controller().isClean());
    EXPECT_FALSE(controller().files().hasFileName());
    EXPECT_EQ(controller().files().recentFileCount(), 0);
    EXPECT_EQ(window_.windowTitle, "Vellumin-Free - Untitled");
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
    EXPECT_EQ(window_.messages[0].text, messageFor(FILE_ERR_CANNOT_OPEN));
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
    EXPECT_EQ(window_.messages[0].text, messageFor(FILE_ERR_CANNOT_OPEN));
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
    controller().files().askSaveBeforeExit(false);
    ASSERT_EQ(window_.messages.size(), 2u);
    EXPECT_EQ(window_.messages[0].text, messageFor(FILE_ERR_CANNOT_OPEN));
    EXPECT_EQ(window_.messages[1].text, "Save changes before exiting?");
    struct stat info {};
    EXPECT_EQ(stat(path("one.art").c_str(), &info), 0);
    EXPECT_EQ(stat(path("two.art").c_str(), &info), 0);
    ASSERT_TRUE(controller().files().openDocument(path("two.art")));
    EXPECT_EQ(strokeCount(), 2);
}

}  // namespace
