// The export flow on the scripted window layer: Ctrl+E's options and save dialogs
// (cancelling the save returns to the options with the choices kept), the files a
// pin export writes, the overwrite answers, a cancel in the middle of the pins, a
// failure's message, and a pin's image equal to the window at that pin.
#include "Menus/MenuCommands.h"
#include "Export/ExportOptionsModel.h"
#include "Export/ExportPipeline.h"
#include "ExportTestSupport.h"
#include "Menus/MenuModel.h"
#include "Canvas/Pins.h"

#include <gtest/gtest.h>

namespace {

using namespace exporttest;

// Each test gets one controller whose client size and viewport match the scripted window.
// Remembered export settings are cleared before and after each test, because exports otherwise
// reopen with the previous choices.
class ExportPipelineTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        DocumentController& c = create();
        c.windowState().clientWidth = window_.width;
        c.windowState().clientHeight = window_.height;
        // The viewport must equal the client size so that a canvas export comes out at the
        // window's 800 x 600.
        gfxSetViewport(c.canvas(), 0, 0, static_cast<float>(window_.width), static_cast<float>(window_.height));
        forgetExportSettings();
    }
    void TearDown() override
    {
        forgetExportSettings();
        ControllerTest::TearDown();
    }
    DocumentController& controller() { return *controller_; }
    std::string file(const std::string& name) const { return root_ + "/" + name; }

    // An options dialog answered through the dialog's own arithmetic.
    using Choice = std::function<void(ExportOptionsModel&)>;
    // Queues one answer for the next options dialog. It runs the real model over the dialog's
    // settings and environment, applies the choice, and presses Next only when next is asked for
    // and the model has Next enabled, so a dialog whose Next is off behaves as cancelled.
    void answerOptions(Choice choose, bool next = true)
    {
        window_.exportOptionsAnswers.push_back([choose, next](ExportSettings& settings, const ExportEnvironment& environment) {
            ExportOptionsModel model(settings, environment);
            model.initialise();
            if (choose) choose(model);
            return next && model.controls().nextEnabled;
        });
    }
    // Five pins named "Pin 1".."Pin 5", a stroke between each.
    void makePins(int count)
    {
        // Each pin gets its own stroke at an x 40 px further right, and the pan after each pin
        // gives the next pin a different view.
        for (int i = 0; i < count; ++i) {
            probe::drawStroke(controller(), 100.0f + 40 * i, 300, 60);
            controller().pins().createPin();
            probe::pan(controller(), 30, 10);
        }
    }
    // Returns the most recently shown progress dialog; callers must make sure one was shown.
    const ScriptedWindowLayer::ShownProgress& progress() const { return window_.progressDialogs.back(); }
    // Counts the entries in the root whose names contain "saving". When there are none, grep -c
    // prints 0 but exits with 1, and the || true stops that from failing the command, so stoi
    // always has a number to read.
    int temporaryFiles() { return std::stoi(run("ls -A '" + root_ + "' | grep -c saving || true").output); }
};

