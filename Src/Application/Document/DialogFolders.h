// DialogFolders: where the file dialogs of documents and images start.
//
// Open, Save, Save As and Import Image start in the folder of the current document,
// else in the last folder used (a path chosen in any of them, or the folder of the
// document that was closed), else in the user's documents folder (pictures for
// images), else at home. A folder that no longer exists is passed over. The save
// dialogs offer the document's own name, or "Untitled.art".
#pragma once

#include <string>

inline constexpr const char* UNTITLED_DOCUMENT_NAME = "Untitled.art";

class DialogFolders {
public:
    // The folder of `path` becomes the last folder used (nothing for a bare name).
    void noteUsed(const std::string& path);
    const std::string& lastFolder() const { return lastFolder_; }

    // The folder the dialogs start in for the document at `documentPath` ("" when it
    // has no file), ending in '/'.
    std::string documentFolder(const std::string& documentPath) const;
    std::string imageFolder(const std::string& documentPath) const;
    // What the save dialogs offer: the start folder and the document's name.
    std::string savePath(const std::string& documentPath) const;

private:
    std::string startFolder(const std::string& documentPath, const std::string& userFolder) const;

    std::string lastFolder_;
};
