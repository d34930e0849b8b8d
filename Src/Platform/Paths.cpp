/*
 * Resolves the user's XDG folders and answers small file-system questions without throwing. A
 * folder lookup tries the environment variable, then the matching line of user-dirs.dirs in the
 * config folder, then a fixed name under the home folder. The file-system checks pass a
 * std::error_code, so any failure reads as false.
 */
#include "Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace paths {
namespace {

// Unset, empty or relative values (anything not starting with '/') give `fallback`.
std::string envOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value == '/' ? std::string(value) : fallback;
}

// Reads NAME="$HOME/..." (XDG_DOCUMENTS_DIR, XDG_PICTURES_DIR) from user-dirs.dirs, as
// xdg-user-dir does.
std::string folderFromUserDirs(const char* name)
{
    std::string file = applicationDataDir() + "/user-dirs.dirs";
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return {};
    char line[1024];
    std::string result;
    const std::string key = std::string(name) + "=\"";
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key.c_str(), key.size()) != 0) continue;
        std::string value(line + key.size());
        size_t quote = value.find('"');
        // A line with no closing quote ends the search with an empty result.
        if (quote == std::string::npos) break;
        value.resize(quote);
        // Only a leading "$HOME" is expanded: "$HOME/Docs" becomes homeDir() + "/Docs", e.g.
        // "/home/u/Docs".
        if (value.rfind("$HOME", 0) == 0) value = homeDir() + value.substr(5);
        if (!value.empty() && value[0] == '/') result = value;
        // Only the first line carrying the key is used, even if its value is rejected.
        break;
    }
    std::fclose(f);
    return result;
}

// The environment's value, else user-dirs.dirs, else `fallback` in the home folder.
std::string userFolder(const char* name, const char* fallback)
{
    std::string dir = envOr(name, "");
    if (dir.empty()) dir = folderFromUserDirs(name);
    if (dir.empty()) dir = homeDir() + "/" + fallback;
    return dir;
}

}  // namespace

std::string homeDir()
{
    const char* home = std::getenv("HOME");
    // An empty HOME is treated like a missing one.
    return home && *home ? std::string(home) : std::string("/tmp");
}

std::string applicationDataDir() { return envOr("XDG_CONFIG_HOME", homeDir() + "/.config"); }

std::string stateDir() { return envOr("XDG_STATE_HOME", homeDir() + "/.local/state"); }

std::string documentsDir() { return userFolder("XDG_DOCUMENTS_DIR", "Documents"); }

std::string picturesDir() { return userFolder("XDG_PICTURES_DIR", "Pictures"); }

bool makeDirectories(const std::string& path)
{
    if (path.empty()) return false;
    // Folder by folder, so each one the program makes is private to the user (0700).
    std::filesystem::path partial;
    // Iterating an absolute path yields "/" first, so partial grows "/", "/home", "/home/u";
    // folders that already exist keep their own mode.
    for (const std::filesystem::path& part : std::filesystem::path(path)) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    std::error_code error;
    // Needed because mkdir also reports EEXIST when a file, not a folder, has that name.
    return std::filesystem::is_directory(path, error);
}

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool isDirectory(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool fileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string folderOf(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return {};
    std::string folder = parent.string();
    // "/a/b.txt" gives "/a/"; "/b.txt" gives parent "/", which already ends in '/'.
    if (folder.back() != '/') folder += '/';
    return folder;
}

// A path ending in '/' gives "".
std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace paths
