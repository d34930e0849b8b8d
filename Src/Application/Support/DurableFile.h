// DurableFile — a file written so that the file of that name survives any failure:
// the bytes go into a temporary file beside the target, which is flushed to disk and
// renamed over the target only once everything was written. A crash, a full disk, a
// cancel or a failed render therefore leaves the previous file exactly as it was and
// no half-written file behind.
//
//   DurableFile file;
//   if (!file.open(path)) ...           the temporary file exists
//   write through file.stream() ...     (seeking is allowed)
//   if (!file.commit()) ...             flushed, synced, renamed; false leaves nothing
//   (destroyed without commit: the temporary file is removed)
//
// A symbolic link is followed: the file it names is replaced, not the link. The new
// file keeps the permissions of the one it replaces.
#pragma once

#include <cstdio>
#include <string>

// Removes the temporary files DurableFile left in `folder` when its process was killed
// mid-save ("NAME.saving-PID-N" whose PID no longer runs). Files of live processes,
// ours included, stay. Returns how many were removed. An empty folder is the current one.
int removeAbandonedTemporaryFiles(const std::string& folder);

class DurableFile {
public:
    DurableFile() = default;
    ~DurableFile() { discard(); }
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // Creates the temporary file. False (errorNumber() says why) when it cannot be made.
    bool open(const std::string& path);
    std::FILE* stream() const { return stream_; }
    // Flushes and syncs the data, closes, renames over the target and syncs the folder.
    // False on any failure, which removes the temporary file and leaves the target.
    bool commit();
    // Closes and removes the temporary file; the target is not touched.
    void discard();

    bool isOpen() const { return stream_ != nullptr; }
    const std::string& targetPath() const { return target_; }
    const std::string& temporaryPath() const { return temporary_; }
    // The errno of the first failure (0 when none).
    int errorNumber() const { return error_; }

private:
    std::FILE* stream_ = nullptr;
    std::string target_;
    std::string temporary_;
    int error_ = 0;
};
