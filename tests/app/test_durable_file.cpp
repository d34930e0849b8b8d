// DurableFile: a commit replaces the target whole; a discard, a destroyed writer and
// a full disk leave the previous file as it was and no temporary file; links are
// followed and permissions kept.
#include "Support/DurableFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test gets its own fresh folder under /tmp, so listing and counting its entries shows
// exactly what a DurableFile left behind; TearDown deletes the folder and everything in it.
class DurableFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vellumin-durable-XXXXXX";
        // mkdtemp fills in the six X characters inside pattern and returns that same buffer, so
        // folder_ has to copy the name before pattern goes out of scope.
        folder_ = mkdtemp(pattern);
    }
    // A nonzero rm status fails the test, so a folder that cannot be removed is not ignored; the
    // single quotes keep the path as one shell word.
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0); }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    static std::string contents(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The temporary ofstream closes at the end of this statement, so the text is on disk before
    // the next line opens or reads the file.
    static void put(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    // Names in the folder, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        DIR* dir = opendir(folder_.c_str());
        // Skipping names that start with a dot drops "." and "..", so an empty folder lists
        // nothing.
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') found.push_back(entry->d_name);
        closedir(dir);
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string folder_;
};

TEST_F(DurableFileTest, ACommitReplacesTheTargetAndKeepsItsPermissions)
{
    put(path("picture.png"), "old");
    // With 0640 set, a replacement created with default permissions would fail the mode check at
    // the end.
    ASSERT_EQ(chmod(path("picture.png").c_str(), 0640), 0);
    DurableFile file;
    ASSERT_TRUE(file.open(path("picture.png")));
    std::fputs("new bytes", file.stream());
    std::fseek(file.stream(), 0, SEEK_SET);  // writers patch earlier bytes
    // Overwriting the first three bytes of "new bytes" gives "NEW bytes", which is checked after
    // the commit.
    std::fputs("NEW", file.stream());
    EXPECT_EQ(contents(path("picture.png")), "old") << "nothing changes before the commit";
    // The two entries are the untouched target and the temporary file being written.
    EXPECT_EQ(names().size(), 2u);
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contents(path("picture.png")), "NEW bytes");
    EXPECT_EQ(names(), std::vector<std::string>{"picture.png"});
    struct stat info{};
    ASSERT_EQ(stat(path("picture.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(DurableFileTest, WithoutACommitNothingIsLeftAndTheOldFileStays)
{
    put(path("a.png"), "old");
    {
        DurableFile file;
        ASSERT_TRUE(file.open(path("a.png")));
        std::fputs("half", file.stream());
    }
    DurableFile discarded;
    ASSERT_TRUE(discarded.open(path("b.png")));
    discarded.discard();
    EXPECT_FALSE(discarded.commit());
    EXPECT_EQ(names(), std::vector<std::string>{"a.png"});
    EXPECT_EQ(contents(path("a.png")), "old");
}

TEST_F(DurableFileTest, AFullDiskFailsTheCommitAndLeavesTheOldFile)
{
    put(path("big.png"), "old");
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing the
    // test process.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    small.rlim_cur = 1000;
    DurableFile file;
    ASSERT_TRUE(file.open(path("big.png")));
    // The limit is lowered only after open, so only the writes are limited; four 4096-byte blocks
    // (16384 bytes) are far past 1000, whether fwrite or the flush inside commit meets the limit.
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string block(4096, 'x');
    for (int i = 0; i < 4; ++i) std::fwrite(block.data(), 1, block.size(), file.stream());
    const bool committed = file.commit();
    // The limit and handler are restored before any check, because a failing ASSERT would return
    // early and leave them in place.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(committed);
    EXPECT_NE(file.errorNumber(), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"big.png"});
    EXPECT_EQ(contents(path("big.png")), "old");
}

TEST_F(DurableFileTest, ALinkIsFollowedAndAMissingFolderRefused)
{
    put(path("real.png"), "old");
    ASSERT_EQ(symlink(path("real.png").c_str(), path("link.png").c_str()), 0);
    DurableFile file;
    ASSERT_TRUE(file.open(path("link.png")));
    std::fputs("new", file.stream());
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(contents(path("real.png")), "new");
    struct stat info{};
    ASSERT_EQ(lstat(path("link.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";

    DurableFile nowhere;
    EXPECT_FALSE(nowhere.open(path("missing/folder.png")));
    EXPECT_EQ(nowhere.errorNumber(), ENOENT);
    EXPECT_FALSE(nowhere.isOpen());
}

// A save killed before its commit leaves its temporary file; the next save into that
// folder (and the start-up, through removeAbandonedTemporaryFiles) removes it, and only
// it: temporary files of running processes and names that merely look alike stay.
TEST_F(DurableFileTest, TemporaryFilesOfKilledSavesAreRemovedByTheNextSave)
{
    put(path("big.art"), "old");
    // The child flushes so its bytes reach the temporary file, then raises SIGKILL so that no
    // destructor or cleanup runs; _exit(1) after a failed open makes the WIFSIGNALED check fail.
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        DurableFile file;
        if (!file.open(path("big.art"))) _exit(1);
        std::fputs("half of the new document", file.stream());
        std::fflush(file.stream());
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> left = names();
    ASSERT_EQ(left.size(), 2u);
    // Sorted, "big.art" comes before its leftover, so the leftover is at index 1; rfind at
    // position 0 checks that the name starts with the target, ".saving-", the child's pid and a
    // dash.
    EXPECT_EQ(left[1].rfind("big.art.saving-" + std::to_string(saver) + "-", 0), 0u) << left[1];

    // This name carries the running test process's own pid, so the cleanup must keep it.
    const std::string ours = "notes.art.saving-" + std::to_string(getpid()) + "-7";
    const std::string lookalikes[] = {"photo.saving-x-1", "plan.art.saving-" + std::to_string(saver) + "-0.bak",
                                      "draft.art.saving-" + std::to_string(saver) + "-"};
    put(path(ours), "a save of ours, still running");
    for (const std::string& name : lookalikes) put(path(name), "not a leftover");
    ASSERT_EQ(mkdir(path("old.art.saving-" + std::to_string(saver) + "-2").c_str(), 0700), 0);

    DurableFile next;
    ASSERT_TRUE(next.open(path("other.art")));
    std::fputs("other", next.stream());
    ASSERT_TRUE(next.commit());
    std::vector<std::string> expected{"big.art", ours, "other.art", "old.art.saving-" + std::to_string(saver) + "-2"};
    expected.insert(expected.end(), std::begin(lookalikes), std::end(lookalikes));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(contents(path("big.art")), "old");
    // The save above already removed the leftover, so nothing remains for this call; a folder that
    // does not exist also gives 0.
    EXPECT_EQ(removeAbandonedTemporaryFiles(folder_), 0) << "nothing left to remove";
    EXPECT_EQ(removeAbandonedTemporaryFiles(path("no-such-folder")), 0);
}

}  // namespace
