#include "Support/DurableFile.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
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

bool DurableFile::open(const std::string& path)
{
    discard();
    error_ = 0;
    target_ = resolvedTarget(path);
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
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
