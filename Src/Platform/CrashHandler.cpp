#include "CrashHandler.h"

#include "Paths.h"

#include <atomic>
#include <cerrno>
#include <iterator>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#ifndef VELLUMIN_VERSION
#define VELLUMIN_VERSION "unknown"
#endif

namespace crash {
namespace {

// Signals that mean the program is broken. SIGTRAP (breakpoints, single steps)
// is deliberately absent: a debugger must see it.
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t ALTERNATE_STACK_BYTES = 256 * 1024;

constexpr size_t PATH_BYTES = 4096;

// Everything the handler uses is prepared here beforehand: it allocates nothing.
struct State {
    bool installed = false;
    struct sigaction previous[sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]] {};
    stack_t previousStack {};
    void* alternateStack = nullptr;
    char reportPath[PATH_BYTES] = {};
    char restartPath[PATH_BYTES] = {};
    char option[32] = {};
    char pid[24] = {};
    char* restartArguments[5] = {};
};
State state;
std::atomic<bool> handling{false};

// Minimal signal-safe formatting.
void writeText(int fd, const char* text) { (void)!::write(fd, text, std::strlen(text)); }

void writeNumber(int fd, uintptr_t value, int base)
{
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value && n < 32);
    char out[34];
    int o = 0;
    if (base == 16) { out[o++] = '0'; out[o++] = 'x'; }
    while (n) out[o++] = digits[--n];
    (void)!::write(fd, out, o);
}

const char* signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// The program again, as a process of its own: it shows the questions this one cannot.
// Only the standard streams go with it; the window system's connection and open files
// stay with the crashed process, which ends right after.
void startAgain()
{
    const pid_t child = ::fork();
    if (child != 0) return;
    const long open = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (open > 0 && open < 65536 ? open : 1024); ++fd) ::close(fd);
    ::execv(state.restartPath, state.restartArguments);
    ::_exit(127);
}

void onFatalSignal(int signalNumber, siginfo_t* info, void*)
{
    // A second crash while handling the first: give up at once. Restoring the
    // default action lets the fault end the process without another prompt.
    if (handling.exchange(true, std::memory_order_seq_cst)) {
        ::signal(signalNumber, SIG_DFL);
        return;
    }
    writeReport(state.reportPath, signalNumber, info ? info->si_addr : nullptr);
    if (state.restartPath[0]) startAgain();
    ::_exit(255);  // exit code -1
}

}  // namespace

bool writeReport(const char* path, int signalNumber, const void* address)
{
    int fd = ::open(path, O_CREAT | O_TRUNC | O_RDWR, 0644);
    if (fd < 0) return false;
    writeText(fd, "Vellumin crash report\nversion: ");
    writeText(fd, VELLUMIN_VERSION);
    writeText(fd, "\nsignal: ");
    writeNumber(fd, static_cast<uintptr_t>(signalNumber), 10);
    writeText(fd, " (");
    writeText(fd, signalName(signalNumber));
    writeText(fd, ")\naddress: ");
    writeNumber(fd, reinterpret_cast<uintptr_t>(address), 16);
    writeText(fd, "\nbacktrace of the crashing thread:\n");
    void* frames[64];
    int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    return (::close(fd) == 0) && ok;
}

std::string reportPath() { return paths::documentsDir() + "/Vellumin_MiniDump.dmp"; }

std::string pendingReportPath()
{
    return paths::stateDir() + "/vellumin/crash-" + std::to_string(::getpid()) + ".txt";
}

void setRestart(const std::string& executable)
{
    std::strncpy(state.restartPath, executable.c_str(), sizeof state.restartPath - 1);
    std::strncpy(state.option, AFTER_CRASH_OPTION, sizeof state.option - 1);
    std::strncpy(state.pid, std::to_string(::getpid()).c_str(), sizeof state.pid - 1);
    state.restartArguments[0] = state.restartPath;
    state.restartArguments[1] = state.option;
    state.restartArguments[2] = state.pid;
    state.restartArguments[3] = state.reportPath;
    state.restartArguments[4] = nullptr;
}

bool install()
{
    if (state.installed) return true;
    std::string report = pendingReportPath();
    paths::makeDirectories(paths::stateDir() + "/vellumin");
    std::strncpy(state.reportPath, report.c_str(), sizeof state.reportPath - 1);

    // Overflowing the main stack is a crash too: the handler needs a stack of its own.
    state.alternateStack = std::malloc(ALTERNATE_STACK_BYTES);
    if (!state.alternateStack) return false;
    stack_t stack {};
    stack.ss_sp = state.alternateStack;
    stack.ss_size = ALTERNATE_STACK_BYTES;
    if (::sigaltstack(&stack, &state.previousStack) != 0) return false;
    // backtrace() loads libgcc on first use, which is not safe inside a handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) ::sigaction(FATAL_SIGNALS[i], &action, &state.previous[i]);
    state.installed = true;
    return true;
}

void uninstall()
{
    state.restartPath[0] = '\0';
    if (!state.installed) return;
    for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) ::sigaction(FATAL_SIGNALS[i], &state.previous[i], nullptr);
    ::sigaltstack(&state.previousStack, nullptr);
    std::free(state.alternateStack);
    state.alternateStack = nullptr;
    state.installed = false;
}

bool installed() { return state.installed; }

}  // namespace crash
