// The raw canvas blob's byte format. Index:
// [SECTION] Write buffer and read cursor
// [SECTION] Point codecs
// [SECTION] Version-3 simplification and splitting
// [SECTION] Records
// [SECTION] Header items
// [SECTION] Parser
#include "GfxBlobFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ----------------------------------------------------------------------------------
// [SECTION] Write buffer and read cursor
// ----------------------------------------------------------------------------------
bool GfxBlobBuffer::reserve(size_t extra)
{
    // Once an allocation has failed, every later reserve, and with it every put call, does
    // nothing. A writer can therefore emit a whole record and check failed() once at the end, as
    // gfxBlobPutRecord does.
    if (failed_) return false;
    if (extra <= capacity_ - size_) return true;
    // The new capacity is the old one plus at least extra, so the request always fits afterwards.
    // With capacity 100, size 90 and extra 20, it becomes 100 plus the larger of
    // GFX_BLOB_GROWTH_BYTES and 20. An existing block is resized; a first write allocates.
    size_t wanted = capacity_ + std::max(GFX_BLOB_GROWTH_BYTES, extra);
    void* grown = data_ ? allocator_.resize(data_, wanted) : allocator_.allocate(wanted);
    // data_ and capacity_ are not updated on failure.
    if (!grown) {
        failed_ = true;
        return false;
    }
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = wanted;
    return true;
}

// Hands the written bytes to the caller and leaves the buffer empty, with no block of its own; a
// buffer that never wrote returns null. When there is slack the block is first shrunk to size_,
// and if that resize fails the larger block is returned as it is.
uint8_t* GfxBlobBuffer::takeData()
{
    uint8_t* data = data_;
    if (data && size_ > 0 && size_ < capacity_)
        if (auto* trimmed = static_cast<uint8_t*>(allocator_.resize(data, size_))) data = trimmed;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return data;
}

void GfxBlobBuffer::putBytes(const void* bytes, size_t count)
{
    // Zero-byte writes return before reserve, so they neither allocate nor touch a failed buffer.
    if (count == 0 || !reserve(count)) return;
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
}

void GfxBlobBuffer::putInt32(int32_t value)
{
    // Integers are stored little-endian whatever the host: 0x01020304 is written as the bytes 04
    // 03 02 01.
    uint8_t bytes[4];
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    putBytes(bytes, 4);
}

void GfxBlobBuffer::putFloat(float value)
{
    // The float's bit pattern is copied into an integer and written through the little-endian
    // path, so readFloat restores it bit for bit.
    int32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    putInt32(bits);
}

void GfxBlobBuffer::putFloats(const float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) putFloat(values[i]);
}

