/*
 * Reads and writes the ".art" container: a four-byte magic, a header chosen by its kind, then a
 * length-prefixed canvas blob. Reading goes through BoundedInput, which refuses any read or skip
 * larger than what the file or buffer still holds. This lets every length be checked before
 * allocation, whether the bytes come from a regular file or from memory. Writing builds the magic
 * and header bytes in memory, asks an ArtBlobSource for the blob, and writes both through
 * DurableFile. The blob is always released at the end. The engine-backed source and sink wrap the
 * Gfx calls for serializing, freeing and loading sketches.
 */
#include "Document/ArtFile.h"

#include "Support/DurableFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ----------------------------------------------------------------------------------
// [SECTION] Little-endian bytes
// ----------------------------------------------------------------------------------
void appendInt32(std::vector<uint8_t>& out, int32_t value)
{
    // Writes the least significant byte first: 0x01020304 becomes 04 03 02 01. Casting to unsigned
    // keeps the shifts of negative values well defined.
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void appendFloat(std::vector<uint8_t>& out, float value)
{
    // Stores the float's raw 32-bit pattern through memcpy, so the bits round-trip exactly through
    // floatAt.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendInt32(out, static_cast<int32_t>(bits));
}

int32_t int32At(const uint8_t* bytes)
{
    uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                    static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(bits);
}

float floatAt(const uint8_t* bytes)
{
    uint32_t bits = static_cast<uint32_t>(int32At(bytes));
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ----------------------------------------------------------------------------------
// [SECTION] Reading: an input that knows how much it still holds
// ----------------------------------------------------------------------------------
class BoundedInput {
public:
    virtual ~BoundedInput() = default;
    uint64_t remaining() const { return remaining_; }

    // The bound is checked before the virtual read, so a length claiming more than is left fails
    // without touching the source. remaining_ shrinks only on success.
    bool read(void* target, size_t bytes)
    {
        if (bytes > remaining_ || !readExactly(static_cast<uint8_t*>(target), bytes)) return false;
        remaining_ -= bytes;
        return true;
    }
    bool skip(uint64_t bytes)
    {
        if (bytes > remaining_ || !skipExactly(bytes)) return false;
        remaining_ -= bytes;
        return true;
    }
    bool readInt32(int32_t* value)
    {
        uint8_t bytes[4];
        if (!read(bytes, 4)) return false;
        *value = int32At(bytes);
        return true;
    }
    bool readFloat(float* value)
    {
        uint8_t bytes[4];
        if (!read(bytes, 4)) return false;
        *value = floatAt(bytes);
        return true;
    }

protected:
    virtual bool readExactly(uint8_t* target, size_t bytes) = 0;
    virtual bool skipExactly(uint64_t bytes) = 0;
    uint64_t remaining_ = 0;
};

class FileInput : public BoundedInput {
public:
    ~FileInput() override
    {
        if (fd_ >= 0) ::close(fd_);
    }

    // Regular files only: a FIFO or a device would block or never end.
    bool open(const std::string& path)
    {
        // O_NONBLOCK keeps the open from waiting on a FIFO, which S_ISREG then rejects. On a
        // failed fstat the descriptor stays in fd_ and the destructor closes it.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        struct stat info{};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
        // The size is taken once at open. Later reads rely on readExactly failing if the file has
        // since shrunk.
        remaining_ = static_cast<uint64_t>(info.st_size);
        return true;
    }

private:
    bool readExactly(uint8_t* target, size_t bytes) override
    {
        size_t done = 0;
        while (done < bytes) {
            ssize_t got = ::read(fd_, target + done, bytes - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;  // the file shrank under us, or an I/O error
            done += static_cast<size_t>(got);
        }
        return true;
    }
    // lseek itself would allow a position past the end, but skip() only calls this after checking
    // remaining_.
    bool skipExactly(uint64_t bytes) override { return ::lseek(fd_, static_cast<off_t>(bytes), SEEK_CUR) >= 0; }

    int fd_ = -1;
};

class MemoryInput : public BoundedInput {
public:
    // Does not copy or own the bytes; they must outlive the reads.
    MemoryInput(const uint8_t* bytes, size_t count) : bytes_(bytes) { remaining_ = count; }

private:
    bool readExactly(uint8_t* target, size_t bytes) override
    {
        if (bytes) std::memcpy(target, bytes_, bytes);
        bytes_ += bytes;
        return true;
    }
    bool skipExactly(uint64_t bytes) override
    {
        bytes_ += bytes;
        return true;
    }

    const uint8_t* bytes_;
};

// A pins section read from memory (its length was checked against the file first).
class ByteCursor {
public:
    ByteCursor(const uint8_t* bytes, size_t count) : bytes_(bytes), count_(count) {}
    size_t remaining() const { return count_ - position_; }
    bool readInt32(int32_t* value)
    {
        if (remaining() < 4) return false;
        *value = int32At(bytes_ + position_);
        position_ += 4;
        return true;
    }
    bool readFloat(float* value)
    {
        if (remaining() < 4) return false;
        *value = floatAt(bytes_ + position_);
        position_ += 4;
        return true;
    }
    // Returns a pointer into the cursor's buffer, not a copy, valid as long as that buffer lives.
    const uint8_t* take(size_t bytes)
    {
        if (remaining() < bytes) return nullptr;
        const uint8_t* start = bytes_ + position_;
        position_ += bytes;
        return start;
    }

private:
    const uint8_t* bytes_;
    size_t count_;
    size_t position_ = 0;
};

// ----------------------------------------------------------------------------------
// [SECTION] Header fields: read, then made safe for the controller
// ----------------------------------------------------------------------------------
// The controller indexes its paper table and divides by the scale factor with these
// values, so anything out of range falls back to the default.
void makeHeaderSafe(ArtHeader& header)
{
    // Any nonzero value becomes 1, for example 7 becomes 1.
    header.penScaleOn = header.penScaleOn != 0 ? 1 : 0;
    if (!std::isfinite(header.penScaleFactor) || header.penScaleFactor <= 0) header.penScaleFactor = 1.0f;
    if (header.paperIndex < 0 || header.paperIndex >= ART_PAPER_COUNT) header.paperIndex = 0;
    if (header.layerCounter < 1) header.layerCounter = 1;
}

// Reads in this order: layer counter, old preset id, paper index. It then skips 15 groups (360
// bytes) or 18 groups (432 bytes) before the two interface blocks.
bool readOldPresetHeader(BoundedInput& file, ArtHeader& header, int32_t ignoredGroups)
{
    int32_t oldPreset = 0;
    if (!file.readInt32(&header.layerCounter) || !file.readInt32(&oldPreset) ||
        !file.readInt32(&header.paperIndex))
        return false;
    header.penPresetId = artConvertOldPresetId(oldPreset);
    if (!file.skip(static_cast<uint64_t>(ignoredGroups) * ART_IGNORED_GROUP_BYTES)) return false;
    if (!file.read(header.interfaceBlocks, sizeof header.interfaceBlocks)) return false;
    header.hasInterfaceBlocks = true;
    return true;
}

// A short-id file reads two words, which leaves writerId[2] at 0.
bool readDocumentHeader(BoundedInput& file, ArtHeader& header, int32_t identificationWords)
{
    for (int32_t i = 0; i < identificationWords; ++i)
        if (!file.readInt32(&header.writerId[i])) return false;
    return file.readInt32(&header.penScaleOn) && file.readFloat(&header.penScaleFactor) &&
           file.readInt32(&header.paperIndex) && file.readInt32(&header.layerCounter);
}

bool isFiniteMatrix(const float* matrix)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(matrix[i])) return false;
    return true;
}

// The pins of a version-1 section. Pins past the list's capacity are skipped.
bool parsePins(ByteCursor& section, std::vector<ArtPin>& pins)
{
    // A pin is at least 16 floats plus its name-length word, with an empty name. With 680 bytes
    // left, a count above 10 is refused before anything is reserved.
    constexpr size_t SMALLEST_PIN = 64 + 4;
    int32_t count = 0;
    if (!section.readInt32(&count) || count < 0) return false;
    if (static_cast<size_t>(count) > section.remaining() / SMALLEST_PIN) return false;
    pins.reserve(static_cast<size_t>(std::min(count, ART_MAX_PINS)));
    for (int32_t i = 0; i < count; ++i) {
        ArtPin pin;
        for (float& value : pin.view)
            if (!section.readFloat(&value)) return false;
        int32_t nameBytes = 0;
        if (!section.readInt32(&nameBytes) || nameBytes < 0) return false;
        const uint8_t* name = section.take(static_cast<size_t>(nameBytes));
        if (!name) return false;
        // Pins past the capacity are still read, so the cursor stays aligned and their lengths are
        // still checked, but they are not kept.
        if (i >= ART_MAX_PINS) continue;
        // The stored length counts the terminating NUL; stop at the first NUL in any case.
        size_t length = strnlen(reinterpret_cast<const char*>(name), static_cast<size_t>(nameBytes));
        pin.name.assign(reinterpret_cast<const char*>(name), length);
        // A view that is not a number would wreck the view when the pin is applied.
        if (!isFiniteMatrix(pin.view)) std::memcpy(pin.view, ArtPin{}.view, sizeof pin.view);
        pins.push_back(std::move(pin));
    }
    return true;
}

bool readPinsSection(BoundedInput& file, ArtHeader& header)
{
    uint8_t version = 0;
    int32_t length = 0;
    // The section is a version byte and a byte length, then the body.
    if (!file.read(&version, 1) || !file.readInt32(&length) || length < 0) return false;
    // The section must leave room for the blob length word after it.
    if (static_cast<uint64_t>(length) + 4 > file.remaining()) return false;
    header.pinsSectionVersion = version;
    // An unknown version is skipped whole. Its number is recorded, and pins stay empty.
    if (version != ART_PINS_SECTION_VERSION) return file.skip(static_cast<uint64_t>(length));
    std::vector<uint8_t> section(static_cast<size_t>(length));
    if (!file.read(section.data(), section.size())) return false;
    ByteCursor cursor(section.data(), section.size());
    return parsePins(cursor, header.pins);
}

ArtReadStatus readHeader(BoundedInput& file, ArtHeader& header)
{
    if (!file.readInt32(&header.kind)) return ArtReadStatus::Damaged;
    bool complete = false;
    switch (header.kind) {
    // A plain file has nothing after the kind word.
    case ART_KIND_PLAIN: complete = true; break;
    case ART_KIND_OLD_PRESET_15: complete = readOldPresetHeader(file, header, 15); break;
    case ART_KIND_OLD_PRESET_18: complete = readOldPresetHeader(file, header, 18); break;
    case ART_KIND_DOCUMENT: complete = readDocumentHeader(file, header, 3); break;
    case ART_KIND_DOCUMENT_PINS: complete = readDocumentHeader(file, header, 3) && readPinsSection(file, header); break;
    case ART_KIND_SHORT_ID: complete = readDocumentHeader(file, header, 2); break;
    default: return ArtReadStatus::UnknownKind;
    }
    if (!complete) return ArtReadStatus::Damaged;
    // Clamping runs only on a fully read header, whatever its kind, including fields left at their
    // defaults.
    makeHeaderSafe(header);
    return ArtReadStatus::Ok;
}

ArtReadResult readArt(BoundedInput& file, ArtBlobSink& sink)
{
    ArtReadResult result;

    uint8_t magic[4];
    result.status = ArtReadStatus::NotArtFile;
    // The first three bytes are fixed and the fourth selects the format flag. A file shorter than
    // four bytes is also NotArtFile.
    if (!file.read(magic, 4) || std::memcmp(magic, ART_MAGIC_PREFIX, 3) != 0) return result;
    if (magic[3] == ART_MAGIC_FORMAT_0) result.formatFlag = 0;
    else if (magic[3] == ART_MAGIC_FORMAT_1) result.formatFlag = 1;
    else return result;

    result.status = readHeader(file, result.header);
    if (result.status != ArtReadStatus::Ok) return result;

    // N counts the raw length word and the stream, so it is at least 4, and it must
    // be there in full before N + 4 bytes are allocated.
    result.status = ArtReadStatus::Damaged;
    int32_t following = 0;
    if (!file.readInt32(&following) || following < 4 || static_cast<uint64_t>(following) > file.remaining())
        return result;
    // With following = 100, the blob gets 104 bytes. The first four are rebuilt little-endian from
    // the length, so the sink receives N and the N bytes, exactly as a source produces them.
    std::vector<uint8_t> blob(static_cast<size_t>(following) + 4);
    blob[0] = static_cast<uint8_t>(following);
    blob[1] = static_cast<uint8_t>(following >> 8);
    blob[2] = static_cast<uint8_t>(following >> 16);
    blob[3] = static_cast<uint8_t>(following >> 24);
    if (!file.read(blob.data() + 4, static_cast<size_t>(following))) return result;

    // The header is already filled in, even when the sink then rejects the blob.
    result.engineError = sink.load(blob.data(), blob.size());
    result.status = result.engineError == 0 ? ArtReadStatus::Ok : ArtReadStatus::BlobRejected;
    return result;
}

// ----------------------------------------------------------------------------------
// [SECTION] Writing: header bytes, then a temporary file renamed over the target
// ----------------------------------------------------------------------------------
// Cuts a UTF-8 name after `characters` code points.
std::string firstCharacters(const std::string& text, int32_t characters)
{
    // Steps one byte, then over any continuation bytes of the form 10xxxxxx, so the two bytes C3
    // A9 count as one character. A limit of 0 gives an empty string.
    size_t end = 0;
    int32_t counted = 0;
    while (end < text.size() && counted < characters) {
        ++end;
        while (end < text.size() && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) ++end;
        ++counted;
    }
    return text.substr(0, end);
}

std::vector<uint8_t> buildPinsSection(const std::vector<ArtPin>& pins)
{
    // The body is built first because the section's length word has to precede it. The name "abc"
    // is written as length 4, then "abc" and a 0 byte, which matches what parsePins reads back.
    std::vector<uint8_t> body;
    appendInt32(body, static_cast<int32_t>(pins.size()));
    for (const ArtPin& pin : pins) {
        for (float value : pin.view) appendFloat(body, value);
        // The name is cut at its first embedded NUL, then to 256 code points.
        std::string name = firstCharacters(pin.name.substr(0, pin.name.find('\0')), ART_MAX_PIN_NAME_CHARACTERS);
        appendInt32(body, static_cast<int32_t>(name.size() + 1));
        body.insert(body.end(), name.begin(), name.end());
        body.push_back(0);
    }
    std::vector<uint8_t> section;
    section.push_back(ART_PINS_SECTION_VERSION);
    appendInt32(section, static_cast<int32_t>(body.size()));
    section.insert(section.end(), body.begin(), body.end());
    return section;
}

std::vector<uint8_t> buildHead(const ArtHeader& header, bool withPins, int32_t format)
{
    // The kind (129 or 130) and this program's identification words are always written, whatever
    // kind and writerId the header was read with.
    std::vector<uint8_t> head(ART_MAGIC_PREFIX, ART_MAGIC_PREFIX + 3);
    head.push_back(format == 1 ? ART_MAGIC_FORMAT_1 : ART_MAGIC_FORMAT_0);
    appendInt32(head, withPins ? ART_KIND_DOCUMENT_PINS : ART_KIND_DOCUMENT);
    int32_t identification[3];
    artWriterIdentification(identification);
    for (int32_t word : identification) appendInt32(head, word);
    appendInt32(head, header.penScaleOn);
    appendFloat(head, header.penScaleFactor);
    appendInt32(head, header.paperIndex);
    appendInt32(head, header.layerCounter);
    if (withPins) {
        std::vector<uint8_t> section = buildPinsSection(header.pins);
        head.insert(head.end(), section.begin(), section.end());
    }
    return head;
}

int32_t writeDurably(const std::string& path, const std::vector<uint8_t>& head, const uint8_t* blob, size_t blobBytes,
                     int* systemError)
{
    DurableFile file;
    // errno is cleared first, so a failure that sets nothing is not blamed on an earlier call's
    // errno.
    errno = 0;
    bool written = file.open(path) &&
                   std::fwrite(head.data(), 1, head.size(), file.stream()) == head.size() &&
                   std::fwrite(blob, 1, blobBytes, file.stream()) == blobBytes;
    // A short write's errno is the reason (a full disk, a size limit); the file's own
    // record covers the open and the commit.
    int reason = file.errorNumber() ? file.errorNumber() : errno;
    // commit is reached only when both writes completed in full.
    if (written) {
        written = file.commit();
        reason = file.errorNumber();
    }
    if (written) return ART_OK;
    // When no reason was recorded, EIO is reported, so a failure never gives 0.
    if (systemError) *systemError = reason ? reason : EIO;
    return ART_ERROR_CANNOT_WRITE;
}

}  // namespace

