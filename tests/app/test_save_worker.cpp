// The save worker: files written in the background are the bytes a save on the main
// thread writes, jobs end in the order given, and completions run only when the
// main thread asks for them.
#include "Document/SaveWorker.h"

#include "GlTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test gets a fresh temp folder and an engine sketch with one layer and 40 strokes, so every
// saved file has real content to compare.
class SaveWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vellumin-save-worker-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array and
        // not a string literal.
        root_ = mkdtemp(pattern);
        ASSERT_TRUE(glTestContextMakeCurrent());
        system_ = gfxCreateSystem();
        sketch_ = gfxCreateSketch(system_, nullptr);
        gfxAddLayer(sketch_, nullptr);
        for (int i = 0; i < 40; ++i) drawStroke(10.0f + i);
    }
    void TearDown() override
    {
        gfxDestroySystem(system_);
        // The whole temp folder is removed after each test, with the path in single quotes so the
        // shell takes it as one argument.
        ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
    }
    void drawStroke(float y)
    {
        // Each stroke is three samples fed one at a time: begin with the first, extend with the
        // second, end with the third.
        GfxSample samples[3] = {{10, y, 1}, {60, y + 5, 0.5f}, {120, y - 5, 1}};
        GfxElementInput input;
        input.samples = samples;
        input.sampleCount = 1;
        gfxBeginElement(sketch_, &input);
        input.samples = samples + 1;
        gfxExtendElement(sketch_, &input);
        input.samples = samples + 2;
        gfxEndElement(sketch_, &input);
        ASSERT_EQ(gfxGetLastError(system_), GFX_OK);
    }
    // A job carries its target path, a header with writerId[0] set to 7 as the direct save uses,
    // and the sketch serialized now on the calling thread, so strokes drawn after this call do not
    // reach it.
    SaveJob job(const std::string& name)
    {
        SaveJob made;
        made.path = root_ + "/" + name;
        made.header.writerId[0] = 7;
        made.system = system_;
        made.raw = gfxSerializeSketchRaw(sketch_, 0, &made.rawBytes);
        EXPECT_NE(made.raw, nullptr);
        return made;
    }
    // The whole file is read back as bytes; a missing file gives an empty vector.
    std::vector<uint8_t> bytesOf(const std::string& name)
    {
        std::ifstream in(root_ + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string root_;
    GfxSystem* system_ = nullptr;
    GfxSketch* sketch_ = nullptr;
};

TEST_F(SaveWorkerTest, WritesTheBytesOfASaveOnTheMainThread)
{
    ArtHeader header;
    header.writerId[0] = 7;
    ArtSketchSource source(sketch_);
    // The same header written directly on this thread gives the bytes the background write must
    // match.
    ASSERT_EQ(writeArtFile(&source, &header, nullptr, root_ + "/direct.art", 0), ART_OK);
    SaveWorker worker;
    std::vector<SaveOutcome> outcomes;
    worker.start(job("background.art"), [&](const SaveOutcome& outcome) { outcomes.push_back(outcome); });
    // wait returns with the job finished and its completion already delivered once on this thread.
    worker.wait();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].code, ART_OK);
    EXPECT_EQ(bytesOf("background.art"), bytesOf("direct.art"));
    EXPECT_FALSE(worker.busy());
}

TEST_F(SaveWorkerTest, JobsEndInOrderAndCompletionsWaitForTheMainThread)
{
    SaveWorker worker;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> ended;
    auto done = [&](const SaveOutcome& outcome) {
        // Every completion must run on the thread that created the worker, which here happens only
        // inside deliverCompleted.
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        ended.push_back(outcome.path.substr(root_.size() + 1) + ":" + std::to_string(outcome.code));
    };
    worker.start(job("a.art"), done);
    drawStroke(300);  // the canvas goes on while the worker writes
    worker.start(job("b.art"), done);
    SaveJob failing = job("c.art");
    // A path inside a folder that does not exist makes this write fail with code 1000, while the
    // other jobs end with 0; the failure does not stop the jobs after it.
    failing.path = root_ + "/missing folder/c.art";
    worker.start(std::move(failing), done);
    worker.start(job("d.art"), done);
    EXPECT_TRUE(worker.busy());
    // Completions are fetched by polling deliverCompleted with short sleeps until all four have
    // arrived or the worker is idle.
    while (worker.busy() && ended.size() < 4) {
        worker.deliverCompleted();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"a.art:0", "b.art:0", "missing folder/c.art:1000", "d.art:0"}));
    EXPECT_FALSE(worker.busy());
    // deliverCompleted returns false when no completion is waiting.
    EXPECT_FALSE(worker.deliverCompleted());
    // The second file holds one stroke more than the first.
    EXPECT_GT(bytesOf("b.art").size(), bytesOf("a.art").size());
}

TEST_F(SaveWorkerTest, DestroyingTheWorkerFinishesTheWrite)
{
    bool delivered = false;
    {
        SaveWorker worker;
        // The worker goes out of scope while its write may still be running; destroying it
        // finishes the file but runs no completion.
        worker.start(job("last.art"), [&](const SaveOutcome&) { delivered = true; });
    }
    EXPECT_FALSE(delivered);  // nobody is left to tell
    ArtBlobBytes blob;
    EXPECT_EQ(readArtFile(root_ + "/last.art", blob).status, ArtReadStatus::Ok);
}

}  // namespace
