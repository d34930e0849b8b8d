/*
 * Picks the folder a file dialog opens in. It tries, in order, the current document's folder, the
 * last folder recorded by noteUsed, a caller-given user folder and the home directory, and takes
 * the first one that is non-empty and still a directory.
 */
#include "Document/DialogFolders.h"

#include "Paths.h"

namespace {

std::string withSlash(std::string folder)
{
    // An empty folder stays empty so that it still fails the emptiness check, and "docs" becomes
    // "docs/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

void DialogFolders::noteUsed(const std::string& path)
{
    const std::string folder = paths::folderOf(path);
    if (!folder.empty()) lastFolder_ = folder;
}

std::string DialogFolders::startFolder(const std::string& documentPath, const std::string& userFolder) const
{
    const std::string candidates[] = {paths::folderOf(documentPath), lastFolder_, userFolder, paths::homeDir()};
    for (const std::string& folder : candidates) {
        if (!folder.empty() && paths::isDirectory(folder)) return withSlash(folder);
    }
    // This is reached only when every candidate is empty or no longer exists.
    return "/";
}

std::string DialogFolders::documentFolder(const std::string& documentPath) const
{
    return startFolder(documentPath, paths::documentsDir());
}

std::string DialogFolders::imageFolder(const std::string& documentPath) const
{
    return startFolder(documentPath, paths::picturesDir());
}

std::string DialogFolders::savePath(const std::string& documentPath) const
{
    const std::string name = documentPath.empty() ? std::string() : paths::fileNameOf(documentPath);
    // A document at "/a/b.art" offers "/a/b.art" if "/a" exists, and an unsaved one offers the
    // start folder plus UNTITLED_DOCUMENT_NAME.
    return documentFolder(documentPath) + (name.empty() ? UNTITLED_DOCUMENT_NAME : name);
}