// Overwrites four bytes that were already written, in putInt32's byte order. A failed buffer, or a
// range running past size_, is left alone, so this call never grows the buffer.
void GfxBlobBuffer::patchInt32(size_t offset, int32_t value)
{
    if (failed_ || offset + 4 > size_) return;
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) data_[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

bool GfxBlobCursor::readBytes(void* target, size_t count)
{
    // take returns null and marks the cursor cut short when fewer than count bytes remain; target
    // is then left untouched.
    const uint8_t* bytes = take(count);
    if (!bytes) return false;
    if (count) std::memcpy(target, bytes, count);
    return true;
}

// Mirrors putInt32, with byte 0 the lowest. On a short read *value is not written, which lets the
// header readers keep their defaults.
bool GfxBlobCursor::readInt32(int32_t* value)
{
    const uint8_t* b = take(4);
    if (!b) return false;
    *value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                  static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool GfxBlobCursor::readFloat(float* value)
{
    int32_t bits = 0;
    if (!readInt32(&bits)) return false;
    std::memcpy(value, &bits, 4);
    return true;
}

// Every element is attempted even after a failure. Once one read is short no later four-byte read
// can succeed, and the result is false if any read failed.
bool GfxBlobCursor::readFloats(float* values, int32_t count)
{
    bool all = true;
    for (int32_t i = 0; i < count; ++i) all = readFloat(&values[i]) && all;
    return all;
}

// The only place the position moves. A short take consumes nothing and sets cutShort_, which stays
// set, so callers can run a sequence of reads and ask once whether the blob ended early.
const uint8_t* GfxBlobCursor::take(size_t count)
{
    if (count > remaining()) {
        cutShort_ = true;
        return nullptr;
    }
    const uint8_t* start = bytes_ + position_;
    position_ += count;
    return start;
}

// ----------------------------------------------------------------------------------
// [SECTION] Point codecs
// ----------------------------------------------------------------------------------
namespace {

// One step is 1/32 unit in 5-byte deltas and 1/4 unit in 3-byte deltas.
constexpr float UNIT_DELTA5 = 1.0f / 32.0f;
constexpr float UNIT_DELTA3 = 1.0f / 4.0f;
// The largest 5-byte step is 16383 / 32 = 511.96875 units per axis; the largest 3-byte step is 255
// / 4 = 63.75.
constexpr uint32_t MAX_QUANTA_DELTA5 = (1u << 14) - 1;  // 9 integer bits, 5 fraction bits
constexpr uint32_t MAX_QUANTA_DELTA3 = 255;             // 6 integer bits, 2 fraction bits

// IMPORTANT: the writer and the reader move the running position with this one
// function, so both land on the same float and errors never accumulate.
void stepAxis(float* position, uint32_t quanta, bool negative, float unit)
{
    float step = static_cast<float>(quanta) * unit;
    *position = negative ? *position - step : *position + step;
}

// Quantizes the distance from the running position to the target on one axis and
// moves the running position by what the reader will decode.
void quantizeAxis(float* position, float target, float unit, uint32_t maxQuanta, uint32_t* quanta, bool* negative)
{
    // delta is measured from the running position, not from the previous target, so rounding left
    // by earlier deltas is taken up by this one.
    float delta = target - *position;
    // A non-finite target or position writes a zero step rather than an undefined quantity.
    if (!std::isfinite(delta)) delta = 0;
    *negative = delta < 0;
    // Example with 5-byte deltas: position 0 and target 1.03 give 1.03 × 32 = 32.96, rounded to 33
    // quanta, so the position becomes 1.03125. The next delta is taken from 1.03125.
    float steps = std::round(std::fabs(delta) / unit);
    *quanta = steps >= static_cast<float>(maxQuanta) ? maxQuanta : static_cast<uint32_t>(steps);
    stepAxis(position, *quanta, *negative, unit);
}

}  // namespace

// Versions 0 and GFX_BLOB_VERSION_DELTA5 use 5-byte deltas; 1 and GFX_BLOB_VERSION_DELTA3 use
// 3-byte deltas. The result 0 means the version has no delta format, which the freehand reader
// refuses.
int32_t gfxBlobDeltaBytes(int32_t version)
{
    if (version == 0 || version == GFX_BLOB_VERSION_DELTA5) return 5;
    if (version == 1 || version == GFX_BLOB_VERSION_DELTA3) return 3;
    return 0;
}

// Caps pressure at GFX_BLOB_MAX_PRESSURE, scales it and truncates to an integer code. Zero,
// negative and NaN pressures give 0; a pressure of 0.5, if under the cap, gives 512 with 1024
// levels.
int32_t gfxBlobPressureCode(float pressure, int32_t levels)
{
    if (!(pressure > 0)) return 0;  // negative and NaN
    return static_cast<int32_t>(std::min(pressure, GFX_BLOB_MAX_PRESSURE) * static_cast<float>(levels));
}

// Writes a 32-bit little-endian word and one more byte. The running position also takes the
// decoded pressure, so writer and reader agree on all three values.
void gfxBlobEncodeDelta5(GfxSample* position, const GfxSample& target, uint8_t out[5])
{
    uint32_t qx = 0, qy = 0;
    bool nx = false, ny = false;
    quantizeAxis(&position->x, target.x, UNIT_DELTA5, MAX_QUANTA_DELTA5, &qx, &nx);
    quantizeAxis(&position->y, target.y, UNIT_DELTA5, MAX_QUANTA_DELTA5, &qy, &ny);
    auto code = static_cast<uint32_t>(gfxBlobPressureCode(target.pressure, 1024));
    position->pressure = static_cast<float>(code) / 1024.0f;
    // Word layout: bits 0–13 hold the x quanta, bit 14 the x sign, bits 15–28 the y quanta, bit 29
    // the y sign, and bits 30–31 the top two bits of the pressure code. out[4] holds the code's
    // low eight bits, so code 512 gives top bits 2 and out[4] = 0.
    uint32_t word = qx | (nx ? 1u << 14 : 0) | qy << 15 | (ny ? 1u << 29 : 0) | (code >> 8) << 30;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
    out[4] = static_cast<uint8_t>(code);
}

// Three bytes: the unsigned x and y quanta, then a byte with the y sign in bit 7, the x sign in
// bit 6 and the pressure code in bits 0–5.
void gfxBlobEncodeDelta3(GfxSample* position, const GfxSample& target, uint8_t out[3])
{
    uint32_t qx = 0, qy = 0;
    bool nx = false, ny = false;
    quantizeAxis(&position->x, target.x, UNIT_DELTA3, MAX_QUANTA_DELTA3, &qx, &nx);
    quantizeAxis(&position->y, target.y, UNIT_DELTA3, MAX_QUANTA_DELTA3, &qy, &ny);
    auto code = static_cast<uint32_t>(gfxBlobPressureCode(target.pressure, 64));
    position->pressure = static_cast<float>(code) / 64.0f;
    out[0] = static_cast<uint8_t>(qx);
    out[1] = static_cast<uint8_t>(qy);
    out[2] = static_cast<uint8_t>((ny ? 0x80 : 0) | (nx ? 0x40 : 0) | code);
}

void gfxBlobDecodeDelta5(GfxSample* position, const uint8_t in[5])
{
    uint32_t word = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                    static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
    // The sign bit becomes the bool argument directly. Because stepAxis is the same function the
    // writer used, the decoded position matches the writer's running position exactly.
    stepAxis(&position->x, word & MAX_QUANTA_DELTA5, (word >> 14) & 1, UNIT_DELTA5);
    stepAxis(&position->y, (word >> 15) & MAX_QUANTA_DELTA5, (word >> 29) & 1, UNIT_DELTA5);
    // Rebuilds the code from the top two bits of the word and the low eight of in[4], then divides
    // by 1024 as the writer did.
    uint32_t code = (word >> 30) << 8 | in[4];
    position->pressure = static_cast<float>(code) / 1024.0f;
}

void gfxBlobDecodeDelta3(GfxSample* position, const uint8_t in[3])
{
    stepAxis(&position->x, in[0], (in[2] & 0x40) != 0, UNIT_DELTA3);
    stepAxis(&position->y, in[1], (in[2] & 0x80) != 0, UNIT_DELTA3);
    position->pressure = static_cast<float>(in[2] & 0x3F) / 64.0f;
}

// ----------------------------------------------------------------------------------
// [SECTION] Version-3 simplification and splitting
// ----------------------------------------------------------------------------------
namespace {

// Distance from p to the closed segment ab, computed in double. t is p's projection onto ab
// clamped to 0–1, so points beyond an end measure to that end, and a zero-length segment measures
// to a.
float distanceToSegment(const GfxSample& p, const GfxSample& a, const GfxSample& b)
{
    double abx = b.x - a.x, aby = b.y - a.y;
    double apx = p.x - a.x, apy = p.y - a.y;
    double lengthSquared = abx * abx + aby * aby;
    double t = lengthSquared > 0 ? std::clamp((apx * abx + apy * aby) / lengthSquared, 0.0, 1.0) : 0.0;
    double dx = apx - t * abx, dy = apy - t * aby;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// True when every point strictly between from and to lies within GFX_BLOB_SIMPLIFY_TOLERANCE of
// the chord joining them; the negated comparison also fails NaN distances. Adjacent indices have
// no points between them and always fit.
bool skippedPointsFit(const GfxSample* points, int32_t from, int32_t to)
{
    for (int32_t i = from + 1; i < to; ++i)
        if (!(distanceToSegment(points[i], points[from], points[to]) <= GFX_BLOB_SIMPLIFY_TOLERANCE)) return false;
    return true;
}

// Equal parts a segment is written in so that no part reaches `limit` on either axis.
int32_t splitParts(const GfxSample& a, const GfxSample& b, float limit)
{
    // Example: a segment 100 long on x with limit 60 gives floor(100/60) + 1 = 2 parts of 50. A
    // segment exactly 60 long also gives 2 parts of 30, since a part must stay below the limit.
    // The result is capped at GFX_BLOB_MAX_SPLIT_PARTS.
    float longest = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    if (!(longest >= limit)) return 1;  // also NaN
    float parts = std::floor(longest / limit) + 1;
    return parts >= static_cast<float>(GFX_BLOB_MAX_SPLIT_PARTS) ? GFX_BLOB_MAX_SPLIT_PARTS
                                                                 : static_cast<int32_t>(parts);
}

GfxSample lerpSample(const GfxSample& a, const GfxSample& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.pressure + (b.pressure - a.pressure) * t};
}

// 3-byte versions split at GFX_BLOB_SPLIT_DELTA3 and all others at GFX_BLOB_SPLIT_DELTA5, matching
// the delta size putFreehandPoints picks.
float splitLimit(int32_t version) { return gfxBlobDeltaBytes(version) == 3 ? GFX_BLOB_SPLIT_DELTA3 : GFX_BLOB_SPLIT_DELTA5; }

}  // namespace

// Greedy simplification into out. From each kept point it looks at most GFX_BLOB_SIMPLIFY_WINDOW
// points ahead and keeps the farthest one whose skipped points all lie near the chord. The first
// and last points are always kept; it returns false only when out cannot take a push.
bool gfxBlobSimplifyPoints(const GfxSample* points, int32_t count, GfxPool<GfxSample>* out)
{
    out->reset();
    if (count <= 0) return true;
    if (!out->push(points[0])) return false;
    int32_t kept = 0;
    // Each pass moves kept forward by at least one, so the loop ends, and it ends exactly on count
    // − 1 after pushing the last point.
    while (kept < count - 1) {
        int32_t reach = kept + 1;
        int32_t last = std::min(count - 1, kept + GFX_BLOB_SIMPLIFY_WINDOW);
        // The search stops at the first end that does not fit, even if a later one would. With
        // kept 0, if ends 2 and 3 fit but point 2 lies off the chord from 0 to 4, reach is 3.
        for (int32_t end = kept + 2; end <= last && skippedPointsFit(points, kept, end); ++end) reach = end;
        if (!out->push(points[reach])) return false;
        kept = reach;
    }
    return true;
}

// ----------------------------------------------------------------------------------
// [SECTION] Records
// ----------------------------------------------------------------------------------
namespace {

bool allFinite(const float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

bool sampleFinite(const GfxSample& s) { return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.pressure); }

void putSample(GfxBlobBuffer* buffer, const GfxSample& sample)
{
    buffer->putFloat(sample.x);
    buffer->putFloat(sample.y);
    buffer->putFloat(sample.pressure);
}

// Stored pressures are 0 to 1; anything else from a file is brought back into range
// (NaN stays NaN and is refused by the finiteness check).
bool getSample(GfxBlobCursor* cursor, GfxSample* sample)
{
    // The && chain stops at the first short read, leaving the later fields as they were; the
    // pressure is clamped either way.
    bool read = cursor->readFloat(&sample->x) && cursor->readFloat(&sample->y) && cursor->readFloat(&sample->pressure);
    if (sample->pressure < 0) sample->pressure = 0;
    if (sample->pressure > 1) sample->pressure = 1;
    return read;
}

// Freehand points: count, the first point as floats, then one delta per point,
// each taken from where the reader will have put the previous one. Long segments
// are written as equal parts so every delta fits.
void putFreehandPoints(GfxBlobBuffer* buffer, const GfxSample* points, int32_t count, int32_t version)
{
    // Only versions where gfxBlobDeltaBytes gives 3 use 3-byte deltas. Every other version,
    // including an unknown one, is written with 5-byte deltas.
    const bool small = gfxBlobDeltaBytes(version) == 3;
    const float limit = splitLimit(version);
    // The stored count is the number of points after splitting, not count. Three points whose two
    // segments split into 2 and 1 parts give 1 + 2 + 1 = 4.
    int64_t written = count > 0 ? 1 : 0;
    for (int32_t i = 1; i < count; ++i) written += splitParts(points[i - 1], points[i], limit);
    if (written > INT32_MAX) written = INT32_MAX;  // unreachable with real strokes; keeps the count honest
    buffer->putInt32(static_cast<int32_t>(written));
    // A zero or negative count stores just a count of 0, which getFreehandPoints refuses as
    // invalid.
    if (count <= 0) return;
    putSample(buffer, points[0]);
    // The running position starts exactly at the first point, since that point is stored as full
    // floats.
    GfxSample position = points[0];
    uint8_t delta[5];
    int64_t emitted = 1;
    // emitted never passes written, so the deltas always match the stored count, even when it was
    // capped.
    for (int32_t i = 1; i < count && emitted < written; ++i) {
        int32_t parts = splitParts(points[i - 1], points[i], limit);
        for (int32_t part = 1; part <= parts && emitted < written; ++part, ++emitted) {
            // The last part lands on the real point; the parts before it are even interpolations,
            // pressure included, e.g. at 1/2 for the first of two parts.
            GfxSample target = part == parts ? points[i]
                                             : lerpSample(points[i - 1], points[i], static_cast<float>(part) / parts);
            if (small) {
                gfxBlobEncodeDelta3(&position, target, delta);
                buffer->putBytes(delta, 3);
            } else {
                gfxBlobEncodeDelta5(&position, target, delta);
                buffer->putBytes(delta, 5);
            }
        }
    }
}

// Reads a freehand point list into the shared pool and points the record at it, so the record's
// points stay valid only until the pool is reset by the next point read. It returns cut-short
// before reserving anything when the declared points need more bytes than are left.
int32_t getFreehandPoints(GfxBlobCursor* cursor, int32_t version, GfxPool<GfxSample>* points, GfxBlobRecord* record)
{
    const int32_t deltaBytes = gfxBlobDeltaBytes(version);
    if (deltaBytes == 0) return GFX_ERR_INVALID;
    int32_t count = 0;
    if (!cursor->readInt32(&count)) return GFX_BLOB_READ_CUT_SHORT;
    // A stored list always holds at least its first point, so zero or negative counts are invalid.
    if (count < 1) return GFX_ERR_INVALID;
    // All points must be there before room is made for them.
    if (static_cast<uint64_t>(count - 1) * static_cast<uint64_t>(deltaBytes) + 12 > cursor->remaining())
        return GFX_BLOB_READ_CUT_SHORT;
    // Example: 10 points with 3-byte deltas need 12 bytes for the first point plus 9 × 3 = 27, 39
    // in all. After that check no read below can run short, which is why getSample's result and
    // take's pointer go unchecked.
    points->reset();
    if (!points->reserveMore(count)) return GFX_ERR_FAILED;
    GfxSample position;
    getSample(cursor, &position);
    if (!sampleFinite(position)) return GFX_ERR_INVALID;
    points->push(position);
    for (int32_t i = 1; i < count; ++i) {
        const uint8_t* delta = cursor->take(static_cast<size_t>(deltaBytes));
        if (deltaBytes == 3) gfxBlobDecodeDelta3(&position, delta);
        else gfxBlobDecodeDelta5(&position, delta);
        points->push(position);
    }
    record->points = points->data();
    record->pointCount = count;
    return GFX_BLOB_READ_OK;
}

// Corner lists are stored as full 12-byte samples, one per point, with no deltas. They follow the
// same count rule and share the pool in the same way as freehand lists.
int32_t getCornerPoints(GfxBlobCursor* cursor, GfxPool<GfxSample>* points, GfxBlobRecord* record)
{
    int32_t count = 0;
    if (!cursor->readInt32(&count)) return GFX_BLOB_READ_CUT_SHORT;
    if (count < 1) return GFX_ERR_INVALID;
    // The declared count times 12 bytes must be present before the pool grows, so a large count in
    // a short blob never causes a large reservation.
    if (static_cast<uint64_t>(count) * 12 > cursor->remaining()) return GFX_BLOB_READ_CUT_SHORT;
    points->reset();
    if (!points->reserveMore(count)) return GFX_ERR_FAILED;
    for (int32_t i = 0; i < count; ++i) {
        GfxSample sample;
        getSample(cursor, &sample);
        if (!sampleFinite(sample)) return GFX_ERR_INVALID;
        points->push(sample);
    }
    record->points = points->data();
    record->pointCount = count;
    return GFX_BLOB_READ_OK;
}

// Reads the payload for r->type, which the caller has already set. Returns GFX_BLOB_READ_CUT_SHORT
// when the blob ends inside it, GFX_ERR_INVALID for an unknown type or a non-finite float, and
// otherwise GFX_BLOB_READ_OK. Short reads are reported before non-finite values.
int32_t getPayload(GfxBlobCursor* cursor, int32_t version, GfxPool<GfxSample>* points, GfxBlobRecord* r)
{
    bool read = true;
    bool finite = true;
    switch (r->type) {
    case 1: return getFreehandPoints(cursor, version, points, r);
    case 3:
    case 4: return getCornerPoints(cursor, points, r);
    case 2:
        // Type 2 is two 12-byte samples, 24 bytes in all.
        read = getSample(cursor, &r->start) && getSample(cursor, &r->end);
        finite = sampleFinite(r->start) && sampleFinite(r->end);
        break;
    case 5:
    case 6:
        // Types 5 and 6 take five floats (20 bytes); type 7 takes the same plus three ints (32
        // bytes).
        read = cursor->readFloats(r->shape, 5);
        finite = allFinite(r->shape, 5);
        break;
    case 7:
        read = cursor->readFloats(r->shape, 5) && cursor->readInt32(&r->textureWidth) &&
               cursor->readInt32(&r->textureHeight) && cursor->readInt32(&r->imageIndex);
        finite = allFinite(r->shape, 5);
        break;
    case 12:
        // Type 12 is 80 bytes: a layer index, two opacities, a 16-float matrix and a scale. The
        // layer index is range-checked later by checkReferences, not here.
        read = cursor->readInt32(&r->layerIndex) && cursor->readFloat(&r->upperOpacity) &&
               cursor->readFloat(&r->lowerOpacity) && cursor->readFloats(r->matrix, 16) && cursor->readFloat(&r->scale);
        finite = std::isfinite(r->upperOpacity) && std::isfinite(r->lowerOpacity) && allFinite(r->matrix, 16) &&
                 std::isfinite(r->scale);
        break;
    case 13:
    case 51:
        // Types 13 and 51 are a matrix and a scale, 68 bytes.
        read = cursor->readFloats(r->matrix, 16) && cursor->readFloat(&r->scale);
        finite = allFinite(r->matrix, 16) && std::isfinite(r->scale);
        break;
    case 14:
        read = cursor->readFloats(r->shape, 4);
        finite = allFinite(r->shape, 4);
        break;
    case 15:
        // Type 15 is 156 bytes: a layer index, a four-float source rectangle, then two
        // matrix-and-scale pairs.
        read = cursor->readInt32(&r->layerIndex) && cursor->readFloats(r->sourceRect, 4) &&
               cursor->readFloats(r->matrix, 16) && cursor->readFloat(&r->scale) &&
               cursor->readFloats(r->clipMatrix, 16) && cursor->readFloat(&r->clipScale);
        finite = allFinite(r->sourceRect, 4) && allFinite(r->matrix, 16) && std::isfinite(r->scale) &&
                 allFinite(r->clipMatrix, 16) && std::isfinite(r->clipScale);
        break;
    case 52:
        // Type 52 is 24 bytes: an integer pen type followed by five floats.
        read = cursor->readInt32(&r->penType) && cursor->readFloat(&r->penNoise) && cursor->readFloat(&r->penWidth) &&
               cursor->readFloat(&r->penWidthSensitivity) && cursor->readFloat(&r->penOpacity) &&
               cursor->readFloat(&r->penOpacitySensitivity);
        finite = std::isfinite(r->penNoise) && std::isfinite(r->penWidth) && std::isfinite(r->penWidthSensitivity) &&
                 std::isfinite(r->penOpacity) && std::isfinite(r->penOpacitySensitivity);
        break;
    // The colour is three raw bytes and the erase mode a plain int, so neither can be non-finite
    // and finite stays true.
    case 53: read = cursor->readBytes(r->colour, 3); break;
    case 54: read = cursor->readInt32(&r->eraseMode); break;
    default: return GFX_ERR_INVALID;
    }
    if (!read) return GFX_BLOB_READ_CUT_SHORT;
    return finite ? static_cast<int32_t>(GFX_BLOB_READ_OK) : static_cast<int32_t>(GFX_ERR_INVALID);
}

}  // namespace

// Accepts 1–7, 12–15 and 51–54, exactly the types that getPayload and gfxBlobPutRecord handle.
bool gfxBlobIsRecordType(int32_t type)
{
    return (type >= 1 && type <= 7) || (type >= 12 && type <= 15) || (type >= 51 && type <= 54);
}

// Writes the type, then its payload in the layout getPayload reads. Returns false for an unknown
// type, with nothing written, or when the buffer has failed. scratch is overwritten, and only by
// simplified freehand records.
bool gfxBlobPutRecord(GfxBlobBuffer* buffer, const GfxBlobRecord& r, int32_t version, GfxPool<GfxSample>* scratch)
{
    if (!gfxBlobIsRecordType(r.type)) return false;
    buffer->putInt32(r.type);
    switch (r.type) {
    case 1:
        // Only 3-byte versions simplify, and only strokes of at least GFX_BLOB_SIMPLIFY_MIN_POINTS
        // points. The reader sees nothing but the smaller count.
        if (gfxBlobDeltaBytes(version) == 3 && r.pointCount >= GFX_BLOB_SIMPLIFY_MIN_POINTS) {
            if (!gfxBlobSimplifyPoints(r.points, r.pointCount, scratch)) return false;
            putFreehandPoints(buffer, scratch->data(), scratch->count(), version);
        } else {
            putFreehandPoints(buffer, r.points, r.pointCount, version);
        }
        break;
    case 2:
        putSample(buffer, r.start);
        putSample(buffer, r.end);
        break;
    case 3:
    case 4:
        // Corner lists are written whole, with no splitting; a non-positive count writes only
        // itself, which the reader refuses as invalid.
        buffer->putInt32(r.pointCount);
        for (int32_t i = 0; i < r.pointCount; ++i) putSample(buffer, r.points[i]);
        break;
    case 5:
    case 6: buffer->putFloats(r.shape, 5); break;
    case 7:
        buffer->putFloats(r.shape, 5);
        buffer->putInt32(r.textureWidth);
        buffer->putInt32(r.textureHeight);
        buffer->putInt32(r.imageIndex);
        break;
    case 12:
        buffer->putInt32(r.layerIndex);
        buffer->putFloat(r.upperOpacity);
        buffer->putFloat(r.lowerOpacity);
        buffer->putFloats(r.matrix, 16);
        buffer->putFloat(r.scale);
        break;
    case 13:
    case 51:
        buffer->putFloats(r.matrix, 16);
        buffer->putFloat(r.scale);
        break;
    case 14: buffer->putFloats(r.shape, 4); break;
    case 15:
        buffer->putInt32(r.layerIndex);
        buffer->putFloats(r.sourceRect, 4);
        buffer->putFloats(r.matrix, 16);
        buffer->putFloat(r.scale);
        buffer->putFloats(r.clipMatrix, 16);
        buffer->putFloat(r.clipScale);
        break;
    case 52:
        buffer->putInt32(r.penType);
        buffer->putFloat(r.penNoise);
        buffer->putFloat(r.penWidth);
        buffer->putFloat(r.penWidthSensitivity);
        buffer->putFloat(r.penOpacity);
        buffer->putFloat(r.penOpacitySensitivity);
        break;
    case 53: buffer->putBytes(r.colour, 3); break;
    case 54: buffer->putInt32(r.eraseMode); break;
    }
    // A write failure anywhere in the record shows up here, because a failed buffer drops every
    // later write.
    return !buffer->failed();
}

int32_t gfxBlobGetRecord(GfxBlobCursor* cursor, int32_t version, GfxPool<GfxSample>* points, GfxBlobRecord* record)
{
    *record = GfxBlobRecord{};
    // The record is first reset to a fresh GfxBlobRecord, so fields the payload does not carry
    // never keep values from the previous record.
    if (!cursor->readInt32(&record->type)) return GFX_BLOB_READ_CUT_SHORT;
    return getPayload(cursor, version, points, record);
}

// ----------------------------------------------------------------------------------
// [SECTION] Header items
// ----------------------------------------------------------------------------------
// IMPORTANT: the sketch-attribute item is 74 bytes, packed, in this order:
//   offset  0 currentLayer int          35 penType int
//           4 paperTextureMode int      39 penColour 3 bytes R, G, B
//           8 paperColour 3 bytes       42 penNoise float
//          11 paperTextureStrength      46 penWidth float
//          15 paperTint int             50 penWidthSensitivity float
//          19 paperMultiScale int       54 penOpacity float
//          23 paperImage.source int     58 penOpacitySensitivity float
//          27 paperImage.paperId int    62 eraseMode int
//          31 paperImage.encoding int   66 smoothingLevel int
//                                       70 widthScale float
// The listed fields without the paper image's encoding come to 70 bytes; the four
// others hold that encoding, which the reader needs to know whether entry 0 of the
// image table is the paper image (a non-JPEG paper is stored but not written to the
// table, and a placed JPEG would otherwise be taken for the paper).
void gfxBlobPutAttributes(GfxBlobBuffer* buffer, const GfxSketchAttributes& a)
{
    // Writes the 74-byte item field by field in the order above. paperColour and penColour take
    // three bytes each, which is why the later offsets are not multiples of four.
    buffer->putInt32(a.currentLayer);
    buffer->putInt32(a.paperTextureMode);
    buffer->putBytes(a.paperColour, 3);
    buffer->putFloat(a.paperTextureStrength);
    buffer->putInt32(a.paperTint);
    buffer->putInt32(a.paperMultiScale);
    buffer->putInt32(a.paperImage.source);
    buffer->putInt32(a.paperImage.paperId);
    buffer->putInt32(a.paperImage.encoding);
    buffer->putInt32(a.penType);
    buffer->putBytes(a.penColour, 3);
    buffer->putFloat(a.penNoise);
    buffer->putFloat(a.penWidth);
    buffer->putFloat(a.penWidthSensitivity);
    buffer->putFloat(a.penOpacity);
    buffer->putFloat(a.penOpacitySensitivity);
    buffer->putInt32(a.eraseMode);
    buffer->putInt32(a.smoothingLevel);
    buffer->putFloat(a.widthScale);
}

// Each read that runs short leaves its field untouched, so a header cut inside this item keeps the
// caller's values from that point on.
void gfxBlobGetAttributes(GfxBlobCursor* cursor, GfxSketchAttributes* a)
{
    cursor->readInt32(&a->currentLayer);
    cursor->readInt32(&a->paperTextureMode);
    cursor->readBytes(a->paperColour, 3);
    cursor->readFloat(&a->paperTextureStrength);
    cursor->readInt32(&a->paperTint);
    cursor->readInt32(&a->paperMultiScale);
    cursor->readInt32(&a->paperImage.source);
    cursor->readInt32(&a->paperImage.paperId);
    cursor->readInt32(&a->paperImage.encoding);
    cursor->readInt32(&a->penType);
    cursor->readBytes(a->penColour, 3);
    cursor->readFloat(&a->penNoise);
    cursor->readFloat(&a->penWidth);
    cursor->readFloat(&a->penWidthSensitivity);
    cursor->readFloat(&a->penOpacity);
    cursor->readFloat(&a->penOpacitySensitivity);
    cursor->readInt32(&a->eraseMode);
    cursor->readInt32(&a->smoothingLevel);
    cursor->readFloat(&a->widthScale);
}

void gfxBlobPutLayer(GfxBlobBuffer* buffer, const GfxBlobLayer& layer)
{
    // The name always takes 256 bytes in the blob: up to 255 characters are copied and the rest
    // stays zero, so the stored name is always terminated.
    char name[256] = {};
    std::memcpy(name, layer.name, strnlen(layer.name, sizeof name - 1));
    // Layer item: visible, opacity, the 256-byte name, verticesUsed, a 16-float matrix and a
    // scale, 336 bytes in all.
    buffer->putInt32(layer.visible);
    buffer->putFloat(layer.opacity);
    buffer->putBytes(name, sizeof name);
    buffer->putInt32(layer.verticesUsed);
    buffer->putFloats(layer.matrix, 16);
    buffer->putFloat(layer.scale);
}

void gfxBlobGetLayer(GfxBlobCursor* cursor, GfxBlobLayer* layer)
{
    cursor->readInt32(&layer->visible);
    cursor->readFloat(&layer->opacity);
    cursor->readBytes(layer->name, sizeof layer->name);
    // The last byte is forced to 0, so the name is terminated whatever the file holds.
    layer->name[sizeof layer->name - 1] = 0;
    cursor->readInt32(&layer->verticesUsed);
    cursor->readFloats(layer->matrix, 16);
    cursor->readFloat(&layer->scale);
}

// ----------------------------------------------------------------------------------
// [SECTION] Parser
// ----------------------------------------------------------------------------------
namespace {

// Reads a count; a negative one counts as 0.
int32_t readCount(GfxBlobCursor* cursor)
{
    // A short read leaves count at 0, so a blob that ends at a count reads as an empty list.
    int32_t count = 0;
    cursor->readInt32(&count);
    return std::max(count, 0);
}

// An empty sketch's blob ends with three zero counts (images, operations, groups).
// Passing over exactly them means that bytes left after an empty sketch's header
// always stand for something that was not read.
void skipEmptyTail(GfxBlobCursor* cursor)
{
    // Reads ahead on a copy, so the real cursor moves only when all three counts are zero and
    // nothing follows them. Otherwise it stays just after the header, and bytesRead then shows the
    // unread bytes.
    GfxBlobCursor ahead = *cursor;
    for (int i = 0; i < 3; ++i) {
        int32_t count = -1;
        if (!ahead.readInt32(&count) || count != 0) return;
    }
    if (ahead.remaining() == 0) *cursor = ahead;
}

// Drops order entries that name no layer or repeat one, moving the current layer
// down with every dropped entry below it and clamping it to the last position.
void cleanOrder(GfxPool<int32_t>* order, int32_t layerCount, int32_t* currentLayer)
{
    // current tracks where the current layer's entry ends up. Only drops at positions below the
    // original value move it.
    int32_t kept = 0;
    int32_t current = *currentLayer;
    const int32_t original = *currentLayer;
    for (int32_t i = 0; i < order->count(); ++i) {
        int32_t index = (*order)[i];
        bool valid = index >= 0 && index < layerCount;
        for (int32_t j = 0; j < kept && valid; ++j) valid = (*order)[j] != index;
        if (valid) (*order)[kept++] = index;
        else if (i < original) --current;
    }
    order->truncate(kept);
    // Example: order [2, 5, 2, 0] with 3 layers and currentLayer 3. Both 5 (out of range) and the
    // second 2 (a repeat) sit below position 3, so current becomes 1 and the order becomes [2, 0],
    // still pointing at layer 0. With nothing kept, current ends at −1.
    if (current >= kept) current = kept - 1;
    // A current layer that was valid, but whose entry and every entry before it were dropped,
    // lands on the first entry rather than on −1.
    if (original >= 0 && current < 0 && kept > 0) current = 0;
    *currentLayer = current;
}

// The image encodings the parser accepts in the image table; any other value makes the blob
// invalid.
bool validImageEncoding(int32_t encoding)
{
    return encoding == GFX_IMAGE_JPEG || encoding == GFX_IMAGE_RAW_RGBA || encoding == GFX_IMAGE_PNG ||
           encoding == GFX_IMAGE_PNG_STORED;
}

// Checks what a record refers to beyond itself.
int32_t checkReferences(const GfxBlobRecord& record, int32_t layerCount, int32_t imageCount)
{
    // Bounds are the images actually read and the layers actually read. A bad image index is
    // invalid data, while a bad layer index returns GFX_ERR_INTERNAL, like the layer checks in the
    // operation and group loops.
    if (record.type == 7 && (record.imageIndex < 0 || record.imageIndex >= imageCount)) return GFX_ERR_INVALID;
    if ((record.type == 12 || record.type == 15) && (record.layerIndex < 0 || record.layerIndex >= layerCount))
        return GFX_ERR_INTERNAL;
    return GFX_OK;
}

void finiteOr(float* value, float fallback)
{
    if (!std::isfinite(*value)) *value = fallback;
}

// A single non-finite entry replaces the whole matrix with fallback, not just that entry.
void finiteMatrixOr(float* matrix, const float* fallback)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(matrix[i])) {
            std::memcpy(matrix, fallback, 16 * sizeof(float));
            return;
        }
}

// Values the engine divides by, inverts or multiplies every width with must be
// numbers: anything else from a file falls back to the default.
void makeHeaderSafe(GfxBlobHeader* header, GfxPool<GfxBlobLayer>* layers)
{
    // The fallbacks come from freshly constructed objects, so they follow whatever those
    // constructors set.
    const GfxSketchAttributes defaults;
    GfxSketchAttributes& a = header->attributes;
    finiteOr(&a.paperTextureStrength, defaults.paperTextureStrength);
    finiteOr(&a.penNoise, defaults.penNoise);
    finiteOr(&a.penWidth, defaults.penWidth);
    finiteOr(&a.penWidthSensitivity, defaults.penWidthSensitivity);
    finiteOr(&a.penOpacity, defaults.penOpacity);
    finiteOr(&a.penOpacitySensitivity, defaults.penOpacitySensitivity);
    finiteOr(&a.widthScale, defaults.widthScale);
    const GfxBlobHeader fresh;
    finiteMatrixOr(header->view, fresh.view);
    // A non-finite scale first becomes 1; the magnitude is then clamped, so −2 becomes 2 and 0
    // becomes 1e-9.
    finiteOr(&header->viewScale, 1.0f);
    // The view scale stays where gestures keep it.
    header->viewScale = std::clamp(std::fabs(header->viewScale), 1e-9f, 50000.0f);
    const GfxBlobLayer plain;
    for (int32_t i = 0; i < layers->count(); ++i) {
        GfxBlobLayer& layer = (*layers)[i];
        finiteOr(&layer.opacity, plain.opacity);
        // Layer opacity is clamped to 0–1 after its finite fallback; layer scale gets only the
        // fallback.
        layer.opacity = std::clamp(layer.opacity, 0.0f, 1.0f);
        finiteMatrixOr(layer.matrix, plain.matrix);
        finiteOr(&layer.scale, plain.scale);
    }
}

}  // namespace

