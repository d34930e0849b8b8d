/*
 * Tests the crash handler in forked children so that the test process survives each crash. Each
 * child installs the handler with crash::install, sets the restart program with crash::setRestart,
 * then crashes or raises a signal. The parent then checks the wait status and the files written
 * under a temporary folder that XDG_DOCUMENTS_DIR and XDG_STATE_HOME point to. The pending report
 * goes under the state folder and is moved into the documents folder only when askAboutCrash gets
 * Yes.
 */
#include "CrashHandler.h"
#include "App/Fatal.h"
#include "ScriptedWindowLayer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Crashes in a child process so the test survives; returns the child's wait status.
template <typename Child>
int inChild(Child child)
{
    pid_t pid = fork();
    if (pid == 0) {
        child();
        // _exit skips the atexit handlers and stdio flushing that the forked child shares with the
        // test process. A child that does not crash exits with 0, which fails the 255 checks.
        _exit(0);  // the child was meant to crash
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void crashNow()
{
    // volatile keeps the store from being removed, so it really faults with SIGSEGV at address 0.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

class CrashHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place and returns the buffer, so the result is copied
        // into documents_ before pattern goes out of scope.
        char pattern[] = "/tmp/vellumin-crash-XXXXXX";
        documents_ = mkdtemp(pattern);
        setenv("XDG_DOCUMENTS_DIR", documents_.c_str(), 1);
        setenv("XDG_STATE_HOME", (documents_ + "/state").c_str(), 1);
        report_ = documents_ + "/Vellumin_MiniDump.dmp";
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + documents_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_STATE_HOME");
    }
    static std::string readFile(const std::string& path)
    {
        std::string text;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return text;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
        std::fclose(f);
        return text;
    }
    bool reportExists() const { return access(report_.c_str(), F_OK) == 0; }
    std::string readReport() const { return readFile(report_); }

    std::string documents_;
    std::string report_;
};

// A stand-in for the program started after a crash: it writes down its arguments and
// the descriptors it was given.
std::string restartScript(const std::string& folder)
{
    // The script records its arguments and the list of its open descriptors from /proc/$$/fd;
    // chmod 0755 lets it be run as a program.
    const std::string script = folder + "/restarted.sh";
    FILE* f = std::fopen(script.c_str(), "w");
    std::fprintf(f, "#!/bin/sh\necho \"$@\" > '%s/arguments'\nls /proc/$$/fd > '%s/descriptors'\n",
                 folder.c_str(), folder.c_str());
    std::fclose(f);
    chmod(script.c_str(), 0755);
    return script;
}

// The handler does only what is safe inside it: the report, then the program again as
// a new process with the crashed one's id and the report's path, then exit code -1.
TEST_F(CrashHandler, ACrashWritesTheReportAndStartsTheProgramAgain)
{
    const std::string script = restartScript(documents_);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int status = inChild([&] {
        close(fds[0]);
        // A descriptor of ours (as the X connection is) must not reach the new program.
        const int kept = open("/dev/null", O_RDONLY);
        // The pid and the descriptor number go to the parent through the pipe, because after the
        // crash only the wait status comes back.
        const int told[2] = {static_cast<int>(getpid()), kept};
        (void)!write(fds[1], told, sizeof told);
        crash::install();
        crash::setRestart(script);
        crashNow();
    });
    close(fds[1]);
    int told[2] = {0, 0};
    ASSERT_EQ(read(fds[0], told, sizeof told), static_cast<ssize_t>(sizeof told));
    close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    // The handler exits with -1, and a wait status keeps only the low 8 bits of it, so the status
    // reads as 255.
    EXPECT_EQ(WEXITSTATUS(status), 255);
    // The restarted program runs on its own after the child is gone, so its output is polled for
    // up to 100 × 20 ms = 2 s. The extra 50 ms gives ls time to finish once its list has started
    // to appear.
    for (int i = 0; i < 100 && readFile(documents_ + "/descriptors").empty(); ++i) usleep(20000);
    usleep(50000);
    const std::string crashed = std::to_string(told[0]);
    const std::string pending = std::string(getenv("XDG_STATE_HOME")) + "/vellumin/crash-" + crashed + ".txt";
    EXPECT_EQ(readFile(documents_ + "/arguments"), "--after-crash " + crashed + " " + pending + "\n");
    // The leading newline lets every entry, the first one included, be matched as \n<fd>\n, so
    // descriptor 3 is not found inside 13.
    const std::string descriptors = "\n" + readFile(documents_ + "/descriptors");
    EXPECT_EQ(descriptors.find("\n" + std::to_string(told[1]) + "\n"), std::string::npos) << descriptors;
    // The pipe's write end was open in the crashed child too, and it must not be inherited either.
    EXPECT_EQ(descriptors.find("\n" + std::to_string(fds[1]) + "\n"), std::string::npos) << descriptors;
    const std::string report = readFile(pending);
    EXPECT_NE(report.find("signal: 11 (SIGSEGV)"), std::string::npos) << report;
    EXPECT_NE(report.find("address: 0x0"), std::string::npos) << report;
    EXPECT_NE(report.find("version: "), std::string::npos);
    EXPECT_NE(report.find("backtrace"), std::string::npos);
    EXPECT_FALSE(reportExists()) << "the report waits for the user's answer";
}

TEST_F(CrashHandler, WithoutARestartTheReportIsStillWritten)
{
    pid_t crashed = 0;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int status = inChild([&] {
        const pid_t self = getpid();
        (void)!write(fds[1], &self, sizeof self);
        crash::install();
        crash::setRestart("");
        // abort raises SIGABRT, which the handler also catches: the child still exits with 255
        // instead of dying by the signal.
        std::abort();
    });
    close(fds[1]);
    ASSERT_EQ(read(fds[0], &crashed, sizeof crashed), static_cast<ssize_t>(sizeof crashed));
    close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    const std::string pending = std::string(getenv("XDG_STATE_HOME")) + "/vellumin/crash-" + std::to_string(crashed) + ".txt";
    EXPECT_NE(readFile(pending).find("(SIGABRT)"), std::string::npos);
}

// The restarted program's question: Yes keeps the report in the documents folder, No
// removes it.
TEST_F(CrashHandler, TheRestartedProgramAsksWhetherToKeepTheReport)
{
    ScriptedWindowLayer window;
    for (MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
        // A fresh pending report is needed each round, because both answers remove it.
        const std::string pending = documents_ + "/pending.txt";
        FILE* f = std::fopen(pending.c_str(), "w");
        std::fputs("Vellumin crash report\n", f);
        std::fclose(f);
        window.messages.clear();
        window.messageAnswers = {answer};
        EXPECT_EQ(askAboutCrash(window, 0, pending), answer == MessageAnswer::Yes);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].caption, "Vellumin has crashed!");
        EXPECT_EQ(window.messages[0].icon, MessageIcon::Error);
        EXPECT_TRUE(window.messages[0].yesNo);
        // rfind from position 0 can only match at the start, so this checks that the text begins
        // with that sentence.
        EXPECT_EQ(window.messages[0].text.rfind("Sorry, but Vellumin is terminating itself", 0), 0u);
        EXPECT_EQ(access(pending.c_str(), F_OK), -1) << "the pending report is moved or removed";
        EXPECT_EQ(reportExists(), answer == MessageAnswer::Yes);
        if (answer == MessageAnswer::Yes) {
            EXPECT_EQ(readReport(), "Vellumin crash report\n");
        }
        // Removes the kept report so that the No round starts with none.
        unlink(report_.c_str());
    }
}

TEST_F(CrashHandler, BreakpointTrapIsLeftToTheDebugger)
{
    int status = inChild([] {
        crash::install();
        std::raise(SIGTRAP);
    });
    // A handled signal would end in exit 255. Death by SIGTRAP shows the handler let the trap
    // through, and no report was written.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTRAP);
    EXPECT_FALSE(reportExists());
}

}  // namespace
