/*
 * Tests the guard that start-up puts around reading the saved app state. A checkpoint file reads
 * -1 when missing, is 1 while the read runs, and is left at 2 afterwards. A checkpoint left at 1,
 * or a ".crash" marker beside the state file, makes the next guarded read skip the reader and
 * return false. The fixture points XDG_STATE_HOME at a fresh temporary folder, writes a dummy
 * state file, and counts reader calls.
 */
#include "Checkpoint.h"
#include "Paths.h"
#include "App/StartupSafety.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Each test gets its own state and config folders.
class StartupSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vellumin-startup-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable char array
        // rather than a string literal.
        root_ = mkdtemp(pattern);
        // The checkpoint is stored under this state folder. The state file itself sits directly in
        // root_.
        setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
        statePath_ = root_ + "/VelluminAppState.bin";
        writeFile(statePath_, "state");
    }
    void TearDown() override
    {
        // The path is single-quoted for the shell. The folder holds the state file, the checkpoint
        // and any marker.
        std::string command = "rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        unsetenv("XDG_STATE_HOME");
    }
    static void writeFile(const std::string& path, const std::string& text)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        // An ASSERT here returns only from writeFile, not from the calling test.
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Reads the state through the guard, recording the checkpoint seen during the read.
    bool guardedRead(int32_t* checkpointDuringRead = nullptr)
    {
        reads_ = 0;
        // The reader stands in for the real parser. Returning true reports a successful read,
        // which the guard passes back.
        return readStateFileGuarded(statePath_, [&](const std::string&) {
            ++reads_;
            if (checkpointDuringRead) *checkpointDuringRead = checkpoint::read();
            return true;
        });
    }

    std::string root_;
    std::string statePath_;
    int reads_ = 0;
};

// With no checkpoint, the read goes ahead once, sees 1 while it runs, and leaves 2 behind.
TEST_F(StartupSafety, MissingCheckpointReadsThenLeavesTwo)
{
    EXPECT_EQ(checkpoint::read(), -1);
    int32_t during = 0;
    EXPECT_TRUE(guardedRead(&during));
    EXPECT_EQ(reads_, 1);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(checkpoint::read(), 2);
}

// A checkpoint of 1 counts as a start that died mid-read. The reader is skipped, 2 is written, and
// the following start therefore reads normally.
TEST_F(StartupSafety, CheckpointLeftAtOneSkipsTheFileAndLeavesTwo)
{
    ASSERT_TRUE(checkpoint::write(1));
    EXPECT_FALSE(guardedRead());
    EXPECT_EQ(reads_, 0);
    EXPECT_EQ(checkpoint::read(), 2);
    // The start after that reads again.
    EXPECT_TRUE(guardedRead());
    EXPECT_EQ(reads_, 1);
}

// The marker is an empty file named after the state file with ".crash" appended. Its existence
// alone skips the read.
TEST_F(StartupSafety, CrashMarkerSkipsTheFile)
{
    writeFile(statePath_ + ".crash", "");
    EXPECT_FALSE(guardedRead());
    EXPECT_EQ(reads_, 0);
    EXPECT_EQ(checkpoint::read(), 2);
}

// Both a 5-byte and a 2-byte file read as -1, the same as a missing checkpoint.
TEST_F(StartupSafety, CheckpointOfWrongSizeReadsAsMinusOne)
{
    // The checkpoint's folder has to exist first, because fopen does not create directories.
    paths::makeDirectories(root_ + "/state/Tessavo");
    writeFile(checkpoint::path(), "12345");
    EXPECT_EQ(checkpoint::read(), -1);
    writeFile(checkpoint::path(), "ab");
    EXPECT_EQ(checkpoint::read(), -1);
}

}  // namespace