// ----------------------------------------------------------------------------------
// [SECTION] Interface
// ----------------------------------------------------------------------------------
int32_t artConvertOldPresetId(int32_t oldId)
{
    // 3 becomes 768, and 15 becomes 3841 (high byte 15, low byte 1). 18 and above give -1.
    if (oldId < 0) return -1;
    if (oldId <= 14) return oldId * 256;
    if (oldId <= 17) return oldId * 256 + 1;
    return -1;
}

int64_t artFileModificationTime(const std::string& path)
{
    // The file is opened with O_NONBLOCK so a FIFO cannot block, and the descriptor is closed
    // before returning. A return of 0 cannot be told apart from a time of exactly 0.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat info{};
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    return known ? static_cast<int64_t>(info.st_mtime) : 0;
}

void artWriterIdentification(int32_t words[3])
{
    // 'VLMN', then major.minor and patch.tweak of the build, 16 bits each.
    int major = 0, minor = 0, patch = 0, tweak = 0;
#ifdef VELLUMIN_VERSION
    // Fields the string does not supply stay 0: "2.5" gives major 2 and minor 5.
    std::sscanf(VELLUMIN_VERSION, "%d.%d.%d.%d", &major, &minor, &patch, &tweak);
#endif
    words[0] = 0x4E4D4C56;
    words[1] = (major & 0xFFFF) << 16 | (minor & 0xFFFF);
    words[2] = (patch & 0xFFFF) << 16 | (tweak & 0xFFFF);
}

