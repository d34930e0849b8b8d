// Where the program's run-time resources are, found from where the executable really is.
//
// A build tree keeps them beside the program (build/bin/Application/Resources); an
// installed program keeps them in the usual shared-data place of its prefix
// (<prefix>/bin/vellumin reads <prefix>/share/vellumin). The executable's real location
// (/proc/self/exe) is used, not the first argument, so a launcher symlink in another
// folder or a PATH lookup ("vellumin" alone) still finds them.
#pragma once

#include <string>

// The executable's own path with every symlink resolved; empty when the system does not
// say (no /proc).
std::string realExecutablePath();

// The first of these folders that exists: <executable folder>/Application/Resources,
// <executable folder>/../share/vellumin. When neither does (or the executable's path is
// unknown), the folder beside the first argument (Shell::resourceDirectory's rule), so
// that what fails to load names the place it was looked for.
std::string findResourceDirectory(const std::string& realExecutable, const char* firstArgument);
