// The recovery copy: written after changes once the canvas is idle (and at the latest
// every ten seconds), loading to the same canvas, gone once the document is saved or
// its changes thrown away, and offered back at start-up when its program has gone.
#include "CanvasProbe.h"
#include "ControllerFixture.h"
#include "Document/ArtFile.h"
#include "Document/Recovery.h"
#include "Paths.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace {

class RecoveryTest : public ControllerTest {
protected:
    DocumentController& c() { return controller_ ? *controller_ : create(); }

    void drawStroke(float y)
    {
        probe::drawStroke(c(), 10, y, 110);
        ASSERT_EQ(gfxGetLastError(c().engine()), GFX_OK);
        c().markChanged();
    }
    int32_t strokeCount() { return strokesIn(c().canvas()); }
    static int32_t strokesIn(GfxSketch* sketch)
    {
        GfxSketchAttributes a;
        a.flags = GFX_SKETCH_STATS;
        gfxGetSketchAttributes(sketch, &a);
        return a.stats.strokeCount;
    }
    // The strokes a copy on disk holds; -1 when it does not load.
    int32_t strokesInCopy(const std::string& copy)
    {
        ArtSketchSink sink(c().engine());
        if (readArtFile(copy, sink).status != ArtReadStatus::Ok) return -1;
        GfxSketch* loaded = sink.takeSketch();
        const int32_t count = loaded ? strokesIn(loaded) : -1;
        if (loaded) gfxDestroySketch(loaded);
        return count;
    }
    // One tick and the write it may start, finished.
    void tick(double now)
    {
        c().recovery().tick(now);
        c().recovery().finishWriting();
    }
    bool copyExists() { return paths::isRegularFile(c().recovery().copyPath()); }
    std::string path(const char* name) const { return root_ + "/" + name; }

    // Leaves the current copy as a program that has ended would: its description names
    // a process that no longer runs.
    void leaveCopyBehind()
    {
        const pid_t gone = fork();
        if (gone == 0) _exit(0);
        waitpid(gone, nullptr, 0);
        std::string info = c().recovery().copyPath();
        info.replace(info.size() - 4, 4, ".json");
        std::ifstream in(info);
        nlohmann::json description = nlohmann::json::parse(in);
        description["pid"] = gone;
        std::ofstream(info) << description.dump();
    }
};

TEST_F(RecoveryTest, ACopyIsWrittenOnceTheCanvasIsIdleAndAtTheLatestEveryTenSeconds)
{
    tick(0);
    EXPECT_FALSE(copyExists()) << "nothing unsaved, nothing to copy";
    drawStroke(100);
    tick(1);
    ASSERT_TRUE(copyExists());
    EXPECT_EQ(strokesInCopy(c().recovery().copyPath()), 1);
    EXPECT_TRUE(c().hasUnsavedChanges()) << "the copy is not a save";
    EXPECT_FALSE(c().files().hasFileName());

    // Strokes keep coming: no copy while each tick sees a new one, until ten seconds.
    const struct {
        double now;
        bool draw;
        int32_t inCopy;
    } steps[] = {{2, true, 1}, {3, true, 1}, {4, false, 3}, {5, true, 3}, {6, true, 3},
                 {9, true, 3}, {13, true, 3}, {14, true, 8}, {15, false, 8}};
    float y = 120;
    for (const auto& step : steps) {
        if (step.draw) drawStroke(y += 10);
        tick(step.now);
        EXPECT_EQ(strokesInCopy(c().recovery().copyPath()), step.inCopy) << "at " << step.now << " s";
    }
    EXPECT_EQ(strokeCount(), 8);
}

TEST_F(RecoveryTest, SavingOrThrowingTheChangesAwayRemovesTheCopy)
{
    drawStroke(100);
    tick(1);
    ASSERT_TRUE(copyExists());
    ASSERT_TRUE(c().files().saveDocumentInBackground(path("saved.art")));
    tick(2);
    c().files().finishPendingSave();
    tick(3);
    EXPECT_FALSE(copyExists()) << "saved";

    drawStroke(200);
    tick(4);
    EXPECT_FALSE(copyExists()) << "not idle yet";
    tick(5);
    ASSERT_TRUE(copyExists());
    window_.messageAnswers = {MessageAnswer::No};  // "Save changes?" on New
    c().files().newDocument();
    tick(6);
    EXPECT_FALSE(copyExists()) << "thrown away";

    drawStroke(300);
    EXPECT_TRUE(c().recovery().writeNow()) << "the last write before a signal";
    EXPECT_EQ(strokesInCopy(c().recovery().copyPath()), 1);
}

