// Writes the seed corpus of the fuzz targets: small valid .art files with and
// without pins in both blob formats, and raw blobs of real canvases (every record
// type, images, merged and pasted layers) next to a hand-made one.
#include "Document/ArtFile.h"
#include "State/AppStateFile.h"
#include "GfxBlobFormat.h"
#include "GfxBlobPng.h"
#include "GfxLzma.h"
#include "GlTestContext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each callback ignores its second int32_t argument and hands the size straight to the C
// allocator.
void* seedAllocate(int32_t size, int32_t) { return std::malloc(static_cast<size_t>(size)); }
void seedRelease(void* pointer, int32_t) { std::free(pointer); }
void* seedResize(void* pointer, int32_t size, int32_t) { return std::realloc(pointer, static_cast<size_t>(size)); }

// Gives writeArtFile a compressed copy of one fixed raw blob, whatever regions it asks for; the
// compressed bytes stay owned here from serialize until releaseBlob or destruction.
class CompressedSource : public ArtBlobSource {
public:
    explicit CompressedSource(std::vector<uint8_t> raw) : raw_(std::move(raw)) {}
    // releaseBlob nulls blob_, so the destructor does not free again a blob already released.
    ~CompressedSource() override { releaseBlob(); }
    // The region arguments are ignored: every call compresses the whole raw blob anew, and a null
    // result from gfxBlobCompress is reported as 1.
    int32_t serialize(const ArtRegion*, int32_t, const uint8_t** blob, size_t* blobBytes) override
    {
        blob_ = gfxBlobCompress(allocator_, raw_.data(), raw_.size(), blobBytes);
        *blob = blob_;
        return blob_ ? 0 : 1;
    }
    void releaseBlob() override
    {
        allocator_.release(blob_);
        blob_ = nullptr;
    }

private:
    GfxAllocator allocator_{seedAllocate, seedRelease, seedResize, 0};
    std::vector<uint8_t> raw_;
    uint8_t* blob_ = nullptr;
};

// Returns true only when every byte was written and the close succeeded; fclose runs even after a
// short write, so the handle is closed on both paths.
bool writeFile(const std::string& path, const uint8_t* bytes, size_t count)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes, 1, count, file) == count;
    return std::fclose(file) == 0 && written;
}

