// Where the resources are found: beside a build tree's program, in an installed
// program's share/vellumin, or (neither there) beside the first argument.
#include "App/ResourceLocation.h"
#include "App/Shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder under the temp directory, named by process id and emptied before
// and after, so folders left by an earlier run cannot make a location look found.
class ResourceLocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("resource_location_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // make creates a folder under the root and returns its path as a string, the form
    // findResourceDirectory returns; at only builds a path and creates nothing.
    std::string make(const fs::path& folder)
    {
        fs::create_directories(root / folder);
        return (root / folder).string();
    }
    std::string at(const fs::path& relative) const { return (root / relative).string(); }

    fs::path root;
};

TEST_F(ResourceLocation, BuildTreeKeepsThemBesideTheProgram)
{
    // In a build tree the resources sit in Application/Resources inside the executable's own
    // folder.
    std::string resources = make("build/bin/Application/Resources");
    EXPECT_EQ(findResourceDirectory(at("build/bin/vellumin"), "vellumin"), resources);
}

TEST_F(ResourceLocation, InstalledProgramReadsTheSharedDataOfItsPrefix)
{
    make("usr/bin");
    // An installed program's resources sit in the share folder beside the prefix's bin folder,
    // found from the executable's path alone.
    std::string resources = make("usr/share/vellumin");
    // A launcher symlink or a PATH lookup gives a first argument that says nothing.
    for (const char* firstArgument : {"vellumin", "/home/me/bin/draw", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(findResourceDirectory(at("usr/bin/vellumin"), firstArgument), resources);
}

TEST_F(ResourceLocation, BesideTheProgramComesFirst)
{
    std::string beside = make("opt/bin/Application/Resources");
    // With both folders present, the one beside the executable wins over the shared one.
    make("opt/share/vellumin");
    EXPECT_EQ(findResourceDirectory(at("opt/bin/vellumin"), "vellumin"), beside);
}

TEST_F(ResourceLocation, NeitherThereOrUnknownExecutableFallsBackToTheFirstArgument)
{
    make("empty/bin");
    const char* firstArgument = "/somewhere/else/vellumin";
    // When neither folder exists, the answer is whatever Shell::resourceDirectory makes of the
    // first argument; an empty executable path skips the search and gives the argument's folder
    // plus Application/Resources.
    EXPECT_EQ(findResourceDirectory(at("empty/bin/vellumin"), firstArgument),
              Shell::resourceDirectory(firstArgument));
    EXPECT_EQ(findResourceDirectory("", firstArgument), "/somewhere/else/Application/Resources");
    // A file where the folder should be is no resource folder.
    make("file/bin");
    // A regular file named like the shared folder is not taken, so the search falls back to the
    // bare first argument, which gives the relative "Application/Resources".
    fs::create_directories(root / "file/share");
    { std::FILE* f = std::fopen(at("file/share/vellumin").c_str(), "w"); std::fclose(f); }
    EXPECT_EQ(findResourceDirectory(at("file/bin/vellumin"), "vellumin"), "Application/Resources");
}

TEST(RealExecutable, NamesThisTestProgramWithLinksResolved)
{
    fs::path self = realExecutablePath();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(self.is_absolute());
    // symlink_status looks at the path itself rather than what it points to, so a regular file
    // here shows links were resolved.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(self)));
    EXPECT_EQ(self.filename(), "app_tests");
}

}  // namespace
