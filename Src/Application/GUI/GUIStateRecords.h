// Tagged records as the interface writes its groups into the application state file
// (the saved layout, the swatches): a 16-bit tag, a 32-bit length and the data, all
// little-endian. A group opens with a one-byte marker record; reading a group stops at
// the first tag it does not know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline void putStateU16(std::vector<uint8_t>* out, uint16_t value)
{
    out->push_back(static_cast<uint8_t>(value & 0xFF));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

inline void putStateU32(std::vector<uint8_t>* out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
}

inline uint32_t readStateU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A record of 32-bit fields.
inline void putStateRecord(std::vector<uint8_t>* out, uint16_t tag, const std::vector<int32_t>& fields)
{
    putStateU16(out, tag);
    putStateU32(out, static_cast<uint32_t>(fields.size() * 4));
    for (int32_t field : fields) putStateU32(out, static_cast<uint32_t>(field));
}

// A record of bytes.
inline void putStateBytes(std::vector<uint8_t>* out, uint16_t tag, const uint8_t* data, size_t size)
{
    putStateU16(out, tag);
    putStateU32(out, static_cast<uint32_t>(size));
    out->insert(out->end(), data, data + size);
}

// The one-byte record that opens (or closes) a group.
inline void putStateMarker(std::vector<uint8_t>* out, uint16_t tag, uint8_t marker)
{
    putStateBytes(out, tag, &marker, 1);
}

// Walks the records of a group: next() gives each whole record in turn and stops
// (false) at the end of the data or at a record that runs past it.
struct StateRecordReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;       // the first byte not yet consumed
    uint16_t tag = 0;    // of the record next() gave
    uint32_t length = 0;
    const uint8_t* body = nullptr;

    StateRecordReader(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}
    bool next()
    {
        if (size - at < 6) return false;
        const uint16_t nextTag = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        const uint32_t nextLength = readStateU32(data + at + 2);
        if (nextLength > size - at - 6) return false;  // a short file ends the group
        tag = nextTag;
        length = nextLength;
        body = data + at + 6;
        return true;
    }
    // Counts the record next() gave as read.
    void consume() { at += 6 + length; }
};