// A raw blob with two layers in the order, a referenced third, an image and one
// record of every type, in the given version.
std::vector<uint8_t> handMadeRawBlob(int32_t version)
{
    // Scratch space that gfxBlobPutRecord is given for each record it writes.
    GfxAllocator allocator{seedAllocate, seedRelease, seedResize, 0};
    GfxPool<GfxSample> scratch;
    scratch.create(allocator, 64, 64);
    GfxBlobBuffer b(allocator);
    b.putInt32(version);
    GfxSketchAttributes attributes;
    attributes.currentLayer = 1;
    gfxBlobPutAttributes(&b, attributes);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    b.putFloats(identity, 16);
    b.putFloat(1);
    // Per the function's comment, the order holds two layers: a count of 2, then the indices 0 and
    // 1; three layers follow, so the third stays outside the order.
    b.putInt32(2);
    b.putInt32(0);
    b.putInt32(1);
    b.putInt32(3);
    for (int i = 0; i < 3; ++i) {
        GfxBlobLayer layer;
        std::snprintf(layer.name, sizeof layer.name, "Layer %d", i + 1);
        gfxBlobPutLayer(&b, layer);
    }
    // One image: a count of 1, its encoding, a length of 8 and then just the eight-byte PNG
    // signature, not a whole PNG.
    b.putInt32(1);
    b.putInt32(GFX_IMAGE_PNG_STORED);
    b.putInt32(8);
    b.putBytes("\x89PNG\r\n\x1a\n", 8);
    std::vector<GfxSample> stroke;
    // Forty samples 3 pixels apart along x, with y cycling through 0 to 4 and pressure fixed at
    // 0.5.
    for (int i = 0; i < 40; ++i) stroke.push_back({static_cast<float>(i * 3), static_cast<float>(i % 5), 0.5f});
    const int32_t types[] = {51, 52, 53, 54, 1, 2, 3, 4, 5, 6, 7, 13, 14, 12, 15};
    // The record count is two more than the typed records, 2 + 15 = 17 here.
    b.putInt32(2 + static_cast<int32_t>(sizeof types / sizeof types[0]));
    b.putInt32(0);
    b.putInt32(8);
    b.putInt32(0);
    b.putInt32(1);
    b.putInt32(8);
    b.putInt32(1);
    for (int32_t type : types) {
        GfxBlobRecord record;
        record.type = type;
        record.points = stroke.data();
        // Type 1 gets all 40 points; every other type gets the first 3.
        record.pointCount = type == 1 ? 40 : 3;
        record.imageIndex = 0;
        // Type 12 goes on layer 1; every other record goes on layer 2, the one outside the order.
        // Each record is preceded by a 0.
        record.layerIndex = type == 12 ? 1 : 2;
        b.putInt32(0);
        gfxBlobPutRecord(&b, record, version, &scratch);
    }
    b.putInt32(1);
    b.putInt32(2);
    b.putInt32(1);
    GfxBlobRecord colour;
    colour.type = 53;
    gfxBlobPutRecord(&b, colour, version, &scratch);
    // Copies the buffer's bytes into the vector, so the result does not depend on b.
    return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

// Samples 6 pixels apart along x, y cycling through (i*7)%5 and pressure 0.2 + 0.02*(i%30), from
// 0.2 to 0.78. Begin gets the first sample, extend everything between, end the last, so at least
// three points are needed for extend to get any; every caller passes 3 or more.
void stroke(GfxSketch* sketch, float x, float y, int points)
{
    std::vector<GfxSample> samples;
    for (int i = 0; i < points; ++i)
        samples.push_back({x + i * 6.0f, y + static_cast<float>((i * 7) % 5), 0.2f + 0.02f * (i % 30)});
    GfxElementInput input;
    input.sampleCount = 1;
    input.samples = &samples[0];
    gfxBeginElement(sketch, &input);
    input.sampleCount = static_cast<int32_t>(samples.size() - 2);
    input.samples = &samples[1];
    gfxExtendElement(sketch, &input);
    input.sampleCount = 1;
    input.samples = &samples.back();
    gfxEndElement(sketch, &input);
}

// A 30 by 20 rect at (x, y) turned 15 degrees, with three corner samples fed one each to begin,
// extend and end; sampleCount stays 1 throughout.
void shape(GfxSketch* sketch, int32_t kind, float x, float y)
{
    GfxSample corners[3] = {{x, y, 1}, {x + 30, y + 10, 1}, {x + 10, y + 40, 1}};
    GfxElementInput input;
    input.kind = kind;
    input.rect[0] = x;
    input.rect[1] = y;
    input.rect[2] = 30;
    input.rect[3] = 20;
    input.angle = 15;
    input.sampleCount = 1;
    input.samples = &corners[0];
    gfxBeginElement(sketch, &input);
    input.samples = &corners[1];
    gfxExtendElement(sketch, &input);
    input.samples = &corners[2];
    gfxEndElement(sketch, &input);
}

// The image is placed at (60, 60), 20 by 20, with a begin and an end and no extend; the PNG caller
// passes 0 for width and height.
void image(GfxSketch* sketch, int32_t encoding, const std::vector<uint8_t>& bytes, int width, int height)
{
    GfxElementInput input;
    input.kind = GFX_ELEMENT_IMAGE;
    input.rect[0] = 60;
    input.rect[1] = 60;
    input.rect[2] = 20;
    input.rect[3] = 20;
    input.imageEncoding = encoding;
    input.imageLength = static_cast<int32_t>(bytes.size());
    input.imageWidth = width;
    input.imageHeight = height;
    input.imageData = bytes.data();
    gfxBeginElement(sketch, &input);
    gfxEndElement(sketch, &input);
}

// Real canvases, each a little different.
GfxSketch* canvas(GfxSystem* system, int variant)
{
    GfxSketch* sketch = gfxCreateSketch(system, nullptr);
    gfxSetViewport(sketch, 0, 0, 200, 200);
    gfxAddLayer(sketch, nullptr);
    stroke(sketch, 10, 10, variant == 0 ? 3 : 40);
    if (variant >= 1) {
        // Relies on the kinds from GFX_ELEMENT_LINE to GFX_ELEMENT_ELLIPSE being consecutive
        // values; each shape starts at x = 20*kind.
        for (int32_t kind = GFX_ELEMENT_LINE; kind <= GFX_ELEMENT_ELLIPSE; ++kind) shape(sketch, kind, 20.0f * kind, 100);
        // 3 by 2 pixels of 4 bytes, 24 bytes all 0x80, used once as raw RGBA and again encoded as
        // PNG.
        std::vector<uint8_t> rgba(4 * 3 * 2, 0x80);
        image(sketch, GFX_IMAGE_RAW_RGBA, rgba, 3, 2);
        GfxAllocator allocator{seedAllocate, seedRelease, seedResize, 0};
        uint8_t* png = nullptr;
        int32_t length = 0;
        // The PNG image is added only when encoding succeeds; its buffer is released once image
        // has returned.
        if (gfxEncodePngRgba(allocator, rgba.data(), 3, 2, &png, &length) == GFX_OK) {
            image(sketch, GFX_IMAGE_PNG, std::vector<uint8_t>(png, png + length), 0, 0);
            allocator.release(png);
        }
    }
    // Variants build on each other: 2 adds a 1.5 zoom, a layer whose stroke is merged down, a cut
    // of (0, 0, 80, 80) pasted at (100, 100), and a third layer that is cleared, drawn on again
    // and followed by an undo.
    if (variant >= 2) {
        GfxGesture zoom;
        zoom.kind = GFX_GESTURE_ZOOM;
        zoom.scaleX = zoom.scaleY = 1.5f;
        gfxBeginViewGesture(sketch, &zoom);
        gfxEndViewGesture(sketch, &zoom);
        gfxAddLayer(sketch, nullptr);
        stroke(sketch, 30, 30, 25);
        gfxMergeLayerDown(sketch);
        gfxCutRegion(sketch, 0, 0, 80, 80);
        gfxPasteClipboard(sketch, 100, 100);
        gfxAddLayer(sketch, nullptr);
        stroke(sketch, 5, 150, 10);
        gfxClearLayer(sketch);
        stroke(sketch, 5, 170, 10);
        gfxUndo(sketch);
    }
    return sketch;
}

}  // namespace

