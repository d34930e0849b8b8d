/*
 * Writes a layered Photoshop file. packBitsRow compresses one channel row, and BigEndianOutput
 * writes big-endian fields, keeps the first error and patches earlier length placeholders.
 * writePsdFile writes the header, the resolution resource and every layer record with zeroed
 * channel lengths. It then renders each layer alone, writes its compressed channels and patches in
 * their lengths. The paper comes first as a three-channel layer, followed by each sketch layer
 * with transparency, and finally the flattened composite. Everything goes through a DurableFile
 * that is committed only after every write succeeded.
 */
#include "Export/PsdWriter.h"

#include "Support/DurableFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

// [SECTION] PackBits
// [SECTION] Big-endian output with patches
// [SECTION] Layers: render, compress, write
// [SECTION] The file

// ---------------------------------------------------------------------------------------
// [SECTION] PackBits
// ---------------------------------------------------------------------------------------

namespace {

// A repeat packet encodes up to 128 copies. Literals are cut at 127 bytes here. Runs of one or two
// equal bytes are folded into literals.
constexpr std::size_t LONGEST_RUN = 128;
constexpr std::size_t LONGEST_LITERAL = 127;
constexpr std::size_t SHORTEST_RUN = 3;

// Counts equal bytes starting at `at`, stopping at the row end or at 128; the result is at least 1
// whenever at < length.
std::size_t runAt(const uint8_t* row, std::size_t at, std::size_t length)
{
    std::size_t run = 1;
    while (at + run < length && run < LONGEST_RUN && row[at + run] == row[at]) ++run;
    return run;
}

// Emits a literal packet (header count - 1, then the bytes) and emits nothing for an empty
// literal.
void flushLiteral(const uint8_t* row, std::size_t start, std::size_t count, std::vector<uint8_t>* out)
{
    if (count == 0) return;
    out->push_back(static_cast<uint8_t>(count - 1));
    out->insert(out->end(), row + start, row + start + count);
}

}  // namespace