TEST_F(ExportPipelineTest, CtrlEShowsTheOptionsThenTheSaveDialogAndWritesTheCanvas)
{
    // The commands are registered only for the dispatch so that MENU_EXPORT reaches this
    // controller, and they are unregistered before the assertions.
    MenuCommands commands(window_);
    commands.setController(&controller());
    setMenuCommands(&commands);
    setPen(controller(), 10, 10, 10, 8);
    probe::drawStroke(controller(), 200, 300, 300);
    answerOptions([](ExportOptionsModel& model) { model.updateDpiValue(300); });
    window_.fileAnswers.push_back(file("drawing.png"));
    commands.dispatch(MENU_EXPORT);
    setMenuCommands(nullptr);

    EXPECT_EQ(window_.exportOptionsShown, 1);
    ASSERT_EQ(window_.fileDialogs.size(), 1u);
    const ScriptedWindowLayer::ShownFileDialog& save = window_.fileDialogs.front();
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.request.title, "Export Image");
    EXPECT_EQ(save.request.filter, "Image Files (*.png)");
    // A document that was never saved is offered as Untitled.png in the home folder, which is the
    // root in these tests.
    EXPECT_EQ(save.request.initialPath, root_ + "/Untitled.png") << "home for a document never saved";
    ASSERT_EQ(window_.progressDialogs.size(), 1u);
    EXPECT_EQ(progress().fileNames, std::vector<std::string>{"drawing.png"});
    EXPECT_EQ(progress().rowStatus, std::vector<std::string>{"Exported"});
    EXPECT_TRUE(progress().closed);
    EXPECT_TRUE(progress().accepted);
    // The default canvas export is the window's own size, with white paper wherever nothing was
    // drawn.
    const Png png = readPng(file("drawing.png"));
    ASSERT_EQ(png.width, 800u);
    ASSERT_EQ(png.height, 600u);
    EXPECT_LT(png.at(350, 300)[0], 60) << "the stroke is in the file";
    EXPECT_EQ(png.at(350, 100), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    // The 300 dpi chosen in the dialog must appear exactly once in pngcheck's verbose output, so
    // the resolution is written into the file and not only the pixel size.
    EXPECT_EQ(run("pngcheck -v '" + file("drawing.png") + "' | grep -c '300 dpi'").output, "1\n");
    // No temporary "saving" file is left once the export finishes.
    EXPECT_EQ(temporaryFiles(), 0);
}

TEST_F(ExportPipelineTest, CancellingTheSaveDialogReturnsToTheOptionsWithTheChoicesKept)
{
    answerOptions([](ExportOptionsModel& model) {
        model.chooseFileType(1);
        model.onWidthPixelsChange(400);
    });
    // An empty path is a cancelled save dialog; the export then shows the options again, with the
    // JPEG type and the 400 px width already in the settings.
    window_.fileAnswers.push_back("");  // cancelled
    int32_t seenType = 0;
    float seenWidth = 0;
    // The second options answer only records what it sees and cancels, so exportImage returns
    // false and no progress dialog ever opens.
    window_.exportOptionsAnswers.push_back([&](ExportSettings& settings, const ExportEnvironment&) {
        seenType = settings.fileType;
        seenWidth = settings.outputRect.width;
        return false;  // Cancel ends the export
    });
    EXPECT_FALSE(exportImage(controller()));
    EXPECT_EQ(window_.exportOptionsShown, 2);
    EXPECT_EQ(seenType, EXPORT_FILE_JPEG);
    EXPECT_EQ(seenWidth, 400);
    ASSERT_EQ(window_.fileDialogs.size(), 1u);
    EXPECT_EQ(window_.fileDialogs[0].request.filter, "Image Files (*.jpeg *.jpg)");
    EXPECT_TRUE(window_.progressDialogs.empty());

    // The next export reopens with the same choices; the document's name and folder
    // come with a saved document.
    answerOptions([&](ExportOptionsModel& model) { seenType = model.settings().fileType; }, false);
    exportImage(controller());
    EXPECT_EQ(seenType, EXPORT_FILE_JPEG);
}

