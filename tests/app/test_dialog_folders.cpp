// Where the file dialogs start: Open, Save, Save As and Import Image begin in the
// current document's folder, else the last folder used, else the user's documents
// (pictures for images), and a save offers the document's name or "Untitled.art".
#include "ControllerFixture.h"
#include "Canvas/ImageImport.h"
#include "Paths.h"

#include <cstdlib>
#include <filesystem>

namespace {

class DialogFolders : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        setenv("XDG_PICTURES_DIR", (root_ + "/pictures").c_str(), 1);
        for (const char* folder : {"documents", "pictures", "work", "photos"})
            std::filesystem::create_directories(root_ + "/" + folder);
    }
    void TearDown() override
    {
        unsetenv("XDG_PICTURES_DIR");
        ControllerTest::TearDown();
    }
    std::string folder(const char* name) const { return root_ + "/" + name + "/"; }

    // The start path of the next dialog each flow shows (cancelled).
    std::string openStart() { return nextStart([this] { controller_->files().openDocumentCommand(); }); }
    std::string saveStart() { return nextStart([this] { controller_->files().saveCommand(); }); }
    std::string saveAsStart() { return nextStart([this] { controller_->files().saveAsCommand(); }); }
    std::string importStart() { return nextStart([this] { controller_->images().importFromDialog(); }); }
    template <typename Flow>
    std::string nextStart(Flow flow)
    {
        const std::size_t before = window_.fileDialogs.size();
        window_.fileAnswers = {""};
        flow();
        EXPECT_EQ(window_.fileDialogs.size(), before + 1);
        return window_.fileDialogs.empty() ? std::string() : window_.fileDialogs.back().request.initialPath;
    }
    void saveAs(const std::string& path)
    {
        window_.fileAnswers = {path};
        controller_->files().saveAsCommand();
        controller_->files().finishPendingSave();
        ASSERT_TRUE(controller_->files().hasFileName());
    }
};

TEST_F(DialogFolders, AnUntitledDocumentStartsInTheUsersDocumentsAndPictures)
{
    create();
    EXPECT_EQ(openStart(), folder("documents"));
    EXPECT_EQ(saveStart(), folder("documents") + "Untitled.art");
    EXPECT_EQ(saveAsStart(), folder("documents") + "Untitled.art");
    EXPECT_EQ(importStart(), folder("pictures"));
}

TEST_F(DialogFolders, ADocumentsDialogsStartInItsFolderWithItsName)
{
    create();
    saveAs(folder("work") + "sketch.art");
    EXPECT_EQ(openStart(), folder("work"));
    EXPECT_EQ(saveAsStart(), folder("work") + "sketch.art");
    EXPECT_EQ(importStart(), folder("work"));
}

TEST_F(DialogFolders, WithoutADocumentTheLastFolderUsedComesFirst)
{
    create();
    saveAs(folder("work") + "sketch.art");
    controller_->files().newDocument();  // the saved document closes
    EXPECT_EQ(openStart(), folder("work"));
    EXPECT_EQ(saveStart(), folder("work") + "Untitled.art");
    EXPECT_EQ(importStart(), folder("work"));

    // A file chosen in any of the dialogs makes its folder the last one used.
    window_.fileAnswers = {folder("photos") + "missing.png"};
    controller_->images().importFromDialog();
    EXPECT_EQ(openStart(), folder("photos"));
    EXPECT_EQ(saveAsStart(), folder("photos") + "Untitled.art");
}

TEST_F(DialogFolders, FoldersThatAreGoneArePassedOver)
{
    create();
    saveAs(folder("work") + "sketch.art");
    controller_->files().newDocument();
    std::filesystem::remove_all(root_ + "/work");
    EXPECT_EQ(openStart(), folder("documents"));
    std::filesystem::remove_all(root_ + "/documents");
    std::filesystem::remove_all(root_ + "/pictures");
    EXPECT_EQ(openStart(), root_ + "/");
    EXPECT_EQ(saveStart(), root_ + "/Untitled.art");
    EXPECT_EQ(importStart(), root_ + "/");
}

}  // namespace