ArtReadResult readArtFile(const std::string& path, ArtBlobSink& sink)
{
    FileInput file;
    // A failed open returns the default result, whose status is CannotOpen.
    if (!file.open(path)) return ArtReadResult{};
    return readArt(file, sink);
}

ArtReadResult readArtBytes(const uint8_t* bytes, size_t count, ArtBlobSink& sink)
{
    MemoryInput input(bytes, count);
    return readArt(input, sink);
}

int32_t writeArtFile(ArtBlobSource* canvas, const ArtHeader* header, const ArtRegion* region,
                     const std::string& path, int32_t format, int* systemError)
{
    // Cleared first, so every path other than ART_ERROR_CANNOT_WRITE leaves it at 0.
    if (systemError) *systemError = 0;
    if (!canvas || !header) return ART_ERROR_NO_DOCUMENT;
    // Checked before anything is made or written, so the existing file stays as it is.
    if (format != 0 && format != 1) return ART_ERROR_UNSUPPORTED_FORMAT;

    const uint8_t* blob = nullptr;
    size_t blobBytes = 0;
    int32_t code = canvas->serialize(region, format, &blob, &blobBytes);
    if (code == ART_OK) {
        // The blob's own first word must say how many bytes follow it.
        bool wellFormed = blob && blobBytes >= 8 && blobBytes - 4 <= INT32_MAX &&
                          static_cast<size_t>(int32At(blob)) == blobBytes - 4;
        // Pins go only into whole-document saves that have pins. Otherwise kind 129 is written.
        code = wellFormed ? writeDurably(path, buildHead(*header, !region && !header->pins.empty(), format), blob,
                                         blobBytes, systemError)
                          : ART_ERROR_NO_DOCUMENT;
    }
    // Reached on every path after serialize, including its failure, so the blob is never left
    // held.
    canvas->releaseBlob();
    return code;
}