TEST_F(ExportPipelineTest, TheSelectionIsExportedAtOneToOneWhicheverCornerItWasDraggedFrom)
{
    setPen(controller(), 10, 10, 10, 8);
    probe::drawStroke(controller(), 100, 300, 300);
    Marquee& marquee = controller().tools().state().marquee;
    marquee.shown = true;
    // The negative width and height describe a drag from (450, 340) to (50, 260); the export must
    // normalise this to a 400 x 80 rect at 1:1.
    marquee.x = 450;  // dragged from the right to the left, downwards
    marquee.y = 340;
    marquee.width = -400;
    marquee.height = -80;
    answerOptions([](ExportOptionsModel& model) { model.chooseArea(EXPORT_AREA_SELECTION); });
    window_.fileAnswers.push_back(file("selection.png"));
    ASSERT_TRUE(exportImage(controller()));
    const Png png = readPng(file("selection.png"));
    ASSERT_EQ(png.width, 400u);
    ASSERT_EQ(png.height, 80u);
    // The stroke at window y 300 is 40 rows above the selection's bottom edge (260).
    EXPECT_LT(png.at(200, 40)[0], 60) << "the stroke";
    // Row 5 is window y 265, above the stroke, so it is still white paper.
    EXPECT_EQ(png.at(200, 5), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST_F(ExportPipelineTest, PinsAreWrittenOneFileEachWithTheirNames)
{
    makePins(5);
    // The range 3..5 at 300 px square is written as one file per pin, named after the chosen base,
    // the zero-padded pin number and the pin's name with its space replaced by an underscore.
    answerOptions([](ExportOptionsModel& model) {
        model.chooseArea(EXPORT_AREA_PINS);
        model.updateMinRangeData(3);
        model.onWidthPixelsChange(300);
    });
    window_.fileAnswers.push_back(file("sky.png"));
    ASSERT_TRUE(exportImage(controller()));
    EXPECT_EQ(progress().fileNames,
              (std::vector<std::string>{"sky_003Pin_3.png", "sky_004Pin_4.png", "sky_005Pin_5.png"}));
    EXPECT_EQ(progress().rowStatus, (std::vector<std::string>{"Exported", "Exported", "Exported"}));
    for (const char* name : {"sky_003Pin_3.png", "sky_004Pin_4.png", "sky_005Pin_5.png"}) {
        const Png png = readPng(file(name));
        EXPECT_EQ(png.width, 300u) << name;
        EXPECT_EQ(png.height, 300u) << name;
    }
    // The base name chosen in the save dialog is never written itself, and no overwrite questions
    // come up because none of the files existed.
    EXPECT_FALSE(exists(file("sky.png")));
    EXPECT_TRUE(window_.overwriteQuestions.empty());
}

TEST_F(ExportPipelineTest, OverwriteAnswers)
{
    makePins(5);
    struct Case {
        const char* what;
        std::vector<OverwriteAnswer> answers;
        size_t questions;
        std::vector<std::string> status;
        // Pins 2, 3 and 4 already exist, so questions come only for them, and answers are taken in
        // order. No then Yes to All skips pin 2 and writes 3 and 4 without asking; Yes then No to
        // All skips 3 and 4; Cancel at pin 3 stops the export there, leaving its row at
        // "Exporting..." and pin 5 unwritten.
        std::vector<bool> replaced;  // of pins 1..5 (2, 3 and 4 exist before)
    } cases[] = {
        {"No, then Yes to All",
         {OverwriteAnswer::No, OverwriteAnswer::YesToAll},
         2,
         {"Exported", "Skipped", "Exported", "Exported", "Exported"},
         {true, false, true, true, true}},
        {"Yes asks again; No to All skips the rest",
         {OverwriteAnswer::Yes, OverwriteAnswer::NoToAll},
         2,
         {"Exported", "Exported", "Skipped", "Skipped", "Exported"},
         {true, true, false, false, true}},
        {"Cancel ends the export",
         {OverwriteAnswer::Yes, OverwriteAnswer::Cancel},
         2,
         {"Exported", "Exported", "Exporting...", "Waiting...", "Waiting..."},
         {true, true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files from the previous case are removed, and the three old files are written again with
        // the 3-byte text "old".
        run("rm -f '" + root_ + "'/sky_*");
        for (int pin : {2, 3, 4}) writeFile(file("sky_00" + std::to_string(pin) + "Pin_" + std::to_string(pin) + ".png"), "old");
        window_.overwriteQuestions.clear();
        window_.overwriteAnswers.assign(c.answers.begin(), c.answers.end());
        answerOptions([](ExportOptionsModel& model) {
            model.chooseArea(EXPORT_AREA_PINS);
            model.onWidthPixelsChange(64);
        });
        window_.fileAnswers.push_back(file("sky.png"));
        ASSERT_TRUE(exportImage(controller()));
        EXPECT_EQ(window_.overwriteQuestions.size(), c.questions);
        ASSERT_FALSE(window_.overwriteQuestions.empty());
        EXPECT_EQ(window_.overwriteQuestions[0].caption, "Overwrite the file ?");
        EXPECT_EQ(window_.overwriteQuestions[0].text,
                  "The file: sky_002Pin_2.png already exists. \nDo you want to overwrite it?");
        EXPECT_EQ(progress().rowStatus, c.status);
        EXPECT_TRUE(progress().accepted) << "nothing failed";
        for (int pin = 1; pin <= 5; ++pin) {
            const std::string path = file("sky_00" + std::to_string(pin) + "Pin_" + std::to_string(pin) + ".png");
            // A file counts as replaced when it reads back as a 64 px wide PNG, the width chosen
            // in this export.
            const bool replaced = readPng(path).width == 64;
            EXPECT_EQ(replaced, c.replaced[static_cast<size_t>(pin - 1)]) << pin;
            if (!replaced && pin >= 2 && pin <= 4) {
                // A file that was skipped or never reached keeps its original three bytes.
                EXPECT_EQ(readFile(path).size(), 3u) << "the old file stays";
            }
        }
    }
}

TEST_F(ExportPipelineTest, CancelInTheMiddleOfFivePinsKeepsTheFinishedFilesAndNoPartialOne)
{
    makePins(5);
    answerOptions([](ExportOptionsModel& model) {
        model.chooseArea(EXPORT_AREA_PINS);
        model.onWidthPixelsChange(1500);  // two bands of the 800 x 600 framebuffer and more
    });
    window_.fileAnswers.push_back(file("sky.png"));
    // Cancel pressed while the third pin renders: its third poll (after the loop's two
    // between files) comes from between two bands of its image.
    int pollsOnThird = 0;
    // Called on each progress poll. It counts only the polls made after two rows are done and
    // presses Cancel on the third of these.
    window_.pressCancelWhen = [&](const ScriptedWindowLayer::ShownProgress& shown) {
        return shown.rowsDone == 2 && ++pollsOnThird == 3;
    };
    ASSERT_TRUE(exportImage(controller()));
    // Exactly three polls show that the cancel was seen at once and nothing was polled after it.
    EXPECT_EQ(pollsOnThird, 3);
    EXPECT_EQ(readPng(file("sky_001Pin_1.png")).width, 1500u);
    EXPECT_EQ(readPng(file("sky_002Pin_2.png")).width, 1500u);
    for (const char* name : {"sky_003Pin_3.png", "sky_004Pin_4.png", "sky_005Pin_5.png"})
        EXPECT_FALSE(exists(file(name))) << name;
    // The file that was being written when the cancel came leaves neither a final file nor a
    // "saving" temporary.
    EXPECT_EQ(temporaryFiles(), 0) << "the cancelled file is not left half-written";
    EXPECT_EQ(progress().rowStatus,
              (std::vector<std::string>{"Exported", "Exported", "Exporting...", "Waiting...", "Waiting..."}));
    EXPECT_TRUE(progress().closed);
    EXPECT_TRUE(progress().accepted);
    // A cancel is not a failure, so no message is shown and the dialog still closes as accepted.
    EXPECT_TRUE(window_.messages.empty());
}

TEST_F(ExportPipelineTest, AFailedImageIsToldAndLeavesNoFile)
{
    probe::drawStroke(controller(), 100, 100);
    // A width of 0 makes creating the image fail; the user gets a warning, the progress dialog is
    // closed but not accepted, and no file is written.
    answerOptions([](ExportOptionsModel& model) { model.onWidthPixelsChange(0); });
    window_.fileAnswers.push_back(file("empty.png"));
    ASSERT_TRUE(exportImage(controller()));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "Error creating this image. Check the image dimensions.");
    EXPECT_EQ(window_.messages[0].caption, "Warning");
    EXPECT_TRUE(progress().closed);
    EXPECT_FALSE(progress().accepted);
    EXPECT_FALSE(exists(file("empty.png")));

    // The messages by cause.
    EXPECT_EQ(exportFailureMessage(EXPORT_FILE_PNG, {ExportStatus::RenderFailed, GFX_ERR_FAILED, 0}, "a.png"),
              "Insufficient CPU memory to perform this operation. Try a smaller image size.");
    EXPECT_EQ(exportFailureMessage(EXPORT_FILE_PSD, {ExportStatus::RenderFailed, GFX_ERR_FAILED, 0}, "a.psd"),
              "PSD file could not be generated");
    EXPECT_EQ(exportFailureMessage(EXPORT_FILE_JPEG, {ExportStatus::FileFailed, 0, ENOSPC}, "/x/a.jpg"),
              "The image could not be written to /x/a.jpg: No space left on device.");
    EXPECT_EQ(exportFailureMessage(EXPORT_FILE_PNG, {ExportStatus::Cancelled, 0, 0}, "a.png"), "");
}

TEST_F(ExportPipelineTest, APinsImageShowsTheWindowAtThatPinMirroredOrNot)
{
    // The view is zoomed and rotated, and in the second pass also mirrored, before the pin is
    // made, so the pin must carry the whole view transform, not only the position.
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "plain");
        controller().markClean();
        controller().files().newDocument();
        // The new document is set up with a viewport equal to the window again, so that the first
        // export frames the full window.
        gfxSetViewport(controller().canvas(), 0, 0, static_cast<float>(window_.width), static_cast<float>(window_.height));
        setPen(controller(), 30, 30, 30, 6);
        probe::drawStroke(controller(), 100, 100, 500);
        probe::drawStroke(controller(), 150, 450, 200);
        probe::zoom(controller(), 1.3f, 300, 200);
        probe::rotate(controller(), 20, 400, 300);
        if (mirrored) controller().view().flipCanvas(true);
        controller().pins().createPin();
        // What the window shows at the pin, at half size.
        run("rm -f '" + root_ + "'/*.png");
        // Clearing the settings makes the window export start from the default canvas area; 400 px
        // is half the 800 px window width.
        forgetExportSettings();
        answerOptions([](ExportOptionsModel& model) { model.onWidthPixelsChange(400); });
        window_.fileAnswers.push_back(file("window.png"));
        ASSERT_TRUE(exportImage(controller()));
        // Panning after the pin was made means a matching image can only come from the pin's
        // stored view, not the current one.
        probe::pan(controller(), 250, -120);
        answerOptions([](ExportOptionsModel& model) {
            model.chooseArea(EXPORT_AREA_PINS);
            model.chooseAspect(EXPORT_ASPECT_WINDOW);
            model.onWidthPixelsChange(400);
        });
        window_.fileAnswers.push_back(file("pin.png"));
        ASSERT_TRUE(exportImage(controller()));
        const Png windowImage = readPng(file("window.png"));
        const Png pinImage = readPng(file("pin_001Pin_1.png"));
        ASSERT_EQ(windowImage.width, 400u);
        ASSERT_EQ(pinImage.width, 400u);
        ASSERT_EQ(pinImage.height, windowImage.height);
        int differing = 0;
        // Compares byte by byte, counting channel values that differ by more than 40; fewer than
        // 200 such values are allowed between the pin and the window images.
        for (size_t i = 0; i < pinImage.rgba.size(); ++i)
            if (std::abs(pinImage.rgba[i] - windowImage.rgba[i]) > 40) ++differing;
        EXPECT_LT(differing, 200) << "the pin frames what the window showed";
        int inked = 0;
        // Steps 4 bytes per RGBA pixel and counts dark red channels, so that two matching blank
        // images cannot pass the comparison above.
        for (size_t i = 0; i < pinImage.rgba.size(); i += 4)
            if (pinImage.rgba[i] < 100) ++inked;
        EXPECT_GT(inked, 300) << "the strokes are in the image";
    }
}

}  // namespace
