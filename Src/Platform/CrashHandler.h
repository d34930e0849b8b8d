// The crash handler: a handler for the fatal signals, run on an alternate stack.
//
// Inside a signal handler almost nothing is safe: no dialogs, no allocation, no save.
// So on a crash the handler only writes a crash report with async-signal-safe calls
// (to pendingReportPath(), in the user's state folder), starts the program again
// (fork and exec of the registered executable with "--after-crash PID REPORT"), and
// ends the process with exit code -1. The new program asks whether to keep the report
// and offers the unsaved work back from its recovery copy (Document/Recovery.h).
// A crash while the handler runs ends the process at once. Breakpoint and debugger
// traps (SIGTRAP) are left to the debugger.
#pragma once

#include <string>

namespace crash {

// The option the restarted program is given, before the crashed process's id and the
// report's path.
inline constexpr const char* AFTER_CRASH_OPTION = "--after-crash";

// Installs the handler unless it is already installed; returns false on failure.
bool install();
// Also forgets the program to restart.
void uninstall();
bool installed();
// The program started after a crash (an absolute path); empty starts nothing.
void setRestart(const std::string& executable);
// Where this process's crash report is written: <state>/vellumin/crash-<pid>.txt.
std::string pendingReportPath();
// Where a report the user keeps goes: <documents>/Vellumin_MiniDump.dmp.
std::string reportPath();
// Writes a report for `signalNumber` at `address` to `path` (signal-safe calls only).
bool writeReport(const char* path, int signalNumber, const void* address);

}  // namespace crash