// ----------------------------------------------------------------------------------
// [SECTION] The engine's canvas behind the seams
// ----------------------------------------------------------------------------------
int32_t ArtSketchSource::serialize(const ArtRegion* region, int32_t format, const uint8_t** blob, size_t* blobBytes)
{
    *blob = nullptr;
    *blobBytes = 0;
    // Any earlier blob is freed before blob_ is replaced.
    releaseBlob();
    if (!sketch_) return ART_ERROR_NO_DOCUMENT;
    blob_ = region ? gfxSerializeSketchRegion(sketch_, region->x, region->y, region->width, region->height, format)
                   : gfxSerializeSketch(sketch_, format);
    // When no blob came back and no error was recorded, GFX_ERR_FAILED is returned, so a failure
    // never reports 0.
    const int32_t code = gfxGetLastError(gfxGetSketchSystem(sketch_));
    if (!blob_) return code != GFX_OK ? code : GFX_ERR_FAILED;
    *blob = blob_;
    *blobBytes = static_cast<size_t>(static_cast<uint32_t>(int32At(blob_))) + 4;
    return GFX_OK;
}

void ArtSketchSource::releaseBlob()
{
    if (!blob_) return;
    // The blob is freed through the free hook and user data that the sketch's system reports.
    GfxSystemAttributes hooks;
    hooks.flags = GFX_SYSTEM_FREE | GFX_SYSTEM_USER_DATA;
    gfxGetSystemAttributes(gfxGetSketchSystem(sketch_), &hooks);
    hooks.free(blob_, hooks.userData);
    blob_ = nullptr;
}

