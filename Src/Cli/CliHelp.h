// What vellumin-cli says about itself: --help (its commands and exit codes) and --version.
#pragma once

#include <cstdio>

// True for the arguments that ask for the help or the version.
bool isHelpOption(const char* argument);
bool isVersionOption(const char* argument);

// Both print to `out` and return the exit code of success.
int printCliHelp(std::FILE* out);
int printCliVersion(std::FILE* out);
