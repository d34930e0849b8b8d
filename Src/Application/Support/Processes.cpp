#include "Support/Processes.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>

#include <unistd.h>

bool processRuns(int64_t pid)
{
    if (pid <= 0) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    // "PID (name) STATE ...": the name may hold spaces and parentheses, the state
    // follows the last ')'.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}
