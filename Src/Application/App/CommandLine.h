// The program's command line, read before anything starts: --help and --version answer
// without a window or a display, an unknown option is refused with a clear message, and
// what remains is the one document to open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class CommandLineRequest { Run, Help, Version, Refused };

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::Run;
    std::string document;  // Run: the document to open; empty starts a new, untitled one
    std::string problem;   // Refused: what is wrong with the command line, one line
    // Run after a crash: the crash handler starts the program again with
    // "--after-crash PID REPORT" (CrashHandler.h), naming the crashed process and its report.
    int64_t crashedPid = 0;
    std::string crashReport;
};

constexpr int COMMAND_LINE_EXIT_OK = 0;
constexpr int COMMAND_LINE_EXIT_USAGE = 2;

CommandLine readCommandLine(int argc, const char* const* argv);

// Answers every request but Run: the help or the version on `out`, a refusal and the
// hint to --help on `err`. Returns the process's exit code.
int answerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err);
