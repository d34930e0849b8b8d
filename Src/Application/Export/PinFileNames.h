// PinFileNames — the file names of a pin export: one file per pin, named after the
// path chosen in the save dialog, the pin's number and its name.
//
//   base path  /art/sky.png, pin 3 named "Dawn view"  →  /art/sky_003Dawn_view.png
//
// The base path's extension (a dot and one to four characters in its last path
// component) ends every name; a base path without one gets the type's extension.
// The pin's name has each of \ / : ? " < > | and space replaced by "_", and is cut to
// 256 bytes (whole UTF-8 characters).
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::size_t PIN_FILE_NAME_MAX_BYTES = 256;

// The pin name as it goes into a file name.
std::string cleanPinName(const std::string& name);
// The file of pin `pinNumber` (1-based; written with at least three digits).
std::string pinFileName(const std::string& basePath, int32_t fileType, int32_t pinNumber, const std::string& pinName);
