/*
 * Stores one signed 32-bit value as four little-endian bytes in a fixed file under the state
 * folder; read returns -1 when the file cannot be opened or is not exactly four bytes long.
 */
#include "Checkpoint.h"

#include "Paths.h"

#include <cstdio>
#include <filesystem>

namespace checkpoint {

std::string path() { return paths::stateDir() + "/Tessavo/Checkpoint"; }

int32_t read()
{
    FILE* f = std::fopen(path().c_str(), "rb");
    if (!f) return -1;
    // One byte more than needed, so a longer file reads five bytes and is rejected.
    unsigned char bytes[5];
    size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    if (got != 4) return -1;
    uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

bool write(int32_t value)
{
    std::string file = path();
    if (!paths::makeDirectories(std::filesystem::path(file).parent_path())) return false;
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    uint32_t v = static_cast<uint32_t>(value);
    unsigned char bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    bool ok = std::fwrite(bytes, 1, 4, f) == 4;
    // The close flushes the bytes, so its failure counts too.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

}  // namespace checkpoint
