/*
 * Checks how fatal reports an error and then ends the program. The fixture's scripted window
 * records each message box and file dialog and answers them from queued answers in order. Its exit
 * is thrown as ScriptedExit, so a test can go on checking after fatal. Without a controller, fatal
 * shows a fixed warning. With a clean canvas it shows only the error text. With unsaved changes it
 * asks whether to save, and it asks again after a failed write. The last test checks the icon and
 * buttons that showMessage picks for each kind.
 */
#include "ControllerFixture.h"
#include "App/ErrorMessages.h"
#include "App/Fatal.h"

namespace {

using FatalTest = ControllerTest;

// With no controller, the box has no owner. The exit code is 0 even though 42 is passed; the 42
// only shows up in the message text.
TEST_F(FatalTest, WithoutControllerShowsTheMessageAndExitsZero)
{
    // fatal must not return, so the FAIL line is reached only if it does. The catch lets the
    // checks below run after the scripted exit.
    try {
        fatal(nullptr, 42);
        FAIL() << "fatal returned";
    } catch (const ScriptedExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    ASSERT_EQ(window_.messages.size(), 1u);
    const auto& box = window_.messages[0];
    EXPECT_FALSE(box.owned);
    EXPECT_EQ(box.caption, "Error Message");
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_FALSE(box.yesNo);
    EXPECT_EQ(box.text, "Exiting due to an unexpected error. Code: 42.\n");
    // The arrow cursor is shown while the box is up.
    EXPECT_EQ(box.cursorWhileShown, CursorKind::Arrow);
}

TEST_F(FatalTest, CleanCanvasOnlyTellsAndExits)
{
    // Setting up the controller may itself show messages, so they are cleared first and index 0 is
    // fatal's own box.
    DocumentController& controller = create();
    window_.messages.clear();
    // Setting the window cursor to the tool cursor beforehand lets the last checks show that fatal
    // restores it after showing its box under the arrow.
    window_.setCursor(controller.tools().cursor());
    EXPECT_THROW(fatal(&controller, GFX_ERR_INTERNAL), ScriptedExit);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_TRUE(window_.messages[0].owned);
    EXPECT_EQ(window_.messages[0].text, messageFor(GFX_ERR_INTERNAL));
    EXPECT_EQ(window_.messages[0].cursorWhileShown, CursorKind::Arrow);
    EXPECT_EQ(window_.cursor, controller.tools().cursor());
    // A clean canvas has nothing to rescue, so no file dialog opens.
    EXPECT_TRUE(window_.fileDialogs.empty());
}

TEST_F(FatalTest, UnsavedCanvasOffersTheSaveDialog)
{
    DocumentController& controller = create();
    window_.messages.clear();
    // Marking the canvas changed turns the error box into a yes/no question.
    controller.markChanged();
    std::string path = root_ + "/rescued.art";
    // One Yes answer for the question and one path for the save dialog. The scripted window uses
    // them in the order they are asked for.
    window_.messageAnswers = {MessageAnswer::Yes};
    window_.fileAnswers = {path};
    EXPECT_THROW(fatal(&controller, GFX_ERR_FAILED), ScriptedExit);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, messageFor(GFX_ERR_FAILED) + "\nAttempt to save changes to the canvas?");
    EXPECT_TRUE(window_.messages[0].yesNo);
    EXPECT_FALSE(window_.messages[0].cancel);
    ASSERT_EQ(window_.fileDialogs.size(), 1u);
    EXPECT_TRUE(window_.fileDialogs[0].save);
    EXPECT_EQ(window_.fileDialogs[0].request.title, "Save Canvas As");
    // After the rescue save, the controller reports clean and the file exists on disk.
    EXPECT_TRUE(controller.isClean());
    FILE* saved = std::fopen(path.c_str(), "rb");
    ASSERT_NE(saved, nullptr) << "the rescue save wrote nothing";
    std::fclose(saved);
}

TEST_F(FatalTest, ARescueSaveThatFailsAsksAgain)
{
    DocumentController& controller = create();
    window_.messages.clear();
    controller.markChanged();
    std::string good = root_ + "/second try.art";
    // The answers are used in order: Yes to the question, Ok to the write-failure box, and Yes to
    // the repeated question. The first path lies in a folder that does not exist, so opening it
    // fails. The second path is written.
    window_.messageAnswers = {MessageAnswer::Yes, MessageAnswer::Ok, MessageAnswer::Yes};
    window_.fileAnswers = {root_ + "/missing folder/first try.art", good};
    EXPECT_THROW(fatal(&controller, GFX_ERR_FAILED), ScriptedExit);
    // The question, the write failure, the question again.
    ASSERT_EQ(window_.messages.size(), 3u);
    EXPECT_EQ(window_.messages[1].text, "Vellumin is unable to open the file!\n\"" + root_ +
                                            "/missing folder/first try.art\": No such file or directory\n");
    // The repeated question is word for word the first one.
    EXPECT_EQ(window_.messages[2].text, window_.messages[0].text);
    FILE* saved = std::fopen(good.c_str(), "rb");
    ASSERT_NE(saved, nullptr);
    std::fclose(saved);
}

TEST_F(FatalTest, UnsavedCanvasAnsweredNoAsksForNoPath)
{
    DocumentController& controller = create();
    window_.messages.clear();
    controller.markChanged();
    // A No answer skips the save dialog, and the controller still reports clean afterwards.
    window_.messageAnswers = {MessageAnswer::No};
    EXPECT_THROW(fatal(&controller, GFX_ERR_FAILED), ScriptedExit);
    EXPECT_TRUE(window_.fileDialogs.empty());
    EXPECT_TRUE(controller.isClean());
}

TEST_F(FatalTest, ShowMessageKindsAndAnswers)
{
    struct Case {
        MessageKind kind;
        MessageIcon icon;
        bool yesNo, cancel;
    };
    // Each kind maps to an icon and a set of buttons. Only Question and WarningYesNoCancel are
    // yes/no boxes, and only WarningYesNoCancel adds a cancel button.
    const Case cases[] = {{MessageKind::Plain, MessageIcon::NoIcon, false, false},
                          {MessageKind::Warning, MessageIcon::Warning, false, false},
                          {MessageKind::Question, MessageIcon::Question, true, false},
                          {MessageKind::WarningYesNoCancel, MessageIcon::Warning, true, true}};
    for (const Case& c : cases) {
        window_.messages.clear();
        // A yes/no box is answered No and any other box is answered Ok. showMessage must return
        // that same answer.
        window_.messageAnswers = {c.yesNo ? MessageAnswer::No : MessageAnswer::Ok};
        MessageAnswer answer = showMessage(nullptr, "text", "caption", c.kind);
        ASSERT_EQ(window_.messages.size(), 1u);
        EXPECT_EQ(window_.messages[0].icon, c.icon);
        EXPECT_EQ(window_.messages[0].yesNo, c.yesNo);
        EXPECT_EQ(window_.messages[0].cancel, c.cancel);
        EXPECT_EQ(answer, c.yesNo ? MessageAnswer::No : MessageAnswer::Ok);
    }
    window_.messages.clear();
    // A kind value of 4, outside the four listed kinds, shows no box and returns Other.
    EXPECT_EQ(showMessage(nullptr, "text", "caption", static_cast<MessageKind>(4)), MessageAnswer::Other);
    EXPECT_TRUE(window_.messages.empty());
}

}  // namespace