int main(int argc, char** argv)
{
    // The folder's art/, blob/ and appstate/ subfolders must already exist; nothing here creates
    // them.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_corpus FOLDER (with art/, blob/ and appstate/ in it)\n");
        return 2;
    }
    std::string folder = argv[1];
    std::vector<uint8_t> raw = handMadeRawBlob(2);
    int written = 0;
    // Four container seeds: formats 0 and 1, each with 0 and 2 pins, all wrapping the version 2
    // hand-made blob.
    for (int32_t format : {0, 1}) {
        for (int pins : {0, 2}) {
            ArtHeader header;
            header.layerCounter = 3;
            header.paperIndex = 2;
            for (int i = 0; i < pins; ++i) {
                ArtPin pin;
                pin.name = "Pin " + std::to_string(i + 1);
                // The pins differ only in their names and in element 12 of the view, 0 and 10.
                pin.view[12] = 10.0f * static_cast<float>(i);
                header.pins.push_back(pin);
            }
            // A fresh source for each file, so every writeArtFile call starts with no blob held.
            CompressedSource source(raw);
            std::string path = folder + "/art/container-f" + std::to_string(format) + "-p" + std::to_string(pins) + ".art";
            if (writeArtFile(&source, &header, nullptr, path, format) != 0) {
                std::fprintf(stderr, "could not write %s\n", path.c_str());
                return 1;
            }
            ++written;
        }
    }
    // The canvas seeds need a current OpenGL context before gfxCreateSystem; the container files
    // already written stay on disk if it fails.
    if (!glTestContextMakeCurrent()) {
        std::fprintf(stderr, "no OpenGL context for the canvas seeds\n");
        return 1;
    }
    GfxSystem* system = gfxCreateSystem();
    GfxAllocator allocator{seedAllocate, seedRelease, seedResize, 0};
    for (int variant = 0; variant < 3; ++variant) {
        GfxSketch* sketch = canvas(system, variant);
        for (int32_t format : {0, 1}) {
            const std::string name = "canvas" + std::to_string(variant) + "-f" + std::to_string(format);
            ArtHeader header;
            // Only variant 1 gets a pin; its view carries 5 in elements 12 and 13.
            if (variant == 1) header.pins.push_back(ArtPin{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 0, 1}, "Pin 1"});
            ArtSketchSource source(sketch);
            if (writeArtFile(&source, &header, nullptr, folder + "/art/" + name + ".art", format) != 0) {
                std::fprintf(stderr, "could not write %s\n", name.c_str());
                return 1;
            }
            uint8_t* blob = gfxSerializeSketch(sketch, format);
            size_t rawBytes = 0;
            // The byte count given to the decompressor is the little-endian 32-bit value at the
            // start of the blob plus those 4 bytes. A null blob leaves rawBlob null, and that is
            // reported as a write failure.
            uint8_t* rawBlob =
                blob ? gfxBlobDecompress(allocator, blob, gfxReadLittleEndian32(blob) + 4, &rawBytes) : nullptr;
            bool stored = rawBlob && writeFile(folder + "/blob/" + name + ".blob", rawBlob, rawBytes);
            // Both buffers are released before the check, so the failure return frees them too.
            allocator.release(rawBlob);
            allocator.release(blob);
            if (!stored) {
                std::fprintf(stderr, "could not write the raw blob of %s\n", name.c_str());
                return 1;
            }
            // Two files for each variant and format: 3 × 2 × 2 = 12 in all.
            written += 2;
        }
    }
    gfxDestroySystem(system);
    // The hand-made blobs are written raw, uncompressed, in versions 2 and 3.
    for (int32_t version : {2, 3}) {
        std::vector<uint8_t> blob = handMadeRawBlob(version);
        std::string path = folder + "/blob/hand-made-v" + std::to_string(version) + ".blob";
        if (!writeFile(path, blob.data(), blob.size())) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    // State files: the first start's, and one with every section filled.
    appstate::AppState filled;
    filled.palettes = {appstate::StoredPalette{"Warm", {appstate::StoredSwatch{0, {200, 10, 20, 255}}}}};
    filled.presets = {appstate::StoredPreset{514, 1, 0.1f, 1, 8, 1, 0.9f, 1, "Pencil"}};
    filled.recentFiles = {"/home/user/a.art", "/home/user/b.art"};
    filled.bindingsScript = "bind Ctrl+Q menuExit\r\n";
    filled.layoutRecords = {137, 0, 4, 0, 0, 0, 1, 0, 0, 0};
    // The default state and the filled one are both encoded with the same version code and written
    // as defaults.bin and filled.bin.
    for (const auto& [name, state] : {std::pair<const char*, appstate::AppState>{"defaults", appstate::AppState{}},
                                      std::pair<const char*, appstate::AppState>{"filled", filled}}) {
        const std::vector<uint8_t> bytes = appstate::encode(state, appstate::versionCodeOf("2.1.0.1"));
        if (!writeFile(folder + "/appstate/" + name + ".bin", bytes.data(), bytes.size())) {
            std::fprintf(stderr, "could not write the state file %s\n", name);
            return 1;
        }
        ++written;
    }
    // With every write succeeding this reports 4 + 12 + 2 + 2 = 20 files.
    std::printf("%d seed files in %s\n", written, folder.c_str());
    return 0;
}