ArtSketchSink::~ArtSketchSink()
{
    if (sketch_) gfxDestroySketch(sketch_);
}

int32_t ArtSketchSink::load(const uint8_t* blob, size_t blobBytes)
{
    // The report is reset first, so a failed load never shows the previous load's numbers.
    report_ = GfxLoadReport{};
    if (!system_) return ART_ERROR_NO_DOCUMENT;
    // The engine takes an int32 length, so larger blobs are refused.
    if (blobBytes > INT32_MAX) return GFX_ERR_FAILED;
    // The previous sketch is destroyed before loading, so a failed load leaves no sketch to take.
    if (sketch_) gfxDestroySketch(sketch_);
    sketch_ = gfxCreateSketchFromBlobWithReport(system_, blob, static_cast<int32_t>(blobBytes), loadFlags_, &report_);
    const int32_t code = gfxGetLastError(system_);
    if (sketch_) return GFX_OK;
    gfxClearLastError(system_);
    return code != GFX_OK ? code : GFX_ERR_FAILED;
}

bool artLoadIncomplete(const GfxLoadReport& report)
{
    // bytesRead 900 of rawBytes 1000 counts as incomplete. So do zero layers read while 3 order
    // entries were dropped.
    return report.bytesRead < report.rawBytes || (report.layersRead == 0 && report.orderEntriesDropped > 0);
}

GfxSketch* ArtSketchSink::takeSketch()
{
    // Ownership passes to the caller, and a second call returns null.
    GfxSketch* sketch = sketch_;
    sketch_ = nullptr;
    return sketch;
}
