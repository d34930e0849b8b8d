/*
 * Finds the resource folder from the resolved executable path and, when that gives nothing, falls
 * back to the rule based on the first argument.
 */
#include "App/ResourceLocation.h"

#include "App/Shell.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string realExecutablePath()
{
    std::error_code error;
    // With the error_code overload, a failure returns an empty string instead of throwing.
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string findResourceDirectory(const std::string& realExecutable, const char* firstArgument)
{
    if (!realExecutable.empty()) {
        const fs::path folder = fs::path(realExecutable).parent_path();
        const fs::path candidates[] = {
            folder / "Application" / "Resources",               // a build tree
            (folder.parent_path() / "share" / "vellumin"),      // installed: <prefix>/bin and <prefix>/share
        };
        for (const fs::path& candidate : candidates) {
            std::error_code error;
            // An error while checking counts as not a directory. The first existing candidate is
            // returned in lexically normal form.
            if (fs::is_directory(candidate, error)) return candidate.lexically_normal().string();
        }
    }
    return Shell::resourceDirectory(firstArgument);
}
