/*
 * Tests that a DocumentController built by the fixture's create() starts with one layer named
 * "Layer 1", white paper, no recent files and a clean state, and how it reacts to bad paper files,
 * missing OpenGL, New and the unsaved-changes prompt. The scripted window_ records every message
 * box and the window title, and answers prompts from messageAnswers, so each test reads what the
 * user would have seen.
 */
#include "ControllerFixture.h"
#include "App/Fatal.h"

#include <cstdio>

namespace {

using ControllerLifecycle = ControllerTest;

TEST_F(ControllerLifecycle, CreationBuildsACleanCanvasWithOneLayerAndWhitePaper)
{
    DocumentController& controller = create();
    EXPECT_TRUE(window_.messages.empty()) << window_.messages[0].text;
    EXPECT_TRUE(controller.isClean());
    ASSERT_NE(controller.canvas(), nullptr);
    // Only the attributes named in flags are filled in by gfxGetSketchAttributes, so every field
    // read below needs its flag set here.
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_LAYER_COUNT | GFX_SKETCH_CURRENT_LAYER | GFX_SKETCH_PAPER_COLOUR | GFX_SKETCH_PAPER_TINT |
              GFX_SKETCH_UNDO_KIND;
    gfxGetSketchAttributes(controller.canvas(), &a);
    EXPECT_EQ(a.layerCount, 1);
    EXPECT_EQ(a.currentLayer, 0);
    EXPECT_EQ(a.paperColour[0], 255);
    EXPECT_EQ(a.paperColour[1], 255);
    EXPECT_EQ(a.paperColour[2], 255);
    EXPECT_EQ(a.paperTint, 1);
    EXPECT_EQ(a.undoKind, 8);  // only the first layer's creation
    GfxLayerAttributes layer;
    layer.flags = GFX_LAYER_NAME;
    gfxGetLayerAttributes(controller.canvas(), 0, &layer);
    EXPECT_STREQ(layer.name, "Layer 1");
    EXPECT_EQ(controller.files().recentFileCount(), 0);
    // With no recent files the list still holds one placeholder entry at index 0.
    EXPECT_EQ(controller.files().recentFiles()[0], "No recent files");
    // Each paper from 1 up must be loaded from its file and must start with the same two bytes;
    // paper 0 has no file and stays empty.
    for (int paper = 1; paper < Papers::PAPER_COUNT; ++paper) {
        ASSERT_GE(controller.papers().paper(paper).bytes.size(), 2u) << "paper " << paper;
        EXPECT_EQ(controller.papers().paper(paper).bytes[0], 0xFF);
        EXPECT_EQ(controller.papers().paper(paper).bytes[1], 0xD8);
    }
    EXPECT_TRUE(controller.papers().paper(0).bytes.empty());
}

TEST_F(ControllerLifecycle, MissingOrForeignPaperWarnsOnceAndLeavesItEmpty)
{
    std::string resources = root_ + "/resources";
    // Copies the Paper folder into a temporary resources folder, so a file can be removed or
    // overwritten without touching the shared resources.
    std::string copy = "mkdir -p '" + resources + "' && cp -r '" VELLUMIN_RESOURCES "/Paper' '" + resources + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    ASSERT_EQ(std::remove((resources + "/Paper/07.jpg").c_str()), 0);
    FILE* foreign = std::fopen((resources + "/Paper/12.jpg").c_str(), "wb");
    ASSERT_NE(foreign, nullptr);
    std::fputs("not a jpeg", foreign);
    std::fclose(foreign);

    DocumentController& controller = create(resources);
    // One warning for each bad paper: 07 is missing and 12 holds plain text. Neither of them stops
    // creation.
    ASSERT_EQ(window_.messages.size(), 2u);
    for (const auto& box : window_.messages) {
        EXPECT_EQ(box.text, "Could not read paper file");
        EXPECT_EQ(box.caption, "Warning");
        EXPECT_EQ(box.icon, MessageIcon::Warning);
    }
    EXPECT_TRUE(controller.papers().paper(7).bytes.empty());
    EXPECT_TRUE(controller.papers().paper(12).bytes.empty());
    // The neighbours of the bad papers still load, so one bad file costs only its own slot.
    EXPECT_FALSE(controller.papers().paper(6).bytes.empty());
    EXPECT_FALSE(controller.papers().paper(19).bytes.empty());
}

TEST_F(ControllerLifecycle, NoOpenGlStopsWithCodeThree)
{
    // The loader reports failure, so creation must take the fatal path; ScriptedExit is thrown
    // where the program would otherwise exit.
    window_.glExtensionLoader = [] { return false; };
    // Called directly rather than through create(), since no controller comes back.
    EXPECT_THROW(DocumentController::create(window_, VELLUMIN_RESOURCES), ScriptedExit);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_NE(window_.messages[0].text.find("insufficient OpenGL support"), std::string::npos);
    EXPECT_FALSE(window_.messages[0].owned);
}

TEST_F(ControllerLifecycle, NewDocumentOnACleanCanvasAsksNothing)
{
    DocumentController& controller = create();
    controller.files().newDocument();
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_TRUE(controller.isClean());
    GfxSketchAttributes a;
    a.flags = GFX_SKETCH_LAYER_COUNT;
    gfxGetSketchAttributes(controller.canvas(), &a);
    EXPECT_EQ(a.layerCount, 1);
}

TEST_F(ControllerLifecycle, UnsavedChangesPromptCancelKeepsEverything)
{
    DocumentController& controller = create();
    // Marks the canvas dirty, so New must ask before discarding it.
    controller.markChanged();
    GfxSketch* canvas = controller.canvas();
    // Other answers the prompt with its cancel choice.
    window_.messageAnswers = {MessageAnswer::Other};
    controller.files().newDocument();
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "Save changes?");
    EXPECT_EQ(window_.messages[0].caption, "Save Changes");
    EXPECT_TRUE(window_.messages[0].cancel);
    // The same canvas pointer shows that New built no new canvas.
    EXPECT_EQ(controller.canvas(), canvas);
    EXPECT_FALSE(controller.isClean());
}

TEST_F(ControllerLifecycle, TitleNamesTheDocument)
{
    DocumentController& controller = create();
    controller.setTitle("Untitled");
    EXPECT_EQ(window_.windowTitle, "Vellumin-Free - Untitled");
}

}  // namespace