TEST_F(RecoveryTest, AStartOffersACopyLeftBehindAndRecoverLaterDiscardDoWhatTheySay)
{
    const std::string document = path("picture.art");
    drawStroke(100);
    ASSERT_TRUE(c().files().saveDocument(document));
    // The document's own time lies before the copy's.
    utimbuf past{std::time(nullptr) - 60, std::time(nullptr) - 60};
    ASSERT_EQ(utime(document.c_str(), &past), 0);
    drawStroke(200);
    drawStroke(300);
    tick(1);
    ASSERT_TRUE(copyExists());
    leaveCopyBehind();
    const std::string copy = c().recovery().copyPath();

    // A new program: Later keeps the copy, and asks again next time.
    controller_.reset();
    create();
    window_.recoveryAnswers = {RecoveryChoice{RecoveryAnswer::Later, 0}};
    EXPECT_FALSE(c().recovery().offerLeftBehind(0));
    ASSERT_EQ(window_.recoveryOffers.size(), 1u);
    EXPECT_EQ(window_.recoveryOffers[0].question,
              "Vellumin closed unexpectedly. Recover the unsaved changes of \"picture.art\"?");
    ASSERT_EQ(window_.recoveryOffers[0].rows.size(), 1u);
    EXPECT_EQ(window_.recoveryOffers[0].rows[0].rfind("picture.art (" + root_ + "/), changes kept ", 0), 0u);
    EXPECT_TRUE(paths::isRegularFile(copy));
    EXPECT_EQ(strokeCount(), 0);

    // Recover: the copy's canvas as unsaved changes of the document, which Save writes.
    window_.recoveryAnswers = {RecoveryChoice{RecoveryAnswer::Recover, 0}};
    EXPECT_TRUE(c().recovery().offerLeftBehind(0));
    EXPECT_EQ(strokeCount(), 3);
    EXPECT_TRUE(c().hasUnsavedChanges());
    EXPECT_EQ(c().files().fileName(), document);
    EXPECT_EQ(window_.windowTitle, "Vellumin-Free - picture.art");
    EXPECT_EQ(c().recovery().copyPath(), copy) << "the copy is this program's now";
    EXPECT_TRUE(recovery::findLeftBehind(0).empty()) << "not offered while we run";
    c().files().saveCommand();
    c().files().finishPendingSave();
    tick(2);
    EXPECT_FALSE(paths::isRegularFile(copy));
    EXPECT_EQ(strokesInCopy(document), 3);

    // Discard removes the copy.
    drawStroke(400);
    tick(3);
    ASSERT_EQ(utime(document.c_str(), &past), 0);
    leaveCopyBehind();
    controller_.reset();
    create();
    window_.recoveryOffers.clear();
    window_.recoveryAnswers = {RecoveryChoice{RecoveryAnswer::Discard, 0}};
    EXPECT_FALSE(c().recovery().offerLeftBehind(0));
    EXPECT_EQ(window_.recoveryOffers.size(), 1u);
    EXPECT_TRUE(recovery::findLeftBehind(0).empty());
}

TEST_F(RecoveryTest, SeveralCopiesAreListedInOneOfferAndStaleOrDamagedOnesAreNotLoadedSilently)
{
    // Two untitled documents' copies left by ended programs, and one older than its
    // document (saved after the copy was made).
    std::vector<std::string> copies;
    for (int i = 0; i < 3; ++i) {
        controller_.reset();
        create();
        drawStroke(100 + 10.0f * static_cast<float>(i));
        if (i == 2) {
            ASSERT_TRUE(c().files().saveDocument(path("newer.art")));
        }
        drawStroke(300);
        tick(1);
        ASSERT_TRUE(copyExists());
        leaveCopyBehind();
        copies.push_back(c().recovery().copyPath());
        // The first older than the second; the third older than its document.
        const time_t age = i == 0 ? 30 : i == 2 ? 60 : 0;
        utimbuf past{std::time(nullptr) - age, std::time(nullptr) - age};
        ASSERT_EQ(utime(copies.back().c_str(), &past), 0);
    }
    // The newest copy is damaged.
    {
        std::fstream damaged(copies[1], std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(damaged)), {});
        for (size_t at = 40; at < bytes.size(); at += 7) bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        damaged.seekp(0);
        damaged.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    controller_.reset();
    create();
    window_.recoveryAnswers = {RecoveryChoice{RecoveryAnswer::Recover, 0}};
    EXPECT_FALSE(c().recovery().offerLeftBehind(0));
    ASSERT_EQ(window_.recoveryOffers.size(), 1u);
    EXPECT_EQ(window_.recoveryOffers[0].question,
              "Vellumin closed unexpectedly. Recover the unsaved changes of the document chosen below?");
    EXPECT_EQ(window_.recoveryOffers[0].rows.size(), 2u) << "the stale copy is not offered";
    EXPECT_FALSE(paths::isRegularFile(copies[2])) << "and it is removed";
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "Sorry, Vellumin was unable to load the .art file");
    EXPECT_TRUE(paths::isRegularFile(copies[1])) << "a copy that does not load is kept";
    EXPECT_EQ(strokeCount(), 0);
}

}  // namespace
