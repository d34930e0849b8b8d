#include "Export/PinFileNames.h"

#include "Export/ExportSettings.h"
#include "Support/Utf8Text.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view REPLACED = "\\/:?\"<>| ";
// Up to four characters after the dot count as an extension (".png", ".jpeg").
constexpr std::size_t LONGEST_EXTENSION = 1 + 4;

}  // namespace

std::string cleanPinName(const std::string& name)
{
    std::string cleaned = utf8Prefix(name, PIN_FILE_NAME_MAX_BYTES, PIN_FILE_NAME_MAX_BYTES);
    for (char& c : cleaned)
        if (REPLACED.find(c) != std::string_view::npos) c = '_';
    return cleaned;
}

std::string pinFileName(const std::string& basePath, int32_t fileType, int32_t pinNumber, const std::string& pinName)
{
    // Only a dot in the file's own name starts an extension, never one in a folder's.
    const std::size_t slash = basePath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = basePath.rfind('.');
    std::string stem = basePath;
    std::string extension = exportExtension(fileType);
    if (dot != std::string::npos && dot >= nameStart) {
        const std::size_t length = basePath.size() - dot;
        if (length > 1 && length <= LONGEST_EXTENSION) {
            stem = basePath.substr(0, dot);
            extension = basePath.substr(dot);
        }
    }
    char number[16];
    std::snprintf(number, sizeof number, "_%03d", pinNumber);
    return stem + number + cleanPinName(pinName) + extension;
}