// Example: A A A B C finds a run of 3 at 0, giving 0xFE (1 - 3 = -2) and A. B and C then gather as
// a literal, flushed at the end as 0x01 B C. A pending literal is flushed before each run so the
// output keeps the input order. The function appends to `out` without clearing it.
void packBitsRow(const uint8_t* row, std::size_t length, std::vector<uint8_t>* out)
{
    std::size_t literalStart = 0;
    std::size_t literalCount = 0;
    std::size_t at = 0;
    while (at < length) {
        const std::size_t run = runAt(row, at, length);
        if (run >= SHORTEST_RUN) {
            flushLiteral(row, literalStart, literalCount, out);
            literalCount = 0;
            // The repeat header is 1 - run as a signed byte: a run of 3 gives -2 and a run of 128
            // gives -127 (0x81).
            out->push_back(static_cast<uint8_t>(static_cast<int8_t>(1 - static_cast<int>(run))));
            out->push_back(row[at]);
            at += run;
            continue;
        }
        if (literalCount == 0) literalStart = at;
        ++literalCount;
        ++at;
        if (literalCount == LONGEST_LITERAL) {
            flushLiteral(row, literalStart, literalCount, out);
            literalCount = 0;
        }
    }
    flushLiteral(row, literalStart, literalCount, out);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Big-endian output with patches
// ---------------------------------------------------------------------------------------

namespace {

// Writes fields big-endian to a FILE. After the first failed write, seek or ftell, every later
// call does nothing, so callers check ok() once at the end and read error() for the errno of that
// first failure.
class BigEndianOutput {
public:
    explicit BigEndianOutput(std::FILE* file) : file_(file) {}

    void bytes(const void* data, std::size_t count)
    {
        if (ok_ && count > 0 && std::fwrite(data, 1, count, file_) != count) fail();
    }
    void text(const char* four) { bytes(four, 4); }
    void u8(uint8_t value) { bytes(&value, 1); }
    void u16(uint16_t value)
    {
        const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        bytes(b, 2);
    }
    void u32(uint32_t value)
    {
        const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        bytes(b, 4);
    }
    void i16(int16_t value) { u16(static_cast<uint16_t>(value)); }
    void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
    void zeros(std::size_t count)
    {
        static const uint8_t none[64] = {};
        while (count > 0) {
            const std::size_t now = std::min(count, sizeof none);
            bytes(none, now);
            count -= now;
        }
    }

    // Returns 0 once a failure has happened; patchU32 then does nothing because ok_ is false.
    int64_t position()
    {
        if (!ok_) return 0;
        const long at = std::ftell(file_);
        if (at < 0) fail();
        return at;
    }
    // Writes a 32-bit value at an earlier position and comes back to the end.
    void patchU32(int64_t at, uint32_t value)
    {
        if (!ok_) return;
        // The seek back to the end is needed because later fields append, and without it they
        // would overwrite the data after the patched word.
        if (std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0) return fail();
        u32(value);
        if (ok_ && std::fseek(file_, 0, SEEK_END) != 0) fail();
    }

    bool ok() const { return ok_; }
    int error() const { return error_; }

private:
    void fail()
    {
        // Only the first errno is kept; later failures leave error_ unchanged.
        if (ok_) error_ = errno;
        ok_ = false;
    }
    std::FILE* file_;
    bool ok_ = true;
    int error_ = 0;
};

// ---------------------------------------------------------------------------------------
// [SECTION] Layers: render, compress, write
// ---------------------------------------------------------------------------------------

// One channel of one layer, compressed row by row: top row first.
struct CompressedChannel {
    // Compressed size of each row. A 20000-byte row (EXPORT_SIZE_MAX) packs to at most 20000 bytes
    // plus 158 literal headers, which fits 16 bits.
    std::vector<uint16_t> rowBytes;
    std::vector<uint8_t> data;
    // Bytes the channel takes in the file: compression code, row counts, rows.
    uint32_t fileBytes() const { return static_cast<uint32_t>(2 + 2 * rowBytes.size() + data.size()); }
};

// One layer of the file. layerRecords gives the paper mode GFX_IMAGE_MODE_PAPER with three
// channels and each sketch layer GFX_IMAGE_MODE_LAYER with four. channelLengthAt holds the offsets
// that writePsdFile patches once the sizes are known.
struct LayerRecord {
    std::string name;
    uint8_t opacity = 255;
    bool hidden = false;
    int32_t mode = GFX_IMAGE_MODE_PAPER;
    int32_t layer = 0;
    int32_t channels = 3;
    int64_t channelLengthAt[4] = {0, 0, 0, 0};  // where each channel's length placeholder lies
};

// Renders in `mode` and keeps every channel's compressed rows (`channelCount` of the
// band's channels: 3 of RGB or RGBA, or 4 of RGBA).
ExportOutcome renderCompressed(const ExportImageSource& source, int32_t mode, int32_t layer, int32_t channelCount,
                               ExportProgressHooks* hooks, std::vector<CompressedChannel>* channels)
{
    // assign drops the previous layer's data, since writePsdFile reuses the same vector for every
    // layer and for the composite.
    channels->assign(static_cast<std::size_t>(channelCount), CompressedChannel{});
    std::vector<uint8_t> row;
    bool memoryFailed = false;
    ExportOutcome outcome = renderExportBands(source, mode, layer, hooks, [&](const GfxImageBand& band) {
        try {
            // Channel c of each pixel row is gathered into `row` and then packed, so each channel
            // gets one rowBytes entry per image row, top row first.
            const std::size_t stride = band.format == GFX_IMAGE_FORMAT_RGBA ? 4 : 3;
            const std::size_t width = static_cast<std::size_t>(band.width);
            row.resize(width);
            for (int32_t r = 0; r < band.rows; ++r) {
                const uint8_t* pixels = band.pixels + static_cast<std::size_t>(r) * width * stride;
                for (int32_t c = 0; c < channelCount; ++c) {
                    for (std::size_t x = 0; x < width; ++x) row[x] = pixels[x * stride + static_cast<std::size_t>(c)];
                    CompressedChannel& channel = (*channels)[static_cast<std::size_t>(c)];
                    const std::size_t before = channel.data.size();
                    packBitsRow(row.data(), width, &channel.data);
                    channel.rowBytes.push_back(static_cast<uint16_t>(channel.data.size() - before));
                }
            }
            return true;
        } catch (const std::bad_alloc&) {
            memoryFailed = true;
            errno = ENOMEM;
            return false;
        }
    });
    if (memoryFailed) outcome = fileFailure(ENOMEM);
    return outcome;
}

void writeChannel(BigEndianOutput& out, const CompressedChannel& channel)
{
    // The row counts come before the data, so the bytes written here match fileBytes: 100 rows
    // with 900 data bytes make 1102.
    out.u16(1);  // RLE
    for (uint16_t count : channel.rowBytes) out.u16(count);
    out.bytes(channel.data.data(), channel.data.size());
}

// The paper record comes first, then the sketch layers in index order.
std::vector<LayerRecord> layerRecords(GfxSketch* sketch)
{
    std::vector<LayerRecord> records;
    LayerRecord paper;
    paper.name = "Paper";
    records.push_back(paper);
    GfxSketchAttributes attributes;
    attributes.flags = GFX_SKETCH_LAYER_COUNT;
    gfxGetSketchAttributes(sketch, &attributes);
    for (int32_t i = 0; i < attributes.layerCount; ++i) {
        GfxLayerAttributes layer;
        layer.flags = GFX_LAYER_NAME | GFX_LAYER_OPACITY | GFX_LAYER_VISIBLE;
        gfxGetLayerAttributes(sketch, i, &layer);
        LayerRecord record;
        // The name is copied up to its first NUL, reading at most 255 bytes.
        record.name.assign(layer.name, std::find(layer.name, layer.name + 255, '\0'));
        // Opacity from 0 to 1 is scaled and truncated, so 0.5 becomes 127; out-of-range values
        // clamp.
        record.opacity = static_cast<uint8_t>(std::clamp(static_cast<int>(layer.opacity * 255.0f), 0, 255));
        record.hidden = layer.visible == 0;
        record.mode = GFX_IMAGE_MODE_LAYER;
        record.layer = i;
        record.channels = 4;
        records.push_back(record);
    }
    return records;
}

// The record with placeholders for its channel lengths.
void writeRecord(BigEndianOutput& out, LayerRecord& record, int32_t width, int32_t height)
{
    // Bounds are top, left, bottom, right and cover the whole image for every layer, so each
    // channel has exactly height rows.
    out.i32(0);
    out.i32(0);
    out.i32(height);
    out.i32(width);
    out.u16(static_cast<uint16_t>(record.channels));
    for (int32_t c = 0; c < record.channels; ++c) {
        // Channel ids 0, 1 and 2 are red, green and blue; the fourth, -1, is transparency.
        out.i16(static_cast<int16_t>(c == 3 ? -1 : c));
        record.channelLengthAt[c] = out.position();
        out.u32(0);
    }
    out.text("8BIM");
    out.text("norm");
    out.u8(record.opacity);
    out.u8(0);                            // clipping
    // A flag value of 2 marks the layer hidden.
    out.u8(record.hidden ? 2 : 0);        // flags
    out.u8(0);                            // filler
    const std::size_t nameBytes = std::min<std::size_t>(record.name.size(), 255);
    // The name is a length byte followed by the bytes, padded to a multiple of 4. For "Paper", (1
    // + 5 + 3) / 4 * 4 = 8, so two zero bytes follow.
    const std::size_t paddedName = (1 + nameBytes + 3) / 4 * 4;
    // Extra-data length: the mask length word, the blending-ranges length word, 40 bytes of ranges
    // and the padded name.
    out.u32(static_cast<uint32_t>(4 + 4 + 40 + paddedName));
    out.u32(0);                           // no layer mask
    out.u32(40);                          // blending ranges
    // Ten pairs of 0x0000 and 0xFFFF fill the 40 declared bytes.
    for (int i = 0; i < 10; ++i) {
        out.u16(0x0000);
        out.u16(0xFFFF);
    }
    out.u8(static_cast<uint8_t>(nameBytes));
    out.bytes(record.name.data(), nameBytes);
    out.zeros(paddedName - 1 - nameBytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] The file
// ---------------------------------------------------------------------------------------

ExportOutcome writePsdFile(const ExportImageSource& source, const std::string& path, ExportProgressHooks* hooks)
{
    // Applies the same limits as the other writers and also requires a sketch, which layerRecords
    // reads before the file is opened.
    if (!source.sketch || source.width <= 0 || source.height <= 0 || source.width > EXPORT_SIZE_MAX ||
        source.height > EXPORT_SIZE_MAX || source.dpi <= 0)
        return {ExportStatus::RenderFailed, GFX_ERR_INVALID, 0};
    std::vector<LayerRecord> records = layerRecords(source.sketch);
    DurableFile file;
    if (!file.open(path)) return fileFailure(file.errorNumber());
    BigEndianOutput out(file.stream());
    const auto width = static_cast<uint32_t>(source.width);
    const auto height = static_cast<uint32_t>(source.height);

    // Header, no colour mode data, the resolution resource.
    out.text("8BPS");
    // Version 1, six reserved bytes, three channels, height, width, 8 bits per channel and colour
    // mode 3 (RGB).
    out.u16(1);
    out.zeros(6);
    out.u16(3);
    out.u32(height);
    out.u32(width);
    out.u16(8);
    out.u16(3);
    // Empty colour mode data, then 28 bytes of resources: 4 signature, 2 id, 2 for the empty name,
    // 4 length and 16 data.
    out.u32(0);
    out.u32(28);
    out.text("8BIM");
    out.u16(1005);
    out.u16(0);
    out.u32(16);
    // Resolution in 16.16 fixed point: 72 dpi becomes 72 << 16 = 0x480000, written for both axes.
    const uint32_t resolution = static_cast<uint32_t>(source.dpi) << 16;
    for (int axis = 0; axis < 2; ++axis) {
        out.u32(resolution);
        out.u16(1);  // pixels per inch
        out.u16(1);  // shown in inches
    }
    // The header (26 bytes), the colour mode length (4), the resources length (4) and 28 bytes of
    // resources end at 62, where the section length is patched later.
    const int64_t sectionLengthAt = out.position();  // 62
    out.u32(0);
    const int64_t layerInfoLengthAt = out.position();  // 66
    out.u32(0);
    out.u16(static_cast<uint16_t>(records.size()));
    for (LayerRecord& record : records) writeRecord(out, record, source.width, source.height);

    // Each layer alone, in record order.
    std::vector<CompressedChannel> channels;
    // Channel data follows all records, in the same order. A render failure returns before commit,
    // so the target file is not replaced.
    for (LayerRecord& record : records) {
        if (!out.ok()) break;
        const ExportOutcome rendered =
            renderCompressed(source, record.mode, record.layer, record.channels, hooks, &channels);
        if (!rendered.ok()) return rendered;
        for (int32_t c = 0; c < record.channels; ++c) {
            const CompressedChannel& channel = channels[static_cast<std::size_t>(c)];
            writeChannel(out, channel);
            // Each length is patched right after its channel is written, using the position saved
            // in writeRecord.
            out.patchU32(record.channelLengthAt[c], channel.fileBytes());
        }
        if (hooks) hooks->pumpEvents();
    }
    const int64_t channelDataEnd = out.position();
    // Pads the layer info to a multiple of 4: an end at 1001 adds 3 zero bytes.
    out.zeros(static_cast<std::size_t>((4 - channelDataEnd % 4) % 4));
    const int64_t layerInfoEnd = out.position();
    out.u32(0);  // global layer mask
    const int64_t sectionEnd = out.position();
    // Each length excludes its own 4-byte field. The layer info covers the records, the channel
    // data and the padding; the section adds the global mask word.
    out.patchU32(layerInfoLengthAt, static_cast<uint32_t>(layerInfoEnd - layerInfoLengthAt - 4));
    out.patchU32(sectionLengthAt, static_cast<uint32_t>(sectionEnd - sectionLengthAt - 4));

    // The composite: every row count first, red rows, green rows, blue rows.
    if (out.ok()) {
        // The composite is the flattened sketch in three channels, rendered into the reused
        // `channels`.
        const ExportOutcome rendered = renderCompressed(source, GFX_IMAGE_MODE_SKETCH, 0, 3, hooks, &channels);
        if (!rendered.ok()) return rendered;
        // One compression code covers the whole image, followed by every row count for red, green
        // and blue, then their data in that order.
        out.u16(1);
        for (const CompressedChannel& channel : channels)
            for (uint16_t count : channel.rowBytes) out.u16(count);
        for (const CompressedChannel& channel : channels) out.bytes(channel.data.data(), channel.data.size());
    }
    // Any earlier write, seek or ftell failure is reported here with its errno, so commit runs
    // only when every write went through.
    if (!out.ok()) return fileFailure(out.error());
    if (!file.commit()) return fileFailure(file.errorNumber());
    return {};
}
