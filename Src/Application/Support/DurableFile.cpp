#include "Support/DurableFile.h"

#include "Paths.h"
#include "Support/Processes.h"

#include <cerrno>
#include <cstdlib>

#include <dirent.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* TEMPORARY_MARK = ".saving-";

// The process id of a name made by createTemporaryBeside ("NAME.saving-PID-N"), or 0.
pid_t temporaryFileOwner(const std::string& name)
{
    const size_t mark = name.rfind(TEMPORARY_MARK);
    if (mark == std::string::npos || mark == 0) return 0;
    const char* digits = name.c_str() + mark + std::char_traits<char>::length(TEMPORARY_MARK);
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0) return 0;
    const char* counter = end + 1;
    std::strtoul(counter, &end, 10);
    if (end == counter || *end != '\0') return 0;
    return static_cast<pid_t>(pid);
}

// Where the file really goes: through a symbolic link to its target, so that writing
// replaces the document and not the link.
std::string resolvedTarget(const std::string& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string target(real);
            std::free(real);
            return target;
        }
    }
    return path;
}


// A new file beside the target, created exclusively; its permissions follow the
// umask like a plain create, or copy the file it will replace.
int createTemporaryBeside(const std::string& target, std::string* temporary)
{
    static unsigned counter = 0;
    struct stat existing{};
    const bool replaces = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = target + ".saving-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (replaces) (void)::fchmod(fd, existing.st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

int removeAbandonedTemporaryFiles(const std::string& folder)
{
    const std::string prefix = folder.empty() ? std::string() : folder.back() == '/' ? folder : folder + "/";
    DIR* listing = ::opendir(prefix.empty() ? "." : prefix.c_str());
    if (!listing) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        const pid_t owner = temporaryFileOwner(name);
        if (owner == 0 || processRuns(owner)) continue;
        const std::string path = prefix + name;
        struct stat info{};
        // Only plain files: never follow a link or touch a folder of that name.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(listing);
    return removed;
}

bool DurableFile::open(const std::string& path)
{
    discard();
    error_ = 0;
    target_ = resolvedTarget(path);
    // A save killed before here left its temporary file; this save's folder is the
    // place the user would find it.
    removeAbandonedTemporaryFiles(paths::folderOf(target_));
    const int fd = createTemporaryBeside(target_, &temporary_);
    if (fd < 0) {
        error_ = errno;
        temporary_.clear();
        return false;
    }
    stream_ = ::fdopen(fd, "w+b");
    if (!stream_) {
        error_ = errno;
        ::close(fd);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    return true;
}

bool DurableFile::commit()
{
    if (!stream_) return false;
    bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    if (!written && error_ == 0) error_ = errno ? errno : EIO;
    written = written && ::fsync(::fileno(stream_)) == 0;
    if (!written && error_ == 0) error_ = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!closed && error_ == 0) error_ = errno;
    if (!written || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        if (error_ == 0) error_ = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    // Make the rename itself survive a power cut; the file is already in place.
    const std::string folderPath = paths::folderOf(target_);
    const int folder = ::open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return true;
}

void DurableFile::discard()
{
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}
