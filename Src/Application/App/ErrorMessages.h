// The words for every error code the program can stop with.
#pragma once

#include <cstdint>
#include <string>

// File codes beside the engine's (GfxError).
enum : int32_t {
    FILE_ERR_CANNOT_OPEN = 1000,
    FILE_ERR_UNSUPPORTED_FORMAT = 1001,
};

// The message for `code`; every message ends with a line break.
std::string messageFor(int32_t code);

// A failed save in full: the code's message, then the file and the system's reason
// (`systemError` as an errno value; 0 when the system gave none), so the user can
// tell a read-only folder from a full disk.
std::string saveFailureMessage(int32_t code, const std::string& path, int systemError);
