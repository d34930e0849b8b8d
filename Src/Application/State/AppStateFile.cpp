/*
 * Serialises the application state to a tagged binary file and reads it back. Each record is a
 * two-byte little-endian tag, a four-byte little-endian length and then its data. Records are
 * grouped into sections that begin and end with a one-byte record holding '<' or '>'. encode
 * writes twelve sections in a fixed order, and readSections expects them in that same order, so a
 * section added to one must go at the same place in the other. Reading stops at the first bad
 * section; decode then drops the presets and reports a first start, while fields from sections
 * already read stay set.
 */
#include "State/AppStateFile.h"

#include "Support/DurableFile.h"

#include <cstdio>
#include <cstring>
#include <functional>

// [SECTION] Version code and header
// [SECTION] Writing
// [SECTION] Reading
// [SECTION] The file

namespace appstate {

namespace {

// Limits a reader holds to, so no file can make it allocate without bound.
constexpr size_t PALETTE_LIMIT = 256;
// Also bounds the announced preset count, so a count record cannot claim more presets than the
// list may hold.
constexpr size_t PRESET_LIMIT = 1024;
// Two 32-bit integers (id, pen type) and six 32-bit floats: 8 + 24 = 32 bytes.
constexpr size_t PRESET_RECORD_SIZE = 32;
// One slot byte followed by four RGBA bytes.
constexpr size_t SWATCH_RECORD_SIZE = 5;
// Counts each layout record's six-byte header as well as its data, since both are kept.
constexpr size_t LAYOUT_BYTES_LIMIT = 16 * 1024;
constexpr int32_t VERSION_CODE_ALWAYS_ANALYTICS = 0x20000;
constexpr int32_t VERSION_MAJOR_LIMIT = 2;
// Also the reader's starting format number, so a header with no format record fails headerIsValid.
constexpr int32_t FORMAT_NUMBER_LIMIT = 65541;
constexpr uint8_t OPEN_BYTE = '<';
constexpr uint8_t CLOSE_BYTE = '>';

uint32_t readU32(const uint8_t* p)
{
    // Little-endian: the bytes 01 02 00 00 give 0x0201, which is 513.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

int32_t readI32(const uint8_t* p) { return static_cast<int32_t>(readU32(p)); }

float readFloat(const uint8_t* p)
{
    const uint32_t bits = readU32(p);
    float value = 0;
    // Copies the bits unchanged into the float, matching how Writer::f32 stored them.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Text up to its first zero (or the whole record without one).
std::string readText(const uint8_t* p, size_t length)
{
    // The search is bounded by length, so a record with no zero byte is read whole and never past
    // its end.
    const void* zero = std::memchr(p, 0, length);
    const size_t end = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : length;
    return std::string(reinterpret_cast<const char*>(p), end);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] Version code and header
// ---------------------------------------------------------------------------------------

int32_t versionCodeOf(const std::string& version)
{
    int numbers[4] = {0, 0, 0, 0};
    if (std::sscanf(version.c_str(), "%d.%d.%d.%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]) != 4) return 0;
    return (((numbers[2] & 0xFF) | 0x2010) * 16) | (numbers[3] & 0xF);
}

bool headerIsValid(int32_t edition, int32_t versionCode, int32_t formatNumber)
{
    // Bits 16 to 23 of the code: 0x20134 has major 2, which passes a limit of 2.
    const int32_t major = (versionCode >> 16) & 0xFF;
    return edition == EDITION && major <= VERSION_MAJOR_LIMIT && formatNumber < FORMAT_NUMBER_LIMIT;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Writing
// ---------------------------------------------------------------------------------------

namespace {

// Appends framed records to the caller's vector; it keeps only a reference, so that vector must
// outlive the writer.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>* out) : out_(*out) {}

    // Each record is laid out as tag low byte, tag high byte, a four-byte little-endian length,
    // then exactly length bytes of data.
    void record(uint16_t tag, const void* data, size_t length)
    {
        out_.push_back(static_cast<uint8_t>(tag));
        out_.push_back(static_cast<uint8_t>(tag >> 8));
        putU32(static_cast<uint32_t>(length));
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), bytes, bytes + length);
    }
    void i32(uint16_t tag, int32_t value)
    {
        uint8_t bytes[4];
        storeU32(bytes, static_cast<uint32_t>(value));
        record(tag, bytes, 4);
    }
    void f32(uint16_t tag, float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        // The float's bit pattern is stored as a four-byte integer record, so the reader must use
        // readFloat rather than readI32 to get it back.
        i32(tag, static_cast<int32_t>(bits));
    }
    void byte(uint16_t tag, uint8_t value) { record(tag, &value, 1); }
    // Section bounds are ordinary one-byte records; the reader recognises them by tag alone.
    void open(uint16_t tag) { byte(tag, OPEN_BYTE); }
    void close(uint16_t tag) { byte(tag, CLOSE_BYTE); }
    // Appends bytes that are already framed records, with no header of their own.
    void raw(const std::vector<uint8_t>& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

    static void storeU32(uint8_t* p, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
    }

private:
    void putU32(uint32_t value)
    {
        uint8_t bytes[4];
        storeU32(bytes, value);
        out_.insert(out_.end(), bytes, bytes + 4);
    }
    std::vector<uint8_t>& out_;
};

// The longest run of whole lines of `script` that fits `limit` bytes.
std::string wholeLinesWithin(const std::string& script, size_t limit)
{
    if (script.size() <= limit) return script;
    // Cuts after the last newline that falls within the limit. For "ab\ncd\n" with limit 4, the
    // newline at index 2 is found and "ab\n" is kept. With no newline in range the result is
    // empty.
    const size_t cut = script.rfind('\n', limit - 1);
    return cut == std::string::npos ? std::string() : script.substr(0, cut + 1);
}

}  // namespace

// Builds the whole file in memory. The section order here must match the order readSections reads.
std::vector<uint8_t> encode(const AppState& state, int32_t versionCode)
{
    std::vector<uint8_t> out;
    Writer w(&out);

    w.open(TAG_HEADER_OPEN);
    w.i32(TAG_EDITION, EDITION);
    w.i32(TAG_VERSION_CODE, versionCode);
    w.i32(TAG_FORMAT, FORMAT_NUMBER);
    w.close(TAG_HEADER_CLOSE);

    w.open(TAG_COLOURS_OPEN);
    for (const StoredPalette& palette : state.palettes) {
        // The name is written without a terminating zero; readText on the reading side takes the
        // whole record when none is found.
        const std::string name = palette.name.substr(0, RECORD_BUFFER);
        w.record(TAG_PALETTE_NAME, name.data(), name.size());
        for (const StoredSwatch& swatch : palette.swatches) {
            const uint8_t slot[SWATCH_RECORD_SIZE] = {swatch.slot, swatch.rgba[0], swatch.rgba[1], swatch.rgba[2],
                                                      swatch.rgba[3]};
            w.record(TAG_PALETTE_SLOT, slot, sizeof slot);
        }
    }
    w.i32(TAG_CURRENT_PALETTE, state.currentPalette);
    w.record(TAG_CURRENT_COLOUR, state.currentColour.data(), 4);
    w.close(TAG_COLOURS_CLOSE);

    w.open(TAG_PRESETS_OPEN);
    w.i32(TAG_PEN_PRESET_ID, state.penPresetId);
    w.i32(TAG_ERASER_PRESET_ID, state.eraserPresetId);
    // The count lets the reader reject a preset list that has lost or gained records.
    w.i32(TAG_PRESET_COUNT, static_cast<int32_t>(state.presets.size()));
    for (const StoredPreset& preset : state.presets) {
        // Packed as id at 0, pen type at 4, then the six floats at 8 to 28, in the order
        // readSections unpacks them.
        uint8_t fields[PRESET_RECORD_SIZE];
        const float floats[6] = {preset.noise, preset.minimumWidth, preset.width, preset.widthSensitivity,
                                 preset.opacity, preset.opacitySensitivity};
        Writer::storeU32(fields, static_cast<uint32_t>(preset.id));
        Writer::storeU32(fields + 4, static_cast<uint32_t>(preset.penType));
        for (size_t i = 0; i < 6; ++i) {
            uint32_t bits = 0;
            std::memcpy(&bits, &floats[i], sizeof bits);
            Writer::storeU32(fields + 8 + 4 * i, bits);
        }
        w.record(TAG_PRESET, fields, sizeof fields);
        // The reader attaches a name record to the preset read just before it, so it must follow
        // its own TAG_PRESET record.
        if (!preset.name.empty()) {
            const std::string name = preset.name.substr(0, RECORD_BUFFER);
            w.record(TAG_PRESET_NAME, name.data(), name.size());
        }
    }
    w.close(TAG_PRESETS_CLOSE);

    w.open(TAG_PAPER_OPEN);
    w.i32(TAG_SELECTED_PAPER, state.selectedPaper);
    w.f32(TAG_PAPER_STRENGTH, state.paperStrength);
    w.record(TAG_PAPER_COLOUR, state.paperColour.data(), 3);
    w.close(TAG_PAPER_CLOSE);

    w.open(TAG_TOOLS_OPEN);
    w.i32(TAG_SHOW_CURSOR, state.showCursor ? 1 : 0);
    w.i32(TAG_CURSOR_MODE, state.cursorMode);
    w.i32(TAG_SMOOTHING, state.smoothing);
    w.i32(TAG_PEN_SCALE_WITH_ZOOM, state.penScaleWithZoom ? 1 : 0);
    w.byte(TAG_TOUCH_INPUT, state.touchInput ? 1 : 0);
    w.close(TAG_TOOLS_CLOSE);

    w.open(TAG_WINDOW_OPEN);
    w.i32(TAG_WINDOW_WIDTH, state.windowWidth);
    w.i32(TAG_WINDOW_HEIGHT, state.windowHeight);
    w.i32(TAG_WINDOW_LEFT, state.windowLeft);
    w.i32(TAG_WINDOW_TOP, state.windowTop);
    w.i32(TAG_WINDOW_MAXIMISED, state.windowMaximised ? 1 : 0);
    w.close(TAG_WINDOW_CLOSE);

    w.open(TAG_LAYOUT_OPEN);
    // The layout records keep the headers they were read with, so they are framed already.
    w.raw(state.layoutRecords);
    w.close(TAG_LAYOUT_CLOSE);

    // Fixed-size path records: a path that does not fit with its zero is not kept.
    w.open(TAG_RECENT_OPEN);
    size_t written = 0;
    for (const std::string& path : state.recentFiles) {
        if (written == RECENT_FILE_LIMIT) break;
        // Skips the path rather than truncating it; a skipped path does not count toward the
        // limit.
        if (path.empty() || path.size() >= RECORD_BUFFER) continue;
        std::vector<uint8_t> padded(RECORD_BUFFER, 0);
        std::memcpy(padded.data(), path.data(), path.size());
        w.record(TAG_RECENT_FILE, padded.data(), padded.size());
        ++written;
    }
    w.close(TAG_RECENT_CLOSE);

    // The script with its zero must fit the section's buffer: whole lines only.
    w.open(TAG_BINDINGS_OPEN);
    const std::string script = wholeLinesWithin(state.bindingsScript, BINDINGS_BUFFER - 1);
    // Both the length record and the text include the terminating zero, so an empty script is
    // written as one zero byte with length 1.
    w.i32(TAG_BINDINGS_LENGTH, static_cast<int32_t>(script.size() + 1));
    w.record(TAG_BINDINGS_TEXT, script.c_str(), script.size() + 1);
    w.close(TAG_BINDINGS_CLOSE);

    w.open(TAG_ANALYTICS_OPEN);
    // Truncated so that the id plus its zero fits RECORD_BUFFER.
    const std::string clientId = state.analyticsClientId.substr(0, RECORD_BUFFER - 1);
    w.record(TAG_CLIENT_ID, clientId.c_str(), clientId.size() + 1);
    w.byte(TAG_ANALYTICS_ENABLED, state.analyticsEnabled ? 1 : 0);
    w.close(TAG_ANALYTICS_CLOSE);

    w.open(TAG_MARKER_OPEN);
    w.byte(TAG_MARKER, 1);
    w.close(TAG_MARKER_CLOSE);

    w.open(TAG_INTERFACE_OPEN);
    w.byte(TAG_INTERFACE_SCALING, static_cast<uint8_t>(state.interfaceScaling));
    w.byte(TAG_THEME, state.lightTheme ? 1 : 0);
    w.byte(TAG_SPLASH, state.showSplash ? 1 : 0);
    w.close(TAG_INTERFACE_CLOSE);
    return out;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Reading
// ---------------------------------------------------------------------------------------

namespace {

// A view into the decoded buffer; data and start point into it and are valid only while that
// buffer lives.
struct Record {
    uint16_t tag = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    const uint8_t* start = nullptr;  // the record's header
};

// Known: taken. Unknown: ends the section, and its remaining records are skipped. Bad: the read
// fails.
enum class Handled { Known, Unknown, Bad };

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next record; false when the data ends inside it or it is longer than `buffer`.
    bool next(size_t buffer, Record* record)
    {
        // The remaining-size check comes first, so the subtraction in the second length test
        // cannot wrap around.
        if (size_ - at_ < 6) return false;
        const uint8_t* p = data_ + at_;
        const uint16_t tag = static_cast<uint16_t>(p[0] | (p[1] << 8));
        const uint32_t length = readU32(p + 2);
        // A record longer than the section's buffer is refused even when the data holds it all.
        if (length > buffer) return false;
        if (length > size_ - at_ - 6) return false;
        record->tag = tag;
        record->length = length;
        record->data = p + 6;
        record->start = p;
        at_ += 6 + static_cast<size_t>(length);
        return true;
    }

    // One section: the opening record, then records until the first unknown one; the
    // rest of a section cut short by a record this program does not know is passed
    // over up to the closing record.
    bool section(uint16_t openTag, uint16_t closeTag, size_t buffer, const std::function<Handled(const Record&)>& handle)
    {
        Record record;
        if (!next(buffer, &record) || record.tag != openTag) return false;
        for (;;) {
            if (!next(buffer, &record)) return false;
            // An opening or closing tag inside a section is treated as unknown; for the closing
            // tag the skip loop below then ends the section at once.
            const Handled handled = record.tag == openTag || record.tag == closeTag ? Handled::Unknown : handle(record);
            if (handled == Handled::Bad) return false;
            if (handled == Handled::Known) continue;
            // Records after the first unknown one are skipped, even those with known tags. A
            // missing closing tag makes the read fail.
            while (record.tag != closeTag)
                if (!next(buffer, &record)) return false;
            return true;
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A known tag whose length is not the one it must have makes the file bad.
Handled exactly(const Record& record, uint32_t length, const std::function<void()>& apply)
{
    // apply runs only when the length matches, so a lambda may read its four or one bytes without
    // checking again.
    if (record.length != length) return Handled::Bad;
    apply();
    return Handled::Known;
}

// Reads the sections in write order, counting in outcome those read fully. It returns false at the
// first failure, leaving later fields of s untouched.
bool readSections(Reader& in, AppState* s, ReadOutcome* outcome)
{
    // Header.
    int32_t edition = -1;
    int32_t versionCode = -1;
    // A header with no edition or version record keeps -1, and with no format record keeps the
    // limit; either way headerIsValid fails.
    int32_t formatNumber = FORMAT_NUMBER_LIMIT;
    bool ok = in.section(TAG_HEADER_OPEN, TAG_HEADER_CLOSE, RECORD_BUFFER, [&](const Record& r) {
        const uint8_t* d = r.data;
        switch (r.tag) {
        case TAG_EDITION: return exactly(r, 4, [&] { edition = readI32(d); });
        case TAG_VERSION_CODE: return exactly(r, 4, [&] { versionCode = readI32(d); });
        case TAG_FORMAT: return exactly(r, 4, [&] { formatNumber = readI32(d); });
        default: return Handled::Unknown;
        }
    });
    // The version code is stored before validation, so decode's analytics check still sees it when
    // the header is rejected.
    if (versionCode >= 0) s->versionCode = versionCode;
    if (!ok || !headerIsValid(edition, versionCode, formatNumber)) return false;
    ++outcome->sectionsRead;

    // Colours.
    std::vector<StoredPalette> palettes;
    ok = in.section(TAG_COLOURS_OPEN, TAG_COLOURS_CLOSE, RECORD_BUFFER, [&](const Record& r) {
        const uint8_t* d = r.data;
        switch (r.tag) {
        case TAG_PALETTE_NAME:
            // The 257th palette name makes the file bad rather than being dropped.
            if (palettes.size() == PALETTE_LIMIT) return Handled::Bad;
            palettes.push_back(StoredPalette{readText(d, r.length), {}});
            return Handled::Known;
        case TAG_PALETTE_SLOT:
            // A slot before any palette name belongs to no palette: the file is bad.
            if (palettes.empty() || palettes.back().swatches.size() > 255) return Handled::Bad;
            // A slot is refused once a palette already has more than 255 swatches, so a palette
            // holds at most 256.
            return exactly(r, SWATCH_RECORD_SIZE, [&] {
                palettes.back().swatches.push_back(StoredSwatch{d[0], {d[1], d[2], d[3], d[4]}});
            });
        case TAG_CURRENT_PALETTE: return exactly(r, 4, [&] { s->currentPalette = readI32(d); });
        case TAG_CURRENT_COLOUR: return exactly(r, 4, [&] { std::memcpy(s->currentColour.data(), d, 4); });
        default: return Handled::Unknown;
        }
    });
    if (!ok) return false;
    s->palettes = std::move(palettes);
    // The current palette is clamped to the palettes there are.
    if (s->currentPalette < 0 || s->palettes.empty()) s->currentPalette = 0;
    // With 3 palettes, a stored index of 7 becomes 2; a negative index became 0 above.
    if (!s->palettes.empty() && s->currentPalette >= static_cast<int32_t>(s->palettes.size()))
        s->currentPalette = static_cast<int32_t>(s->palettes.size()) - 1;
    ++outcome->sectionsRead;

    // Brush presets: taken only when the section is whole, so the list is never half.
    std::vector<StoredPreset> presets;
    int32_t penId = s->penPresetId;
    int32_t eraserId = s->eraserPresetId;
    int32_t announced = -1;
    ok = in.section(TAG_PRESETS_OPEN, TAG_PRESETS_CLOSE, RECORD_BUFFER, [&](const Record& r) {
        const uint8_t* d = r.data;
        switch (r.tag) {
        case TAG_PEN_PRESET_ID: return exactly(r, 4, [&] { penId = readI32(d); });
        case TAG_ERASER_PRESET_ID: return exactly(r, 4, [&] { eraserId = readI32(d); });
        case TAG_PRESET_COUNT:
            // The count is tested as unsigned, so a negative value turns into a large number and
            // is rejected as well.
            if (r.length != 4 || readU32(d) > PRESET_LIMIT) return Handled::Bad;
            announced = readI32(d);
            return Handled::Known;
        case TAG_PRESET:
            if (presets.size() == PRESET_LIMIT) return Handled::Bad;
            return exactly(r, PRESET_RECORD_SIZE, [&] {
                StoredPreset p;
                p.id = readI32(d);
                p.penType = readI32(d + 4);
                p.noise = readFloat(d + 8);
                p.minimumWidth = readFloat(d + 12);
                p.width = readFloat(d + 16);
                p.widthSensitivity = readFloat(d + 20);
                p.opacity = readFloat(d + 24);
                p.opacitySensitivity = readFloat(d + 28);
                presets.push_back(p);
            });
        case TAG_PRESET_NAME:
            // A name with no preset before it makes the file bad.
            if (presets.empty()) return Handled::Bad;
            presets.back().name = readText(d, r.length);
            return Handled::Known;
        default: return Handled::Unknown;
        }
    });
    // A list that is not the length it announced is not the library that was saved.
    if (!ok || (announced >= 0 && static_cast<size_t>(announced) != presets.size())) return false;
    // The ids and the list are written to s only after the whole section and the count check have
    // passed.
    s->penPresetId = penId;
    s->eraserPresetId = eraserId;
    s->presets = std::move(presets);
    ++outcome->sectionsRead;

    // Paper.
    ok = in.section(TAG_PAPER_OPEN, TAG_PAPER_CLOSE, RECORD_BUFFER, [&](const Record& r) {
        const uint8_t* d = r.data;
        switch (r.tag) {
        case TAG_SELECTED_PAPER: return exactly(r, 4, [&] { s->selectedPaper = readI32(d); });
        case TAG_PAPER_STRENGTH: return exactly(r, 4, [&] { s->paperStrength = readFloat(d); });
        case TAG_PAPER_COLOUR: return exactly(r, 3, [&] { std::memcpy(s->paperColour.data(), d, 3); });
        default: return Handled::Unknown;
        }
    });
    if (!ok) return false;
    ++outcome->sectionsRead;

    // Tools.
    ok = in.section(TAG_TOOLS_OPEN, TAG_TOOLS_CLOSE, RECORD_BUFFER, [&](const Record& r) {
        const uint8_t* d = r.data;
        switch (r.tag) {
        case TAG_SHOW_CURSOR: return exactly(r, 4, [&] { s->showCursor = readI32(d) != 0; });
        case TAG_CURSOR_MODE: return exactly(r, 4, [&] { s->cursorMode = readI32(d); });
        case TAG_SMOOTHING: return exactly(r, 4, [&] { s->smoothing = readI32(d); });
        case TAG_PEN_SCALE_WITH_ZOOM: return exactly(r, 4, [&] { s->penScaleWithZoom = readI32(d) != 0; });
        case TAG_TOUCH_INPUT: return exactly(r, 1, [&] { s->touchInput = d[0] != 0; });
        default: return Handled::Unknown;
        }
    });
    if (!ok) return false;
    ++outcome->sectionsRead;

    // Window.
    ok = in.section(TAG_WINDOW_OPEN, TAG_WINDOW_CLOSE, RECORD_BUFFER, [&](const Record& r) {
        const uint8_t* d = r.data;
        switch (r.tag) {
        case TAG_WINDOW_WIDTH: return exactly(r, 4, [&] { s->windowWidth = readI32(d); });
        case TAG_WINDOW_HEIGHT: return exactly(r, 4, [&] { s->windowHeight = readI32(d); });
        case TAG_WINDOW_LEFT: return exactly(r, 4, [&] { s->windowLeft = readI32(d); });
        case TAG_WINDOW_TOP: return exactly(r, 4, [&] { s->windowTop = readI32(d); });
        case TAG_WINDOW_MAXIMISED: return exactly(r, 4, [&] { s->windowMaximised = readI32(d) != 0; });
        default: return Handled::Unknown;
        }
    });
    if (!ok) return false;
    ++outcome->sectionsRead;

    // Interface layout: the GUI's own records, kept whole for it to read.
    std::vector<uint8_t> layout;
    ok = in.section(TAG_LAYOUT_OPEN, TAG_LAYOUT_CLOSE, RECORD_BUFFER, [&](const Record& r) {
        if (r.tag < TAG_LAYOUT_FIRST || r.tag > TAG_LAYOUT_LAST) return Handled::Unknown;
        // The 6 is the header copied along with the data.
        if (layout.size() + 6 + r.length > LAYOUT_BYTES_LIMIT) return Handled::Bad;
        // Copies from the header through the end of the data, so GUI records keep their own tags
        // and lengths.
        layout.insert(layout.end(), r.start, r.data + r.length);
        return Handled::Known;
    });
    if (!ok) return false;
    s->layoutRecords = std::move(layout);
    ++outcome->sectionsRead;

    // Recent files: the first five are kept.
    std::vector<std::string> recent;
    ok = in.section(TAG_RECENT_OPEN, TAG_RECENT_CLOSE, RECORD_BUFFER, [&](const Record& r) {
        if (r.tag != TAG_RECENT_FILE) return Handled::Unknown;
        std::string path = readText(r.data, r.length);
        // Paths past the limit, and empty paths, are consumed as known records but not kept.
        if (!path.empty() && recent.size() < RECENT_FILE_LIMIT) recent.push_back(std::move(path));
        return Handled::Known;
    });
    if (!ok) return false;
    s->recentFiles = std::move(recent);
    ++outcome->sectionsRead;

    // Key bindings.
    std::string script;
    ok = in.section(TAG_BINDINGS_OPEN, TAG_BINDINGS_CLOSE, BINDINGS_BUFFER, [&](const Record& r) {
        switch (r.tag) {
        // The stored length value is not used; the text is taken up to its first zero instead.
        case TAG_BINDINGS_LENGTH: return r.length == 4 ? Handled::Known : Handled::Bad;
        case TAG_BINDINGS_TEXT: script = readText(r.data, r.length); return Handled::Known;
        default: return Handled::Unknown;
        }
    });
    if (!ok) return false;
    s->bindingsScript = std::move(script);
    ++outcome->sectionsRead;

    // Analytics.
    ok = in.section(TAG_ANALYTICS_OPEN, TAG_ANALYTICS_CLOSE, RECORD_BUFFER, [&](const Record& r) {
        switch (r.tag) {
        case TAG_CLIENT_ID: s->analyticsClientId = readText(r.data, r.length); return Handled::Known;
        case TAG_ANALYTICS_ENABLED: return exactly(r, 1, [&] { s->analyticsEnabled = r.data[0] != 0; });
        default: return Handled::Unknown;
        }
    });
    if (!ok) return false;
    ++outcome->sectionsRead;

    // Marker.
    ok = in.section(TAG_MARKER_OPEN, TAG_MARKER_CLOSE, RECORD_BUFFER, [&](const Record& r) {
        if (r.tag != TAG_MARKER) return Handled::Unknown;
        return exactly(r, 1, [&] { s->markerSeen = true; });
    });
    if (!ok) return false;
    ++outcome->sectionsRead;

    // Interface scaling, theme, splash.
    ok = in.section(TAG_INTERFACE_OPEN, TAG_INTERFACE_CLOSE, RECORD_BUFFER, [&](const Record& r) {
        const uint8_t* d = r.data;
        switch (r.tag) {
        case TAG_INTERFACE_SCALING:
            // An out-of-range scaling byte makes the file bad instead of being clamped.
            if (r.length != 1 || d[0] > SCALING_2X) return Handled::Bad;
            s->interfaceScaling = d[0];
            return Handled::Known;
        case TAG_THEME: return exactly(r, 1, [&] { s->lightTheme = d[0] != 0; });
        case TAG_SPLASH: return exactly(r, 1, [&] { s->showSplash = d[0] != 0; });
        default: return Handled::Unknown;
        }
    });
    if (!ok) return false;
    ++outcome->sectionsRead;
    return true;
}

}  // namespace

ReadOutcome decode(const uint8_t* data, size_t size, AppState* state)
{
    ReadOutcome outcome;
    // A null pointer is read as empty data, so the header section fails and the outcome is a first
    // start.
    Reader in(data ? data : reinterpret_cast<const uint8_t*>(""), data ? size : 0);
    outcome.complete = readSections(in, state, &outcome);
    if (!outcome.complete) {
        // Only the preset fields are reset; fields from sections that were read before the failure
        // stay as decoded.
        const AppState defaults;
        state->presets.clear();
        state->penPresetId = defaults.penPresetId;
        state->eraserPresetId = defaults.eraserPresetId;
        outcome.firstStart = true;
    }
    // Applied whether or not the read was complete, and overrides any stored setting.
    if (state->versionCode == VERSION_CODE_ALWAYS_ANALYTICS) state->analyticsEnabled = true;
    return outcome;
}

// ---------------------------------------------------------------------------------------
// [SECTION] The file
// ---------------------------------------------------------------------------------------

namespace {
// A state file is a few kilobytes; anything far larger is not one.
constexpr long FILE_SIZE_LIMIT = 4L * 1024 * 1024;
}  // namespace

ReadOutcome readFile(const std::string& path, AppState* state)
{
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + got);
            // Reading stops once the size passes the limit, and the bytes gathered so far are then
            // decoded.
            if (bytes.size() > static_cast<size_t>(FILE_SIZE_LIMIT)) break;
        }
        std::fclose(file);
    } else {
        // A file that cannot be opened is handled like empty data: defaults and a first start.
        ReadOutcome missing = decode(nullptr, 0, state);
        return missing;
    }
    return decode(bytes.data(), bytes.size(), state);
}

bool writeFile(const std::string& path, const AppState& state, int32_t versionCode)
{
    // A clean write is the end of any suspicion the crash marker carried.
    std::remove((path + ".crash").c_str());
    // Encoded in full before the file is opened.
    const std::vector<uint8_t> bytes = encode(state, versionCode);
    DurableFile file;
    // Returns false if the file cannot be opened, if fewer bytes are written than encoded, or if
    // the commit fails.
    if (!file.open(path)) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) return false;
    return file.commit();
}

}  // namespace appstate
