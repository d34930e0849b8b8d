// The console's built-in commands, run through script lines as a key binding would.
#include "Commands/CommandRegistry.h"
#include "Commands/ScriptConsole.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// The fixture hooks trace and requestExit, so each test can see what a command printed and how
// often it asked to exit.
class ScriptConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text arrives as a string_view and is copied into a string, since the view need not
        // outlive the call.
        console.trace = [this](std::string_view text) { traced.emplace_back(text); };
        console.requestExit = [this] { ++exitRequests; };
        console.registerCommands(registry);
    }

    CommandRegistry registry;
    ScriptConsole console;
    std::vector<std::string> traced;
    int exitRequests = 0;
};

TEST_F(ScriptConsoleTest, RegistersEveryCommandWithItsHelpText)
{
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"echo", "outputs the remaining parameter to the trace log"},
        {"exit", "terminates the app"},
        {"print", "outputs the remaining parameter to the trace log"},
        {"quit", "terminates the app"},
        {"timeslice.set", "sets the delay between consecutive calls during timesliced script execution"},
        {"timeslice.stop", "stop looping the timeslice script execution"},
    };
    // The count must equal the six listed names, so registerCommands adds these and nothing else.
    EXPECT_EQ(registry.commandCount(), expected.size());
    for (const auto& [name, description] : expected) {
        const CommandEntry* entry = registry.findCommand(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->description, description) << name;
    }
}

TEST_F(ScriptConsoleTest, EchoAndPrintTraceTheRestOfTheLine)
{
    // Lines end in CRLF; "print  two words " drops the spaces after the command name but keeps the
    // trailing one, bare "echo" traces an empty line, and "Echo" with a capital runs no command,
    // so only three lines are traced.
    registry.runScript("echo hi\r\nprint  two words \r\necho\r\nEcho nothing\r\n");
    const std::vector<std::string> expected = {"hi", "two words ", ""};
    EXPECT_EQ(traced, expected);
}

TEST_F(ScriptConsoleTest, ExitAndQuitGoThroughTheShellsExitHook)
{
    // "quit now" still exits; whatever follows the command name is ignored.
    registry.runScript("exit\nquit now\n");
    EXPECT_EQ(exitRequests, 2);
}

TEST(ScriptConsole, WithoutHooksNothingHappens)
{
    CommandRegistry registry;
    ScriptConsole console;
    // trace is cleared and requestExit was never set, so every command here runs with empty hooks.
    console.trace = nullptr;
    console.registerCommands(registry);
    registry.runScript("exit\nquit\necho lost\n");  // must neither end the process nor crash
    SUCCEED();
}

TEST_F(ScriptConsoleTest, TimesliceSetReadsTheArgumentAsAtoiWould)
{
    struct DelayCase {
        const char* line;
        int delay;
    };
    // The delay is read the way atoi reads text: leading spaces skipped, no digits give 0,
    // trailing text ignored, a sign accepted; out-of-range values are expected to clamp to INT_MAX
    // or INT_MIN.
    const std::vector<DelayCase> cases = {
        {"timeslice.set 250", 250},
        {"timeslice.set   250", 250},
        {"timeslice.set", 0},
        {"timeslice.set abc", 0},
        {"timeslice.set 42ms", 42},
        {"timeslice.set -15", -15},
        {"timeslice.set +8", 8},
        {"timeslice.set 99999999999999999999", INT_MAX},
        {"timeslice.set -99999999999999999999", INT_MIN},
        {"timeslice.set 2147483647", INT_MAX},
    };
    for (const DelayCase& c : cases) {
        // Each case starts from a delay of 1, so a case expecting 0 shows the line set it rather
        // than leaving an earlier value.
        registry.runLine("timeslice.set 1");
        registry.runLine(c.line);
        EXPECT_EQ(console.timesliceDelay(), c.delay) << c.line;
    }
}

TEST_F(ScriptConsoleTest, TimesliceStopClearsDelayAndScript)
{
    registry.runLine("timeslice.set 30");
    // The script is set directly, since no registered command sets it; stop must still clear it.
    console.setTimesliceScript("brush.random");
    registry.runLine("timeslice.stop");
    EXPECT_EQ(console.timesliceDelay(), 0);
    EXPECT_EQ(console.timesliceScript(), "");
}

}  // namespace