namespace {

int32_t parseBlob(GfxBlobCursor& cursor, const GfxAllocator& allocator, GfxBlobVisitor* visitor,
                  GfxBlobParseReport* report);

}  // namespace

// Parses a whole blob and passes the header, images and records to visitor in file order, filling
// report if one is given. Returns the first code other than OK from the visitor or from
// validation. A blob that simply ends early returns GFX_OK, with the report showing how far it
// got.
int32_t gfxBlobParse(const uint8_t* raw, size_t bytes, const GfxAllocator& allocator, GfxBlobVisitor* visitor,
                     GfxBlobParseReport* report)
{
    GfxBlobCursor cursor(raw, bytes);
    // The report is always filled locally, so report may be null.
    GfxBlobParseReport counted;
    const int32_t code = parseBlob(cursor, allocator, visitor, &counted);
    // A blob that ran out was read to its end: its last, incomplete item is not left
    // over, it is missing.
    counted.bytesRead = cursor.cutShort() || counted.ranOut ? bytes : cursor.position();
    if (report) *report = counted;
    return code;
}

namespace {

// A record whose points run past the end: the blob ran out there.
int32_t ranOut(GfxBlobParseReport* report)
{
    // Returning GFX_OK makes a truncated record end the parse as a success; only the flag tells
    // the caller it was incomplete.
    report->ranOut = true;
    return GFX_OK;
}

int32_t parseBlob(GfxBlobCursor& cursor, const GfxAllocator& allocator, GfxBlobVisitor* visitor,
                  GfxBlobParseReport* report)
{
    GfxBlobHeader header;
    // The header reads are unchecked: in a short blob, fields past its end keep the defaults of
    // GfxBlobHeader, and makeHeaderSafe below replaces any non-finite ones.
    cursor.readInt32(&header.version);
    gfxBlobGetAttributes(&cursor, &header.attributes);
    cursor.readFloats(header.view, 16);
    cursor.readFloat(&header.viewScale);

    // Item 4: only the entries that are there (each takes 4 bytes).
    GfxPool<int32_t> order;
    // Capping at remaining bytes / 4 keeps a huge declared count from sizing the pool, and entries
    // past the blob's end are never read.
    int32_t orderCount = std::min<int64_t>(readCount(&cursor), static_cast<int64_t>(cursor.remaining() / 4));
    // The pool is created with at least one slot even when there are no entries.
    if (!order.create(allocator, std::max(orderCount, 1), 128)) return GFX_ERR_FAILED;
    for (int32_t i = 0; i < orderCount; ++i) {
        int32_t index = -1;
        cursor.readInt32(&index);
        order.push(index);
    }

    // Item 5: layers that are at least partly there; missing fields keep their defaults.
    int32_t declared = readCount(&cursor);
    // Too many declared layers make the blob invalid outright, before anything is allocated for
    // them.
    if (declared > GFX_BLOB_MAX_LAYERS) return GFX_ERR_INVALID;
    // Rounding up counts a trailing layer even when only part of it is present. With
    // GFX_BLOB_LAYER_BYTES + 1 bytes left, two layers are read, and the second keeps its defaults
    // for almost every field.
    int64_t present = (static_cast<int64_t>(cursor.remaining()) + GFX_BLOB_LAYER_BYTES - 1) / GFX_BLOB_LAYER_BYTES;
    int32_t layerCount = static_cast<int32_t>(std::min<int64_t>(declared, present));
    GfxPool<GfxBlobLayer> layers;
    if (!layers.create(allocator, std::max(layerCount, 1), 16)) return GFX_ERR_FAILED;
    for (int32_t i = 0; i < layerCount; ++i) {
        GfxBlobLayer layer;
        gfxBlobGetLayer(&cursor, &layer);
        layers.push(layer);
    }

    // Header and layer values are repaired before the visitor sees any of them.
    makeHeaderSafe(&header, &layers);
    cleanOrder(&order, layerCount, &header.attributes.currentLayer);
    header.order = order.data();
    header.orderCount = order.count();
    // layersRead counts the order entries kept; orderEntriesDropped counts those read but removed
    // by cleanOrder.
    report->layersRead = header.orderCount;
    report->orderEntriesDropped = orderCount - header.orderCount;
    // With no layer in the order the sketch is empty: nothing else is read.
    if (header.orderCount == 0) {
        // An empty sketch is reported with no current layer and without its layer array, even if
        // layers were read.
        header.attributes.currentLayer = -1;
        skipEmptyTail(&cursor);
        return visitor->header(header);
    }
    header.layers = layers.data();
    header.layerCount = layerCount;
    // A non-zero code from the header callback stops the parse and is returned as it is.
    if (int32_t code = visitor->header(header)) return code;

    // Item 6.
    int32_t imageCount = 0;
    // imageCount ends as the number of images actually delivered, which is the bound
    // checkReferences uses for records.
    for (int32_t declaredImages = readCount(&cursor); imageCount < declaredImages; ++imageCount) {
        int32_t encoding = 0, length = 0;
        // A table cut inside an image entry ends the parse with GFX_OK; the cursor is already cut
        // short, so bytesRead reports the whole blob.
        if (!cursor.readInt32(&encoding) || !cursor.readInt32(&length)) return GFX_OK;
        if (length < 0 || !validImageEncoding(encoding)) return GFX_ERR_INVALID;
        // data points into the blob itself, so it lives only as long as raw does.
        const uint8_t* data = cursor.take(static_cast<size_t>(length));
        if (!data) return GFX_OK;
        if (int32_t code = visitor->image(imageCount, encoding, data, length)) return code;
        ++report->itemsRead;
    }

    // One point pool serves every record, and each freehand or corner record resets it. The points
    // a visitor receives are therefore valid only during that visitor call.
    GfxPool<GfxSample> points;
    if (!points.create(allocator, 256, 4096)) return GFX_ERR_FAILED;
    GfxBlobRecord record;

    // Item 7.
    for (int32_t declaredOperations = readCount(&cursor), k = 0; k < declaredOperations; ++k) {
        // Each operation names a layer and a kind. GFX_BLOB_OPERATION_LAYER_ADDED carries one int;
        // any other kind is a record type followed by its payload.
        int32_t layer = -1, kind = 0;
        if (!cursor.readInt32(&layer) || !cursor.readInt32(&kind)) return GFX_OK;
        // Layer indices refer to the layers read, not to positions in the order list.
        if (layer < 0 || layer >= layerCount) return GFX_ERR_INTERNAL;
        int32_t code = GFX_OK;
        if (kind == GFX_BLOB_OPERATION_LAYER_ADDED) {
            int32_t position = 0;
            if (!cursor.readInt32(&position)) return GFX_OK;
            code = visitor->layerAdded(layer, position);
        } else {
            // The record is reset so fields from the previous operation never carry over into this
            // one.
            record = GfxBlobRecord{};
            record.type = kind;
            code = getPayload(&cursor, header.version, &points, &record);
            // A payload cut short ends the parse as a success flagged ranOut; an invalid payload
            // returns its error code.
            if (code == GFX_BLOB_READ_CUT_SHORT) return ranOut(report);
            if (code == GFX_OK) code = checkReferences(record, layerCount, imageCount);
            // false marks records that come from the operation list; group records pass true.
            if (code == GFX_OK) code = visitor->record(layer, record, false);
        }
        if (code != GFX_OK) return code;
        ++report->itemsRead;
    }

    // Item 8.
    for (int32_t declaredGroups = readCount(&cursor), g = 0; g < declaredGroups; ++g) {
        // A group is a layer and a count of records, and each record carries its own type.
        int32_t layer = -1, count = 0;
        if (!cursor.readInt32(&layer) || !cursor.readInt32(&count)) return GFX_OK;
        if (layer < 0 || layer >= layerCount) return GFX_ERR_INTERNAL;
        // count is not capped. A negative count reads no records, and a count larger than the data
        // ends through ranOut at the first short record.
        for (int32_t i = 0; i < count; ++i) {
            int32_t code = gfxBlobGetRecord(&cursor, header.version, &points, &record);
            if (code == GFX_BLOB_READ_CUT_SHORT) return ranOut(report);
            if (code == GFX_OK) code = checkReferences(record, layerCount, imageCount);
            if (code == GFX_OK) code = visitor->record(layer, record, true);
            if (code != GFX_OK) return code;
            ++report->itemsRead;
        }
    }
    // Bytes after the last group are not read; gfxBlobParse reports how far the cursor got.
    return GFX_OK;
}

}  // namespace
