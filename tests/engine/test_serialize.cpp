// Canvas serialization through the engine: save and load give the same canvas,
// history included; what is undone, cleared or deleted stays behind; images of
// every encoding, the paper, merged and pasted layers; precision of both versions;
// cut and damaged blobs.
#include "TestImages.h"
#include "EngineTestSupport.h"
#include "GfxBlobFormat.h"
#include "GfxImageTexture.h"
#include "GfxLzma.h"
#include "GlTestContext.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ----------------------------------------------------------------------------------
// Poisoned memory: every block the engine allocates starts as 0xA5, so a field the
// loader forgets to set shows up in the comparison.
// ----------------------------------------------------------------------------------
void* poisonedAlloc(int32_t size, int32_t)
{
    // The last argument, which save passes as the system's user data, is ignored here and in the
    // other two hooks; a null block from malloc is returned without being filled.
    void* block = std::malloc(static_cast<size_t>(size));
    if (block) std::memset(block, 0xA5, static_cast<size_t>(size));
    return block;
}
void poisonedFree(void* pointer, int32_t) { std::free(pointer); }
void* poisonedRealloc(void* pointer, int32_t size, int32_t) { return std::realloc(pointer, static_cast<size_t>(size)); }

// ----------------------------------------------------------------------------------
// Test images
// ----------------------------------------------------------------------------------
std::vector<uint8_t> makeJpeg(int width, int height, uint8_t shade)
{
    // Packed RGB, three bytes per pixel, rows from top to bottom; for example, 16 by 8 pixels
    // gives 384 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            // Red rises with x and wraps past 255 through the uint8_t cast, so shade 250 at x 10
            // gives 4; green is three times y and blue stays at shade.
            p[0] = static_cast<uint8_t>(shade + x);
            p[1] = static_cast<uint8_t>(y * 3);
            p[2] = shade;
        }
    // Quality 75 is lossy, but the tests compare the encoded JPEG bytes and never the decoded
    // pixels, so the loss is never seen.
    return test_images::encodeRgbJpeg(width, height, pixels, {.quality = 75});
}

std::vector<uint8_t> makeRgba(int width, int height, uint8_t seed)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Byte i is seed + 13*i modulo 256, so seed 9 gives 9, 22, 35, 48 and so on; alpha bytes
    // follow the same pattern, so pixels are not opaque.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(seed + i * 13);
    return pixels;
}

std::vector<uint8_t> makePng(int width, int height, uint8_t seed)
{
    // Wraps the same pixels makeRgba gives for equal arguments, so a decoded PNG can be compared
    // with makeRgba output directly.
    return test_images::encodeRgbaPng(width, height, makeRgba(width, height, seed));
}

std::vector<uint8_t> decodePng(const uint8_t* bytes, int32_t length)
{
    // Uses the simplified libpng API: read the header first, then choose the output format, and
    // only then size the buffer.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // An unreadable header gives an empty vector; describeRecord takes that as "not a PNG" and
    // falls back to the jpeg label.
    if (!png_image_begin_read_from_memory(&image, bytes, static_cast<size_t>(length))) return {};
    image.format = PNG_FORMAT_RGBA;
    // The format is set to RGBA before PNG_IMAGE_SIZE, so the buffer is width*height*4 bytes; for
    // example, 9 by 4 pixels gives 144.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // Row stride 0 asks for tightly packed rows, with no background colour and no colour map.
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    return pixels;
}

// ----------------------------------------------------------------------------------
// Describing a sketch for comparison
// ----------------------------------------------------------------------------------
std::string numbers(const float* values, int count)
{
    // Joins the values with commas at six significant digits, so {1, 0.5, 1234567} gives
    // "1,0.5,1.23457e+06"; differences past the sixth digit vanish from the exact line comparison.
    std::string text;
    char one[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(one, sizeof one, "%s%.6g", i ? "," : "", static_cast<double>(values[i]));
        text += one;
    }
    return text;
}

// Both lists are filled in one traversal order, so index i in two dumps names the same line or the
// same stroke whenever the canvases have the same layout.
struct CanvasDump {
    std::vector<std::string> lines;                 // everything exact
    std::vector<std::vector<GfxSample>> pointLists; // freehand points, compared with a tolerance
};

// Declared ahead because describeRecord recurses into merged and pasted layers through
// describeLayer.
void describeLayer(const GfxSketch* sketch, const GfxLayer* layer, int32_t from, CanvasDump* d, int depth);

void describeRecord(const GfxSketch* sketch, const GfxLayer* layer, int32_t index, CanvasDump* d, int depth,
                    bool withPointCounts)
{
    // The entry is copied; the line starts with two spaces per depth level, then the numeric
    // record type and a colon.
    const GfxRecordEntry entry = *gfxRecordAt(layer, index);
    std::string line = std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(entry.type) + ":";
    switch (entry.type) {
    case GFX_RECORD_FREEHAND: {
        // Freehand positions go into pointLists to be compared within a tolerance; only their
        // count, when describePointCounts is set, becomes part of the exact line.
        std::vector<GfxSample> points = pointsOf(layer, index);
        if (withPointCounts) line += std::to_string(points.size());
        d->pointLists.push_back(points);
        break;
    }
    case GFX_RECORD_MULTI_LINE:
    case GFX_RECORD_POLYGON: {
        // Corner points are stored as floats: exact.
        for (const GfxSample& p : pointsOf(layer, index)) line += numbers(&p.x, 3) + ";";
        // The bounding box comes from the payload header, read separately from the corner points.
        const GfxPointListRecord header = gfxReadPayload<GfxPointListRecord>(layer, entry);
        line += " box " + numbers(header.bounds, 4);
        break;
    }
    case GFX_RECORD_LINE: {
        // The line holds the four bounds, then the start and end as three floats each, read from
        // consecutive fields.
        const GfxLineRecord r = gfxReadPayload<GfxLineRecord>(layer, entry);
        line += numbers(r.bounds, 4) + " " + numbers(&r.start.x, 3) + " " + numbers(&r.end.x, 3);
        break;
    }
    case GFX_RECORD_RECTANGLE:
    case GFX_RECORD_ELLIPSE: {
        const GfxShapeRecord r = gfxReadPayload<GfxShapeRecord>(layer, entry);
        // Five consecutive floats from centreX onward, so any shape field the loader changes
        // alters the line.
        line += numbers(&r.centreX, 5);
        break;
    }
    case GFX_RECORD_IMAGE: {
        const GfxImageRecord r = gfxReadPayload<GfxImageRecord>(layer, entry);
        // Position, texture size and whether a texture handle exists; the handle value itself is
        // left out, because a new sketch gets new handles.
        line += numbers(&r.centreX, 5) + " size " + std::to_string(r.textureWidth) + "x" +
                std::to_string(r.textureHeight) + " texture " + (r.texture ? "yes" : "none");
        // Raw pixels come back as a PNG of the same pixels.
        if (r.encoding == GFX_IMAGE_RAW_RGBA)
            line += " pixels " + std::to_string(r.encodedLength);
        else if (r.encoding == GFX_IMAGE_PNG_STORED && decodePng(r.encodedBytes, r.encodedLength).size() > 0)
            line += " pixels " + std::to_string(decodePng(r.encodedBytes, r.encodedLength).size());
        else
            line += " jpeg " + std::to_string(r.encodedLength);
        // The checksum covers the pixels for raw and PNG records and the encoded bytes otherwise;
        // a PNG that fails to decode gives an empty vector and a sum of 0.
        std::vector<uint8_t> pixels = r.encoding == GFX_IMAGE_RAW_RGBA
                                          ? std::vector<uint8_t>(r.encodedBytes, r.encodedBytes + r.encodedLength)
                                          : r.encoding == GFX_IMAGE_PNG_STORED ? decodePng(r.encodedBytes, r.encodedLength)
                                                                               : std::vector<uint8_t>(r.encodedBytes, r.encodedBytes + r.encodedLength);
        uint32_t sum = 0;
        // A rolling hash that wraps modulo 2^32 through unsigned overflow; the bytes {1, 2} give
        // 1*31+2 = 33.
        for (uint8_t b : pixels) sum = sum * 31 + b;
        line += " sum " + std::to_string(sum);
        break;
    }
    case GFX_RECORD_LAYER_MERGED: {
        const GfxMergeRecord r = gfxReadPayload<GfxMergeRecord>(layer, entry);
        // Two floats from mergedOpacity onward, the 16-float view matrix and the view scale.
        line += numbers(&r.mergedOpacity, 2) + " " + numbers(r.view.m, 16) + " " + numbers(&r.viewScale, 1);
        // The line is pushed before recursing, so the merge appears above the merged layer's
        // contents; the return skips the push at the end, which would add it a second time.
        d->lines.push_back(line);
        const GfxLayer* merged = gfxLayerAtSlot(sketch, r.mergedSlot);
        // The merged layer is described from its own baseIndex, the same start point used for
        // top-level layers.
        describeLayer(sketch, merged, merged->baseIndex, d, depth + 1);
        return;
    }
    case GFX_RECORD_LAYER_TRANSFORMED:
    case GFX_RECORD_FRAME: {
        const GfxFrameRecord r = gfxReadPayload<GfxFrameRecord>(layer, entry);
        // Layer transforms and frames share one payload layout: a 16-float matrix and a width
        // factor.
        line += numbers(r.matrix.m, 16) + " " + numbers(&r.widthFactor, 1);
        break;
    }
    case GFX_RECORD_REGION_CUT: line += numbers(gfxReadPayload<GfxCutRecord>(layer, entry).rect, 4); break;
    case GFX_RECORD_CLIPBOARD_PASTED: {
        const GfxPasteRecord r = gfxReadPayload<GfxPasteRecord>(layer, entry);
        // Source rectangle, placement matrix and scale, then the clip view matrix and scale, all
        // compared exactly.
        line += numbers(r.sourceRect, 4) + " " + numbers(r.placement.m, 16) + " " + numbers(&r.placementScale, 1) +
                " " + numbers(r.clipView.m, 16) + " " + numbers(&r.clipViewScale, 1);
        d->lines.push_back(line);
        // Unlike merged layers, the pasted layer is described from record 0 rather than from its
        // baseIndex.
        describeLayer(sketch, gfxLayerAtSlot(sketch, r.pastedSlot), 0, d, depth + 1);
        return;
    }
    case GFX_RECORD_PEN: {
        const GfxPenRecord r = gfxReadPayload<GfxPenRecord>(layer, entry);
        // Pen type, then five floats from penNoise onward.
        line += std::to_string(r.penType) + " " + numbers(&r.penNoise, 5);
        break;
    }
    case GFX_RECORD_COLOUR: {
        const GfxColourRecord r = gfxReadPayload<GfxColourRecord>(layer, entry);
        // Only the three rgb bytes of the colour record are compared.
        line += std::to_string(r.rgb[0]) + "," + std::to_string(r.rgb[1]) + "," + std::to_string(r.rgb[2]);
        break;
    }
    case GFX_RECORD_ERASE: line += std::to_string(gfxReadPayload<GfxEraseRecord>(layer, entry).eraseMode); break;
    default: break;
    }
    // Every case except merge and paste ends here; unknown types keep only "type:".
    d->lines.push_back(line);
}

// A global switch read by describeLayer; the version-3 test clears it because that format may
// change the number of points, and SetUp sets it again for each test.
bool describePointCounts = true;

void describeLayer(const GfxSketch* sketch, const GfxLayer* layer, int32_t from, CanvasDump* d, int depth)
{
    // The header line holds the name, opacity, visibility, matrix, scale and refCount, so a load
    // that changes how often a layer is held also shows up as a mismatch.
    d->lines.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + "layer '" + layer->name + "' " +
                       numbers(&layer->opacity, 1) + " visible " + std::to_string(layer->visible) + " " +
                       numbers(layer->matrix.m, 16) + " " + numbers(&layer->scale, 1) + " holds " +
                       std::to_string(layer->refCount));
    // Stops at records.cursor, so records past the cursor are not in the dump.
    for (int32_t i = from; i < layer->records.cursor; ++i)
        describeRecord(sketch, layer, i, d, depth + 1, describePointCounts);
}

CanvasDump describe(const GfxSketch* sketch)
{
    CanvasDump d;
    const GfxSketchAttributes& a = sketch->attributes;
    // Only part of the attributes is compared: paperColour[0] and penColour[1] of the colour
    // arrays, with paperTint and paperMultiScale joined without a separator.
    d.lines.push_back("current " + std::to_string(a.currentLayer) + " paper " + std::to_string(a.paperTextureMode) +
                      " " + std::to_string(a.paperColour[0]) + " " + numbers(&a.paperTextureStrength, 1) + " " +
                      std::to_string(a.paperTint) + std::to_string(a.paperMultiScale) + " pen " +
                      std::to_string(a.penType) + " " + std::to_string(a.penColour[1]) + " " +
                      numbers(&a.penNoise, 5) + " erase " + std::to_string(a.eraseMode) + " smoothing " +
                      std::to_string(a.smoothingLevel) + " width " + numbers(&a.widthScale, 1));
    d.lines.push_back("view " + numbers(sketch->view.m, 16) + " " + numbers(&sketch->viewScale, 1));
    // Visits only the layers in position order; layers reached only through merge or paste records
    // are described under those records, not here.
    for (int32_t position = 0; position < sketch->layerCount; ++position) {
        const GfxLayer* layer = gfxLayerAtPosition(sketch, position);
        describeLayer(sketch, layer, layer->baseIndex, &d, 0);
    }
    return d;
}

// The kinds of the done part of the history.
std::vector<int32_t> doneKinds(const GfxSketch* sketch)
{
    std::vector<int32_t> kinds;
    // Only entries below history.cursor are collected; redoable entries past it are left out.
    for (int32_t i = 0; i < sketch->history.cursor; ++i) kinds.push_back(gfxHistoryAt(sketch, i)->kind);
    return kinds;
}

// ----------------------------------------------------------------------------------
// Fixture
// ----------------------------------------------------------------------------------
class SerializeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A GL context must be current before the system is created, because loading makes image
        // textures whose handles the tests check.
        ASSERT_TRUE(glTestContextMakeCurrent());
        // Every allocation this system makes goes through the poisoning hooks above.
        system = gfxCreateSystemWithAllocator(GfxAllocator{poisonedAlloc, poisonedFree, poisonedRealloc, 0});
        ASSERT_NE(system, nullptr);
        sketch = newSketch();
        // Turns point counts back on after the version-3 test, which switches them off.
        describePointCounts = true;
    }
    void TearDown() override
    {
        // The texture size limit is set without any system or sketch argument, so resetting it
        // here keeps a limit set by one test from reaching later tests, even when an assertion
        // ends the test early.
        gfxSetImageTextureSizeLimit(GFX_IMAGE_TEXTURE_NO_LIMIT);
        gfxDestroySystem(system);
    }

    GfxSketch* newSketch()
    {
        GfxSketch* s = gfxCreateSketch(system, nullptr);
        // Every test sketch starts with a 400 by 300 viewport and a single layer named "Layer 1".
        gfxSetViewport(s, 0, 0, 400, 300);
        GfxLayerAttributes first;
        first.flags = GFX_LAYER_NAME;
        std::strcpy(first.name, "Layer 1");
        gfxAddLayer(s, &first);
        return s;
    }
    // All sketches in the fixture report to this one system, so this reads the error left by the
    // most recent call on any of them.
    int32_t error() { return gfxGetLastError(system); }

    std::vector<uint8_t> save(GfxSketch* from, int32_t format)
    {
        // Format 0 and format 1 are the two encodings the tests compare; a null blob means the
        // last error explains why.
        uint8_t* blob = gfxSerializeSketch(from, format);
        EXPECT_NE(blob, nullptr) << "error " << error();
        if (!blob) return {};
        // The blob starts with a little-endian uint32 giving the number of bytes after it, so a
        // prefix of 100 means 104 bytes are copied.
        const uint32_t following = gfxReadLittleEndian32(blob);
        std::vector<uint8_t> bytes(blob, blob + following + 4);
        GfxSystemAttributes hooks;
        hooks.flags = GFX_SYSTEM_FREE | GFX_SYSTEM_USER_DATA;
        // The blob came from the system's allocator, so it is freed with the system's own free
        // hook and user data, fetched through the attribute query.
        gfxGetSystemAttributes(system, &hooks);
        hooks.free(blob, hooks.userData);
        return bytes;
    }
    GfxSketch* load(const std::vector<uint8_t>& blob)
    {
        // The size is narrowed to int32_t, as the loader's interface requires.
        return gfxCreateSketchFromBlob(system, blob.data(), static_cast<int32_t>(blob.size()));
    }
    GfxSketch* roundTrip(GfxSketch* from, int32_t format)
    {
        std::vector<uint8_t> blob = save(from, format);
        GfxSketch* loaded = load(blob);
        // EXPECT rather than ASSERT, so the test goes on; each caller checks the pointer for null
        // itself.
        EXPECT_NE(loaded, nullptr) << "error " << error();
        return loaded;
    }
    // Decompressed raw blob, for looking at items.
    std::vector<uint8_t> rawOf(const std::vector<uint8_t>& blob)
    {
        size_t rawBytes = 0;
        // Strips the compression and gives the plain layout that the offset arithmetic in the
        // tests below indexes into.
        uint8_t* raw = gfxBlobDecompress(system->allocator, blob.data(), blob.size(), &rawBytes);
        std::vector<uint8_t> bytes(raw, raw + rawBytes);
        system->allocator.release(raw);
        return bytes;
    }
    std::vector<uint8_t> recompress(const std::vector<uint8_t>& raw)
    {
        size_t blobBytes = 0;
        // Wraps edited raw bytes back into a blob so the normal loader can read them.
        uint8_t* blob = gfxBlobCompress(system->allocator, raw.data(), raw.size(), &blobBytes);
        std::vector<uint8_t> bytes(blob, blob + blobBytes);
        system->allocator.release(blob);
        return bytes;
    }

    void setAttributes(GfxSketch* s, int32_t flags, const GfxSketchAttributes& values)
    {
        // Works on a copy, so the caller's values keep their own flags; only the flags passed in
        // choose which fields are applied.
        GfxSketchAttributes a = values;
        a.flags = flags;
        gfxSetSketchAttributes(s, &a);
    }
    void placeImage(GfxSketch* s, int32_t encoding, const std::vector<uint8_t>& bytes, int width = 0, int height = 0,
                    float x = 100)
    {
        GfxElementInput input;
        input.kind = GFX_ELEMENT_IMAGE;
        // Rectangle x, 80, 40, 30 at a 10 degree angle; width and height stay 0 for encoded images
        // and are given only for raw pixels.
        input.rect[0] = x;
        input.rect[1] = 80;
        input.rect[2] = 40;
        input.rect[3] = 30;
        input.angle = 10;
        input.imageEncoding = encoding;
        input.imageLength = static_cast<int32_t>(bytes.size());
        input.imageWidth = width;
        input.imageHeight = height;
        input.imageData = bytes.data();
        // Begin and end come one after the other, each followed by an error check, so a failing
        // placement stops the test at that step.
        gfxBeginElement(s, &input);
        ASSERT_EQ(error(), GFX_OK);
        gfxEndElement(s, &input);
        ASSERT_EQ(error(), GFX_OK);
    }
    void gesture(GfxSketch* s, bool layer, int32_t kind, float amount)
    {
        GfxGesture g;
        g.kind = kind;
        g.centreX = 200;
        g.centreY = 150;
        // amount is the zoom factor, the rotation angle or the x translation, depending on kind;
        // the other fields stay neutral at scale 1, angle 0 and translation 0.
        g.scaleX = g.scaleY = kind == GFX_GESTURE_ZOOM ? amount : 1;
        g.angle = kind == GFX_GESTURE_ROTATE ? amount : 0;
        g.translateX = kind == GFX_GESTURE_PAN ? amount : 0;
        // A layer gesture transforms the current layer; otherwise the gesture moves the view.
        if (layer) {
            gfxBeginLayerGesture(s, &g);
            gfxEndLayerGesture(s, &g);
        } else {
            gfxBeginViewGesture(s, &g);
            gfxEndViewGesture(s, &g);
        }
        ASSERT_EQ(error(), GFX_OK);
    }
    void addLayer(GfxSketch* s, const char* name)
    {
        GfxLayerAttributes attributes;
        attributes.flags = GFX_LAYER_NAME;
        // strcpy needs the name, terminator included, to fit the name array.
        std::strcpy(attributes.name, name);
        gfxAddLayer(s, &attributes);
        ASSERT_EQ(error(), GFX_OK);
    }

    // A canvas with one record of every type, several layers, a merge and a paste.
    void drawEverything(GfxSketch* s)
    {
        GfxSketchAttributes pen;
        pen.penType = 0;
        pen.penWidth = 6;
        pen.penColour[0] = 200;
        pen.penColour[1] = 20;
        pen.penNoise = 0.25f;
        // Four flags, so only type, width, colour and noise are applied; penColour[2] and the
        // other fields of pen are not used.
        setAttributes(s, GFX_SKETCH_PEN_TYPE | GFX_SKETCH_PEN_WIDTH | GFX_SKETCH_PEN_COLOUR | GFX_SKETCH_PEN_NOISE, pen);
        std::vector<GfxSample> wave;
        for (int i = 0; i < 60; ++i)
            wave.push_back({20.0f + i * 4.5f, 150.0f + 30.0f * std::sin(i * 0.2f), 0.3f + 0.01f * i});
        ASSERT_EQ(drawStroke(s, wave), GFX_OK);
        ASSERT_EQ(drawElement(s, GFX_ELEMENT_LINE, {{10, 10, 0.5f}, {90, 40, 0.9f}}), GFX_OK);
        ASSERT_EQ(drawElement(s, GFX_ELEMENT_MULTI_LINE, {{10, 200, 1}, {50, 220, 1}, {80, 190, 1}}), GFX_OK);
        ASSERT_EQ(drawElement(s, GFX_ELEMENT_POLYGON, {{200, 200, 1}, {250, 220, 1}, {230, 260, 1}}), GFX_OK);
        const float box[4] = {300, 100, 40, 20};
        // One box (300, 100, 40, 20) serves both shapes: the rectangle at 30 degrees and the
        // ellipse at -15.
        ASSERT_EQ(drawElement(s, GFX_ELEMENT_RECTANGLE, {}, box, 30), GFX_OK);
        ASSERT_EQ(drawElement(s, GFX_ELEMENT_ELLIPSE, {}, box, -15), GFX_OK);
        GfxSketchAttributes erase;
        // Erase mode 1 is on for exactly one stroke, then set back to 0 so the strokes after it
        // draw normally.
        erase.eraseMode = 1;
        setAttributes(s, GFX_SKETCH_ERASE_MODE, erase);
        ASSERT_EQ(drawStrokeAt(s, 30, 150), GFX_OK);
        erase.eraseMode = 0;
        setAttributes(s, GFX_SKETCH_ERASE_MODE, erase);
        // One image per input encoding, at x 100, 150 and 200; only the raw pixels carry their
        // size, 3 by 2.
        placeImage(s, GFX_IMAGE_JPEG, makeJpeg(16, 8, 40));
        placeImage(s, GFX_IMAGE_PNG, makePng(5, 7, 3), 0, 0, 150);
        placeImage(s, GFX_IMAGE_RAW_RGBA, makeRgba(3, 2, 9), 3, 2, 200);
        gesture(s, false, GFX_GESTURE_ZOOM, 2.0f);  // a new frame before the next element
        ASSERT_EQ(drawStrokeAt(s, 50, 60), GFX_OK);
        gesture(s, true, GFX_GESTURE_ROTATE, 20);   // record 13
        // Returns 1 when something was cut; the later paste needs the clipboard this fills.
        ASSERT_EQ(gfxCutRegion(s, 0, 0, 120, 60), 1);
        gfxPasteClipboard(s, 150, 150);              // record 15 and a referenced layer
        ASSERT_EQ(error(), GFX_OK);
        addLayer(s, "Upper");
        ASSERT_EQ(drawStrokeAt(s, 10, 250), GFX_OK);
        gfxMergeLayerDown(s);                        // record 12
        ASSERT_EQ(error(), GFX_OK);
        addLayer(s, "Hidden half");
        ASSERT_EQ(drawElement(s, GFX_ELEMENT_LINE, {{5, 5, 1}, {6, 290, 1}}), GFX_OK);
        // The layer at index 1 is made half transparent and hidden, so layer opacity and
        // visibility take part in the round trip as well.
        GfxLayerAttributes settings;
        settings.flags = GFX_LAYER_OPACITY | GFX_LAYER_VISIBLE;
        settings.opacity = 0.5f;
        settings.visible = 0;
        gfxSetLayerAttributes(s, 1, &settings);
    }

    GfxSystem* system = nullptr;
    GfxSketch* sketch = nullptr;
};

void expectSameCanvas(const CanvasDump& saved, const CanvasDump& loaded, float pointTolerance)
{
    // Lines must match exactly first, then stroke count and point count, then each point within
    // pointTolerance; pressure always uses 1/1024, whatever the position tolerance.
    ASSERT_EQ(saved.lines.size(), loaded.lines.size());
    for (size_t i = 0; i < saved.lines.size(); ++i) EXPECT_EQ(saved.lines[i], loaded.lines[i]) << "line " << i;
    ASSERT_EQ(saved.pointLists.size(), loaded.pointLists.size());
    for (size_t s = 0; s < saved.pointLists.size(); ++s) {
        const auto& a = saved.pointLists[s];
        const auto& b = loaded.pointLists[s];
        ASSERT_EQ(a.size(), b.size()) << "stroke " << s;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i].x, b[i].x, pointTolerance) << "stroke " << s << " point " << i;
            EXPECT_NEAR(a[i].y, b[i].y, pointTolerance) << "stroke " << s << " point " << i;
            EXPECT_NEAR(a[i].pressure, b[i].pressure, 1.0f / 1024) << "stroke " << s << " point " << i;
        }
    }
}

// ----------------------------------------------------------------------------------
// Whole canvases
// ----------------------------------------------------------------------------------
TEST_F(SerializeTest, EveryRecordTypeLayerAndImageComesBackVersion2)
{
    drawEverything(sketch);
    // Format 0 is the one this test calls version 2; positions must come back within 1/32 pixel.
    GfxSketch* loaded = roundTrip(sketch, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(error(), GFX_OK);
    expectSameCanvas(describe(sketch), describe(loaded), 1.0f / 32);
    // The same history: undo works, nothing to redo.
    EXPECT_EQ(doneKinds(loaded), doneKinds(sketch));
    // count equal to cursor means no history entries lie past the cursor, so there is nothing to
    // redo.
    EXPECT_EQ(loaded->history.count, loaded->history.cursor);
    // Every element has its cells again.
    for (int32_t slot = 0; slot < loaded->layerTable.count; ++slot) {
        const GfxLayer* layer = gfxLayerAtSlot(loaded, slot);
        for (int32_t i = 0; layer && i < layer->records.count; ++i) {
            GfxVertexRange range;
            const GfxRecordEntry entry = *gfxRecordAt(layer, i);
            // Only stroke-type records that report a vertex range are checked; first >= 0 shows
            // the loader rebuilt their geometry.
            if (!gfxIsStrokeType(entry.type) || !gfxElementVertexRange(layer, entry, &range)) continue;
            EXPECT_GE(range.first, 0) << "slot " << slot << " record " << i;
        }
    }
}

TEST_F(SerializeTest, UndoingStepByStepAfterLoadingMatchesTheOriginal)
{
    drawEverything(sketch);
    GfxSketch* loaded = roundTrip(sketch, 0);
    ASSERT_NE(loaded, nullptr);
    int steps = 0;
    // Stops at cursor 1, keeping the first history entry; each step undoes both sketches and
    // compares only the lines, so point counts count but positions do not.
    while (sketch->history.cursor > 1) {
        gfxUndo(sketch);
        ASSERT_EQ(error(), GFX_OK);
        gfxUndo(loaded);
        ASSERT_EQ(error(), GFX_OK) << "undo " << steps;
        ASSERT_EQ(describe(loaded).lines, describe(sketch).lines) << "after undo " << steps;
        ++steps;
    }
    // More than 15 steps shows that most of drawEverything's actions were replayed as undoable
    // history.
    EXPECT_GT(steps, 15);
}

TEST_F(SerializeTest, Version3KeepsPositionsWithinAQuarterPixel)
{
    drawEverything(sketch);
    describePointCounts = false;  // version 3 simplifies
    CanvasDump saved = describe(sketch);
    // Format 1 is the one this test calls version 3.
    GfxSketch* loaded = roundTrip(sketch, 1);
    ASSERT_NE(loaded, nullptr);
    CanvasDump back = describe(loaded);
    ASSERT_EQ(saved.lines, back.lines);
    ASSERT_EQ(saved.pointLists.size(), back.pointLists.size());
    for (size_t s = 0; s < saved.pointLists.size(); ++s) {
        const auto& original = saved.pointLists[s];
        const auto& decoded = back.pointLists[s];
        ASSERT_FALSE(decoded.empty());
        // The first point must match exactly; all others are checked against the original polyline
        // below.
        EXPECT_EQ(decoded.front().x, original.front().x) << "the first point is exact";
        EXPECT_NEAR(decoded.back().x, original.back().x, 0.25f);
        EXPECT_NEAR(decoded.back().y, original.back().y, 0.25f);
        // Each written point lies within a quarter pixel of a stored one (or on a
        // split segment between two of them).
        for (const GfxSample& p : decoded) {
            float best = INFINITY;
            // The condition lets the loop run once even for a one-point stroke; then b is a, l2 is
            // 0, t is 0, and the break ends it.
            for (size_t i = 0; i + 1 < original.size() || i == 0; ++i) {
                const GfxSample& a = original[i];
                const GfxSample& b = original[std::min(i + 1, original.size() - 1)];
                float dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
                // Projects p onto segment a-b, clamped to [0, 1]; for a=(0,0), b=(4,0), p=(1,0.2),
                // t is 0.25 and the error is max(0, 0.2) = 0.2.
                float t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0f, 1.0f) : 0.0f;
                // The error is the larger of the x and y gaps rather than the Euclidean distance,
                // and the smallest over all segments is kept.
                best = std::min(best, std::max(std::fabs(a.x + t * dx - p.x), std::fabs(a.y + t * dy - p.y)));
                if (original.size() == 1) break;
            }
            EXPECT_LT(best, 0.25f);
        }
    }
}

TEST_F(SerializeTest, FullPressureComesBackAs1023Over1024Or63Over64)
{
    std::vector<GfxSample> stroke;
    // 30 points at full pressure, x from 10 to 213 in steps of 7, y cycling through 50, 54, 58.
    for (int i = 0; i < 30; ++i) stroke.push_back({10.0f + i * 7, 50.0f + (i % 3) * 4, 1.0f});
    ASSERT_EQ(drawStroke(sketch, stroke), GFX_OK);
    // Each format paired with the highest pressure it returns: 1023/1024 for format 0 and 63/64
    // for format 1.
    const std::pair<int32_t, float> cases[] = {{0, 1023.0f / 1024}, {1, 63.0f / 64}};
    for (auto [format, expected] : cases) {
        GfxSketch* loaded = roundTrip(sketch, format);
        ASSERT_NE(loaded, nullptr);
        const GfxLayer* layer = gfxLayerAtPosition(loaded, 0);
        std::vector<GfxSample> points = pointsOf(layer, liveElements(layer)[0]);
        ASSERT_GT(points.size(), 2u);
        EXPECT_EQ(points[0].pressure, 1.0f) << "the first point is stored as floats";
        // Exact float equality works because both fractions are exactly representable as floats.
        for (size_t i = 1; i < points.size(); ++i) EXPECT_EQ(points[i].pressure, expected) << format << " " << i;
        // Each loaded copy is destroyed before the next format is tried.
        gfxDestroySketch(loaded);
    }
}

// ----------------------------------------------------------------------------------
// What stays behind
// ----------------------------------------------------------------------------------
TEST_F(SerializeTest, UndoneStrokesAreNotSavedAndNothingIsLeftToRedo)
{
    // Strokes start at x 10, 40, 70, 100, 130 and 160; three undos leave the first three.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(drawStrokeAt(sketch, 10.0f + i * 30, 20), GFX_OK);
    for (int i = 0; i < 3; ++i) gfxUndo(sketch);
    GfxSketch* loaded = roundTrip(sketch, 0);
    ASSERT_NE(loaded, nullptr);
    const GfxLayer* layer = gfxLayerAtPosition(loaded, 0);
    ASSERT_EQ(liveElements(layer).size(), 3u);
    // The last surviving stroke is the third one, which starts at x 70.
    EXPECT_EQ(pointsOf(layer, liveElements(layer)[2])[0].x, 70.0f);
    GfxSketchAttributes kinds;
    kinds.flags = GFX_SKETCH_UNDO_KIND | GFX_SKETCH_REDO_KIND;
    gfxGetSketchAttributes(loaded, &kinds);
    EXPECT_EQ(kinds.redoKind, 0);
    EXPECT_EQ(kinds.undoKind, GFX_RECORD_FREEHAND);
    // Four done entries, with the strokes last, matching the freehand undo kind read above.
    EXPECT_EQ(doneKinds(loaded), (std::vector<int32_t>{8, 1, 1, 1}));
    gfxRedo(loaded);
    EXPECT_EQ(liveElements(gfxLayerAtPosition(loaded, 0)).size(), 3u) << "redo has nothing to bring back";
}

TEST_F(SerializeTest, ACleredLayerSavesOnlyWhatCameAfterTheClear)
{
    ASSERT_EQ(drawStrokeAt(sketch, 10, 10), GFX_OK);
    ASSERT_EQ(drawStrokeAt(sketch, 50, 10), GFX_OK);
    // The layer clear comes after two strokes; the canvas clear later wipes both layers, so only
    // the stroke at x 130 on the top layer remains.
    gfxClearLayer(sketch);
    ASSERT_EQ(drawStrokeAt(sketch, 90, 10), GFX_OK);
    addLayer(sketch, "Second");
    ASSERT_EQ(drawStrokeAt(sketch, 10, 100), GFX_OK);
    gfxClearCanvas(sketch);
    ASSERT_EQ(drawStrokeAt(sketch, 130, 100), GFX_OK);
    GfxSketch* loaded = roundTrip(sketch, 0);
    ASSERT_NE(loaded, nullptr);
    expectSameCanvas(describe(sketch), describe(loaded), 1.0f / 32);
    const GfxLayer* bottom = gfxLayerAtPosition(loaded, 0);
    const GfxLayer* top = gfxLayerAtPosition(loaded, 1);
    // Even the stroke at x 90, drawn after the layer clear, is gone, because the canvas clear came
    // after it.
    EXPECT_EQ(bottom->records.count, 0) << "nothing before the clears is in the file";
    ASSERT_EQ(liveElements(top).size(), 1u);
    EXPECT_EQ(pointsOf(top, liveElements(top)[0])[0].x, 130.0f);
    // Nothing to undo but the strokes and the layers: the clears are not there.
    EXPECT_EQ(doneKinds(loaded), (std::vector<int32_t>{8, 8, 1}));
}

TEST_F(SerializeTest, DeletedLayersStayBehindMergedAndPastedLayersComeWhole)
{
    ASSERT_EQ(drawStrokeAt(sketch, 10, 10), GFX_OK);
    addLayer(sketch, "Deleted");
    ASSERT_EQ(drawStrokeAt(sketch, 10, 50), GFX_OK);
    gfxDeleteLayer(sketch);
    addLayer(sketch, "Merged");
    ASSERT_EQ(drawStrokeAt(sketch, 10, 90), GFX_OK);
    ASSERT_EQ(drawStrokeAt(sketch, 40, 90), GFX_OK);
    gfxMergeLayerDown(sketch);
    ASSERT_EQ(gfxCopyRegion(sketch, 0, 0, 100, 100), 1);
    // The copy of the merged region is pasted, so the pasted layer holds a copy of the merged
    // layer.
    gfxPasteClipboard(sketch, 200, 200);
    ASSERT_EQ(error(), GFX_OK);

    std::vector<uint8_t> blob = save(sketch, 0);
    GfxSketch* loaded = load(blob);
    ASSERT_NE(loaded, nullptr);
    expectSameCanvas(describe(sketch), describe(loaded), 1.0f / 32);
    // Four layers in the file: the bottom, the merged one, the pasted copy and the
    // copy of the merged layer that the copied region took along inside it.
    std::vector<uint8_t> raw = rawOf(blob);
    int32_t layerCount = 0;
    // Offset of the layer count: 4-byte version, the attribute block, 68 bytes of view (17
    // floats), then the 4-byte order count and its single entry, the same order blobWithHolds
    // writes.
    const size_t layerListAt = 4 + GFX_BLOB_ATTRIBUTES_BYTES + 68 + 4 + 4;
    // memcpy avoids an unaligned read and takes the word in host byte order.
    std::memcpy(&layerCount, raw.data() + layerListAt, 4);
    EXPECT_EQ(layerCount, 4);
    for (int32_t slot = 0; slot < loaded->layerTable.count; ++slot)
        EXPECT_STRNE(gfxLayerAtSlot(loaded, slot)->name, "Deleted");

    // The loaded merge undoes like the original: the merged layer returns with its strokes.
    gfxUndo(loaded);  // the paste
    gfxUndo(loaded);  // the merge
    ASSERT_EQ(error(), GFX_OK);
    // Once the merge is undone, the merged layer is back in the order, above the bottom layer.
    ASSERT_EQ(loaded->layerCount, 2);
    const GfxLayer* merged = gfxLayerAtPosition(loaded, 1);
    EXPECT_STREQ(merged->name, "Merged");
    EXPECT_EQ(liveElements(merged).size(), 2u);
}

// ----------------------------------------------------------------------------------
// Images and paper
// ----------------------------------------------------------------------------------
TEST_F(SerializeTest, ImagesKeepTheirBytesAndRawPixelsBecomePng)
{
    std::vector<uint8_t> jpeg = makeJpeg(24, 16, 90);
    std::vector<uint8_t> png = makePng(9, 4, 77);
    std::vector<uint8_t> raw = makeRgba(7, 5, 1);
    placeImage(sketch, GFX_IMAGE_JPEG, jpeg);
    placeImage(sketch, GFX_IMAGE_PNG, png);
    placeImage(sketch, GFX_IMAGE_RAW_RGBA, raw, 7, 5);
    // An image that had to be halved for the GPU still finds its pixel size.
    gfxSetImageTextureSizeLimit(3);
    std::vector<uint8_t> halved = makeRgba(13, 6, 2);
    placeImage(sketch, GFX_IMAGE_RAW_RGBA, halved, 13, 6);
    gfxSetImageTextureSizeLimit(GFX_IMAGE_TEXTURE_NO_LIMIT);

    GfxSketch* loaded = roundTrip(sketch, 0);
    ASSERT_NE(loaded, nullptr);
    const GfxLayer* layer = gfxLayerAtPosition(loaded, 0);
    std::vector<int32_t> images = liveElements(layer);
    ASSERT_EQ(images.size(), 4u);
    // Reads the payload afresh on each call, by position among the live elements.
    auto record = [&](int i) { return gfxReadPayload<GfxImageRecord>(layer, *gfxRecordAt(layer, images[i])); };
    EXPECT_EQ(record(0).encoding, GFX_IMAGE_JPEG);
    // JPEG and PNG inputs must come back byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(record(0).encodedBytes, record(0).encodedBytes + record(0).encodedLength), jpeg);
    EXPECT_EQ(record(1).encoding, GFX_IMAGE_PNG_STORED);
    EXPECT_EQ(std::vector<uint8_t>(record(1).encodedBytes, record(1).encodedBytes + record(1).encodedLength), png);
    for (int i : {2, 3}) {
        EXPECT_EQ(record(i).encoding, GFX_IMAGE_PNG_STORED) << "raw pixels are kept as PNG";
        // Entries 2 and 3 are compared after decoding, because raw input is stored as PNG; the
        // halved image must still decode to its full 13 by 6 pixels.
        EXPECT_EQ(decodePng(record(i).encodedBytes, record(i).encodedLength), i == 2 ? raw : halved);
        EXPECT_NE(record(i).texture, 0u);
    }
    // The texture width comes back as 7, the raw width given at placement.
    EXPECT_EQ(record(2).textureWidth, 7);
    // And it saves again, now as the PNG it became.
    GfxSketch* again = roundTrip(loaded, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(describe(again).lines, describe(loaded).lines);
}

TEST_F(SerializeTest, ThePaperImageIsTheFirstTableEntryAndComesBack)
{
    std::vector<uint8_t> paper = makeJpeg(32, 32, 200);
    GfxSketchAttributes a;
    a.paperTextureMode = 1;
    a.paperImage.source = 0;
    // The paper comes from JPEG bytes with id 12; source 0 and the mode flag are sent in the same
    // attribute call.
    a.paperImage.paperId = 12;
    a.paperImage.encoding = GFX_IMAGE_JPEG;
    a.paperImage.length = static_cast<int32_t>(paper.size());
    a.paperImage.data = paper.data();
    setAttributes(sketch, GFX_SKETCH_PAPER_TEXTURE_MODE | GFX_SKETCH_PAPER_IMAGE, a);
    ASSERT_EQ(error(), GFX_OK);
    std::vector<uint8_t> placed = makeJpeg(8, 8, 5);
    placeImage(sketch, GFX_IMAGE_JPEG, placed);

    GfxSketch* loaded = roundTrip(sketch, 0);
    ASSERT_NE(loaded, nullptr);
    GfxSketchAttributes back;
    back.flags = GFX_SKETCH_PAPER_IMAGE | GFX_SKETCH_PAPER_TEXTURE_MODE;
    gfxGetSketchAttributes(loaded, &back);
    EXPECT_EQ(back.paperTextureMode, 1);
    EXPECT_EQ(back.paperImage.paperId, 12);
    ASSERT_EQ(back.paperImage.length, static_cast<int32_t>(paper.size()));
    // The paper bytes come back unchanged, not just the same length.
    EXPECT_EQ(0, std::memcmp(back.paperImage.data, paper.data(), paper.size()));
    EXPECT_NE(loaded->paper.pixels, nullptr) << "the paper texture is decoded again";
    const GfxLayer* layer = gfxLayerAtPosition(loaded, 0);
    // The first live element on layer 0 is the placed image; comparing its bytes shows the paper's
    // bytes were not put in its place.
    const GfxImageRecord image = gfxReadPayload<GfxImageRecord>(layer, *gfxRecordAt(layer, liveElements(layer)[0]));
    EXPECT_EQ(std::vector<uint8_t>(image.encodedBytes, image.encodedBytes + image.encodedLength), placed)
        << "the placed image is not mistaken for the paper";

    // A paper stored in another encoding is not in the table: the first placed JPEG
    // must not become the paper.
    a.paperImage.encoding = 4;
    // Only the paper image flag is sent, so the texture mode set earlier stays.
    setAttributes(sketch, GFX_SKETCH_PAPER_IMAGE, a);
    GfxSketch* second = roundTrip(sketch, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->paper.pixels, nullptr);
    // With the paper gone, its length reads 0 as well as its pixels reading null.
    EXPECT_EQ(second->attributes.paperImage.length, 0);
}

// ----------------------------------------------------------------------------------
// Cut and damaged blobs, busy sketches
// ----------------------------------------------------------------------------------
TEST_F(SerializeTest, ABlobCutAfterTheLayerListLoadsTheLayersWithoutStrokes)
{
    ASSERT_EQ(drawStrokeAt(sketch, 10, 10), GFX_OK);
    addLayer(sketch, "Second");
    ASSERT_EQ(drawStrokeAt(sketch, 10, 40), GFX_OK);
    std::vector<uint8_t> raw = rawOf(save(sketch, 0));
    // Version, attributes, 68 bytes of view, order count, two order entries, layer count and two
    // layer blocks; cutting there drops the image table and all operations.
    const size_t afterLayers = 4 + GFX_BLOB_ATTRIBUTES_BYTES + 68 + 4 + 2 * 4 + 4 + 2 * GFX_BLOB_LAYER_BYTES;
    raw.resize(afterLayers);
    GfxSketch* loaded = load(recompress(raw));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(error(), GFX_OK);
    ASSERT_EQ(loaded->layerCount, 2);
    EXPECT_STREQ(gfxLayerAtPosition(loaded, 1)->name, "Second");
    EXPECT_EQ(gfxLayerAtPosition(loaded, 0)->records.count, 0);
    EXPECT_EQ(gfxLayerAtPosition(loaded, 1)->records.count, 0);
    // The second layer is current, as it was in the source sketch.
    EXPECT_EQ(loaded->attributes.currentLayer, 1);
}

// The load report tells a blob cut short (read to its end: it loads as far as it goes)
// from one laid out differently (bytes left over, or a layer order naming nothing).
TEST_F(SerializeTest, TheLoadReportTellsACutBlobFromAMisreadOne)
{
    drawEverything(sketch);
    const std::vector<uint8_t> raw = rawOf(save(sketch, 0));
    // Recompresses, loads with a report, destroys any sketch, and checks that rawBytes equals the
    // input length, so every report below covers the whole input.
    const auto reportOf = [&](const std::vector<uint8_t>& bytes) {
        GfxLoadReport report;
        const std::vector<uint8_t> blob = recompress(bytes);
        GfxSketch* loaded =
            gfxCreateSketchFromBlobWithReport(system, blob.data(), static_cast<int32_t>(blob.size()), 0, &report);
        if (loaded) gfxDestroySketch(loaded);
        EXPECT_EQ(report.rawBytes, static_cast<int64_t>(bytes.size()));
        return report;
    };
    const GfxLoadReport whole = reportOf(raw);
    // The whole blob is consumed, every ordered layer is read and no order entry is dropped.
    EXPECT_EQ(whole.bytesRead, whole.rawBytes);
    EXPECT_EQ(whole.layersRead, sketch->layerCount);
    EXPECT_EQ(whole.orderEntriesDropped, 0);
    EXPECT_GT(whole.itemsRead, 10);

    // A sketch with no layers and no viewport gives the smallest blob.
    GfxSketch* empty = gfxCreateSketch(system, nullptr);
    const GfxLoadReport none = reportOf(rawOf(save(empty, 0)));
    gfxDestroySketch(empty);
    EXPECT_EQ(none.bytesRead, none.rawBytes) << "an empty sketch is read whole";
    EXPECT_EQ(none.layersRead, 0);
    EXPECT_EQ(none.orderEntriesDropped, 0);

    // Cuts fall at 200, 411, 622 and so on, every 211 bytes; each cut blob must be read right to
    // its end.
    for (size_t cut = 200; cut < raw.size(); cut += 211) {
        const GfxLoadReport part = reportOf(std::vector<uint8_t>(raw.begin(), raw.begin() + static_cast<long>(cut)));
        EXPECT_EQ(part.bytesRead, part.rawBytes) << "cut at " << cut;
    }

    std::vector<uint8_t> shifted = raw;
    // Removing four bytes at offset 8 shifts everything after them; the report must show either
    // bytes left over or no layers with order entries dropped.
    shifted.erase(shifted.begin() + 8, shifted.begin() + 12);  // an attribute block 4 bytes shorter
    const GfxLoadReport misread = reportOf(shifted);
    EXPECT_TRUE(misread.bytesRead < misread.rawBytes || (misread.layersRead == 0 && misread.orderEntriesDropped > 0))
        << misread.bytesRead << " of " << misread.rawBytes << " bytes, " << misread.layersRead << " layers";
    GfxLoadReport failed;
    // The first word, 8, matches the eight bytes that follow it, so only decompression can reject
    // this input, and rawBytes stays 0.
    const uint8_t junk[12] = {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(gfxCreateSketchFromBlobWithReport(system, junk, sizeof junk, 0, &failed), nullptr);
    EXPECT_EQ(failed.rawBytes, 0) << "not decompressible";
    // Clears the error left by the junk input before the final check.
    gfxClearLastError(system);
    EXPECT_EQ(error(), GFX_OK);
}

TEST_F(SerializeTest, EveryCutOfARawBlobLoadsCleanly)
{
    drawEverything(sketch);
    std::vector<uint8_t> raw = rawOf(save(sketch, 1));
    // Every 97th cut, so the test stays quick; each one must load or fail cleanly.
    for (size_t cut = 0; cut < raw.size(); cut += 97) {
        std::vector<uint8_t> part(raw.begin(), raw.begin() + static_cast<long>(cut));
        // Cut 0 gives an empty part, which is skipped rather than loaded.
        GfxSketch* loaded = part.empty() ? nullptr : load(recompress(part));
        if (loaded) gfxDestroySketch(loaded);
        else if (!part.empty()) ADD_FAILURE() << "cut at " << cut << " gave error " << error();
    }
}

TEST_F(SerializeTest, DamagedBlobsGiveTheirCodeAndNoSketch)
{
    ASSERT_EQ(drawStrokeAt(sketch, 10, 10), GFX_OK);
    std::vector<uint8_t> blob = save(sketch, 0);
    std::vector<uint8_t> raw = rawOf(blob);
    // Version, attributes, 68 bytes of view, order count, one order entry, layer count, one layer
    // block and the image table count; the cases below change the words 4 and 8 bytes past that
    // point.
    const size_t operationsAt = 4 + GFX_BLOB_ATTRIBUTES_BYTES + 68 + 4 + 4 + 4 + GFX_BLOB_LAYER_BYTES + 4;
    auto withWord = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> changed = raw;
        std::memcpy(changed.data() + offset, &value, 4);
        return recompress(changed);
    };
    // Drops the last five bytes and rewrites the prefix to the new length, so the length is
    // consistent and only the compressed stream is damaged.
    std::vector<uint8_t> truncatedStream(blob.begin(), blob.end() - 5);
    gfxWriteLittleEndian32(truncatedStream.data(), static_cast<uint32_t>(truncatedStream.size() - 4));
    struct Case {
        const char* name;
        std::vector<uint8_t> blob;
        int32_t expected;
    };
    const Case cases[] = {
        {"stream cut short", truncatedStream, GFX_ERR_FAILED},
        {"not a blob", std::vector<uint8_t>(40, 0x5A), GFX_ERR_FAILED},
        {"operation on layer 5", withWord(operationsAt + 4, 5), GFX_ERR_INTERNAL},
        {"record type 99", withWord(operationsAt + 8, 99), GFX_ERR_INVALID},
        {"freehand in version 9", withWord(0, 9), GFX_ERR_INVALID},
    };
    for (const Case& c : cases) {
        // Ids from this count upward belong to sketches created during the failed load; each must
        // be looked up as gone afterwards.
        const int32_t sketchesBefore = system->sketches.count;
        EXPECT_EQ(load(c.blob), nullptr) << c.name;
        EXPECT_EQ(error(), c.expected) << c.name;
        // The half-built sketch is gone again.
        for (int32_t id = sketchesBefore; id < system->sketches.count; ++id)
            EXPECT_EQ(gfxSketchById(system, id), nullptr) << c.name;
    }
    // A null blob of length 0 is refused as invalid rather than as failed.
    EXPECT_EQ(gfxCreateSketchFromBlob(system, nullptr, 0), nullptr);
    EXPECT_EQ(error(), GFX_ERR_INVALID);
}

TEST_F(SerializeTest, SavingWhileSomethingIsOpenIsRefused)
{
    GfxSample first{10, 10, 0.5f};
    GfxElementInput input;
    input.sampleCount = 1;
    input.samples = &first;
    // The element is begun with one sample and left open, so serialization finds an unfinished
    // element.
    gfxBeginElement(sketch, &input);
    EXPECT_EQ(gfxSerializeSketch(sketch, 0), nullptr);
    EXPECT_EQ(error(), GFX_ERR_INTERNAL);
    gfxEndElement(sketch, &input);
    GfxGesture pan;
    pan.kind = GFX_GESTURE_PAN;
    // An open view gesture refuses the save in the same way as an open element.
    gfxBeginViewGesture(sketch, &pan);
    EXPECT_EQ(gfxSerializeSketch(sketch, 0), nullptr);
    EXPECT_EQ(error(), GFX_ERR_INTERNAL);
    gfxEndViewGesture(sketch, &pan);
    // With both closed again, the same sketch saves normally.
    EXPECT_NE(save(sketch, 0).size(), 0u);
}

TEST_F(SerializeTest, FailingMemoryWhileSavingGivesNullAndError1)
{
    CountingAllocator::reset();
    GfxSystem* counting = gfxCreateSystemWithAllocator(CountingAllocator::allocator());
    GfxSketch* s = gfxCreateSketch(counting, nullptr);
    gfxSetViewport(s, 0, 0, 100, 100);
    gfxAddLayer(s, nullptr);
    ASSERT_EQ(drawStrokeAt(s, 10, 10), GFX_OK);
    // failAfter is set to 0, 1, 2 and so on before each attempt and back to -1 after it; the
    // format alternates between 0 and 1 with the parity of after.
    for (int64_t after = 0; after < 40; ++after) {
        const int64_t live = CountingAllocator::liveBytes;
        CountingAllocator::failAfter = after;
        uint8_t* blob = gfxSerializeSketch(s, static_cast<int32_t>(after % 2));
        CountingAllocator::failAfter = -1;
        // The first attempt that succeeds ends the loop; its blob is freed through
        // CountingAllocator, so liveBytes stays balanced.
        if (blob) {
            CountingAllocator::free(blob, 0);
            break;
        }
        EXPECT_EQ(gfxGetLastError(counting), GFX_ERR_FAILED) << after;
        // A failed save must leave liveBytes exactly as it was before the attempt.
        EXPECT_EQ(CountingAllocator::liveBytes, live) << "nothing kept after failure " << after;
    }
    gfxDestroySystem(counting);
}

// ----------------------------------------------------------------------------------
// Regions
// ----------------------------------------------------------------------------------
TEST_F(SerializeTest, ARegionSavesWhatEveryLayerHasThere)
{
    ASSERT_EQ(drawStrokeAt(sketch, 10, 10), GFX_OK);    // inside
    ASSERT_EQ(drawStrokeAt(sketch, 300, 250), GFX_OK);  // outside
    addLayer(sketch, "Empty there");
    // The middle layer gets only a stroke outside the region, so it has nothing to paste.
    ASSERT_EQ(drawStrokeAt(sketch, 300, 200), GFX_OK);
    addLayer(sketch, "Top");
    ASSERT_EQ(drawStrokeAt(sketch, 20, 30), GFX_OK);
    // Region (0, 0, 100, 100) in format 0.
    uint8_t* blob = gfxSerializeSketchRegion(sketch, 0, 0, 100, 100, 0);
    ASSERT_NE(blob, nullptr) << error();
    std::vector<uint8_t> bytes(blob, blob + gfxReadLittleEndian32(blob) + 4);
    system->allocator.release(blob);
    GfxSketch* loaded = load(bytes);
    ASSERT_NE(loaded, nullptr);
    // All three layers are kept, even the one with nothing inside the region.
    ASSERT_EQ(loaded->layerCount, 3);
    EXPECT_STREQ(gfxLayerAtPosition(loaded, 1)->name, "Empty there");
    // One paste per layer that has something in the region; the middle stays empty.
    auto pastes = [&](int32_t position) {
        int count = 0;
        for (int32_t type : liveTypes(gfxLayerAtPosition(loaded, position))) count += type == GFX_RECORD_CLIPBOARD_PASTED;
        return count;
    };
    EXPECT_EQ(pastes(0), 1);
    EXPECT_EQ(pastes(1), 0);
    EXPECT_EQ(pastes(2), 1);
    EXPECT_EQ(sketch->attributes.currentLayer, 2) << "the source's top layer is current";
}

// ----------------------------------------------------------------------------------
// Hand-made hostile blobs: holds that loop or multiply, values that are no numbers
// ----------------------------------------------------------------------------------
// A raw blob: `layers` layers, layer 0 in the order; `holds` lists (layer, held
// layer) pairs, each written as a paste record on `layer` (referenced layers' groups).
std::vector<uint8_t> blobWithHolds(const GfxAllocator& allocator, int32_t layers,
                                   const std::vector<std::pair<int32_t, int32_t>>& holds, float nan = 0)
{
    // gfxBlobPutRecord needs this scratch pool to write records.
    GfxPool<GfxSample> scratch;
    scratch.create(allocator, 16, 16);
    GfxBlobBuffer b(allocator);
    b.putInt32(2);
    GfxSketchAttributes attributes;
    attributes.currentLayer = 0;
    // A nan of 0 means no poison; any other value goes into widthScale, the view scale and
    // matrix[5] of every layer.
    attributes.widthScale = nan == 0 ? 1.0f : nan;
    gfxBlobPutAttributes(&b, attributes);
    // An identity view matrix followed by the view scale.
    float view[17] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, nan == 0 ? 1.0f : nan};
    b.putFloats(view, 17);
    // Order count 1 with entry 0, then the layer count and the layer blocks.
    b.putInt32(1);
    b.putInt32(0);
    b.putInt32(layers);
    for (int32_t i = 0; i < layers; ++i) {
        GfxBlobLayer layer;
        if (nan != 0) layer.matrix[5] = nan;
        gfxBlobPutLayer(&b, layer);
    }
    // An empty image table.
    b.putInt32(0);
    // One layer-added operation on layer 0 comes before the hold records.
    b.putInt32(1);
    b.putInt32(0);
    b.putInt32(GFX_BLOB_OPERATION_LAYER_ADDED);
    b.putInt32(0);
    // The hold count, then for each hold the holding layer, the value 1, and a paste record whose
    // layerIndex is the held layer.
    b.putInt32(static_cast<int32_t>(holds.size()));
    for (auto [layer, held] : holds) {
        GfxBlobRecord paste;
        paste.type = GFX_RECORD_CLIPBOARD_PASTED;
        paste.layerIndex = held;
        b.putInt32(layer);
        b.putInt32(1);
        gfxBlobPutRecord(&b, paste, 2, &scratch);
    }
    return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

TEST_F(SerializeTest, HoldsThatLoopNestTooDeepOrMultiplyAreRefused)
{
    // chain(4, 1) gives (0,1), (1,2), (2,3); a fanOut of 2 writes each pair twice.
    auto chain = [](int32_t length, int32_t fanOut) {
        std::vector<std::pair<int32_t, int32_t>> holds;
        for (int32_t i = 0; i + 1 < length; ++i)
            for (int32_t k = 0; k < fanOut; ++k) holds.emplace_back(i, i + 1);
        return holds;
    };
    struct Case {
        const char* name;
        int32_t layers;
        std::vector<std::pair<int32_t, int32_t>> holds;
        int32_t expected;
    };
    // 60 levels of nesting load and 70 do not, so the nesting limit lies between them.
    const Case cases[] = {
        {"a layer holding itself", 1, {{0, 0}}, GFX_ERR_INTERNAL},
        {"two layers holding each other", 2, {{0, 1}, {1, 0}}, GFX_ERR_INTERNAL},
        {"a loop away from the order", 3, {{1, 2}, {2, 1}}, GFX_ERR_INTERNAL},
        {"nested 70 deep", 70, chain(70, 1), GFX_ERR_INTERNAL},
        {"each held twice, 30 deep", 30, chain(30, 2), GFX_ERR_INTERNAL},
        {"nested 60 deep", 60, chain(60, 1), GFX_OK},
        {"the same layer pasted twice", 2, {{0, 1}, {0, 1}}, GFX_OK},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> raw = blobWithHolds(system->allocator, c.layers, c.holds);
        // The raw loader takes the uncompressed bytes directly.
        GfxSketch* loaded = gfxCreateSketchFromRawBlob(system, raw.data(), raw.size());
        EXPECT_EQ(error(), c.expected) << c.name;
        EXPECT_EQ(loaded != nullptr, c.expected == GFX_OK) << c.name;
        if (loaded) gfxDestroySketch(loaded);
    }
}

// A PNG whose header claims `width` x `height` (the pixel data stays 1 x 1).
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height)
{
    // A valid 1 by 1 PNG serves as the base whose header is rewritten.
    std::vector<uint8_t> png = makePng(1, 1, 0);
    for (int i = 0; i < 4; ++i) {
        // Width and height are big-endian at bytes 16 to 23 of the IHDR chunk, after the 8-byte
        // signature and the chunk's 4-byte length and 4-byte type.
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    uint32_t crc = 0xFFFFFFFFu;  // over the chunk type and data
    // Bytes 12 to 28 are the 4-byte chunk type and the 13 data bytes, covered by the CRC-32 that
    // PNG uses, computed bit by bit.
    for (size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only for odd values.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    // The new CRC is stored big-endian at bytes 29 to 32, so the header passes its check despite
    // the false size.
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

// One layer, the given image table, and image records naming `uses` entries.
std::vector<uint8_t> blobWithImages(const GfxAllocator& allocator, const std::vector<std::vector<uint8_t>>& table,
                                    const std::vector<int32_t>& uses)
{
    GfxPool<GfxSample> scratch;
    scratch.create(allocator, 16, 16);
    GfxBlobBuffer b(allocator);
    b.putInt32(2);
    GfxSketchAttributes attributes;
    attributes.currentLayer = 0;
    gfxBlobPutAttributes(&b, attributes);
    const float view[17] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1};
    b.putFloats(view, 17);
    b.putInt32(1);
    b.putInt32(0);
    b.putInt32(1);
    gfxBlobPutLayer(&b, GfxBlobLayer{});
    // The table count, then for each entry the PNG_STORED encoding, its length and its bytes.
    b.putInt32(static_cast<int32_t>(table.size()));
    for (const auto& bytes : table) {
        b.putInt32(GFX_IMAGE_PNG_STORED);
        b.putInt32(static_cast<int32_t>(bytes.size()));
        b.putBytes(bytes.data(), bytes.size());
    }
    // One layer-added operation, plus one operation per image record.
    b.putInt32(1 + static_cast<int32_t>(uses.size()));
    b.putInt32(0);
    b.putInt32(GFX_BLOB_OPERATION_LAYER_ADDED);
    b.putInt32(0);
    for (int32_t index : uses) {
        GfxBlobRecord image;
        image.type = GFX_RECORD_IMAGE;
        // Each image record is 10 by 10 in shape[2] and shape[3] and names its table entry by
        // imageIndex.
        image.shape[2] = image.shape[3] = 10;
        image.imageIndex = index;
        b.putInt32(0);
        gfxBlobPutRecord(&b, image, 2, &scratch);
    }
    // A zero word closes the blob after the operations.
    b.putInt32(0);
    return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

TEST_F(SerializeTest, ImagesAreNotMultipliedBeyondWhatTheFileHolds)
{
    const std::vector<uint8_t> small = makePng(4, 4, 1);
    // 16384 squared is 2^28 pixels, while the real data stays 1 by 1.
    const std::vector<uint8_t> claimed = pngClaiming(16384, 16384);  // 2^28 pixels each
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> table;
        std::vector<int32_t> uses;
        int32_t expected;
    };
    const Case cases[] = {
        {"one entry, one record", {small}, {0}, GFX_OK},
        {"two records, one entry", {small}, {0, 0}, GFX_ERR_INVALID},
        {"five pictures of 2^28 pixels", {claimed, claimed, claimed, claimed, claimed}, {}, GFX_ERR_TEXTURE_TOO_LARGE},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> raw = blobWithImages(system->allocator, c.table, c.uses);
        GfxSketch* loaded = gfxCreateSketchFromRawBlob(system, raw.data(), raw.size());
        EXPECT_EQ(error(), c.expected) << c.name;
        if (loaded) gfxDestroySketch(loaded);
    }
}

TEST_F(SerializeTest, ValuesThatAreNoNumbersFallBackToDefaults)
{
    // NAN is not equal to 0, so the NaN is written into the width scale, the view scale and the
    // layer matrix.
    std::vector<uint8_t> raw = blobWithHolds(system->allocator, 1, {}, NAN);
    GfxSketch* loaded = gfxCreateSketchFromRawBlob(system, raw.data(), raw.size());
    ASSERT_NE(loaded, nullptr) << error();
    EXPECT_EQ(loaded->attributes.widthScale, 1.0f);
    EXPECT_EQ(loaded->viewScale, 1.0f);
    const GfxLayer* layer = gfxLayerAtPosition(loaded, 0);
    // The tolerance passed is 0, so the matrix must be exactly the identity.
    EXPECT_TRUE(gfxMatrixIsIdentity(layer->matrix, 0)) << "a matrix with NaN becomes the identity";
}

// ----------------------------------------------------------------------------------
// Inputs the fuzzers found: each gives its listed result, for good
// ----------------------------------------------------------------------------------
TEST_F(SerializeTest, FoundBadBlobsGiveTheirListedResults)
{
    const std::string folder = std::string(VELLUMIN_FIXTURES) + "/bad/";
    // The manifest lists one fixture per line; failing to open it fails the test.
    std::ifstream manifest(folder + "documents.txt");
    ASSERT_TRUE(manifest.good()) << "fixtures/bad/documents.txt";
    int checked = 0;
    std::string line;
    while (std::getline(manifest, line)) {
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, reader;
        int32_t expected = -1;
        // Fields are the file name, the reader and the expected error code; a line that lacks the
        // code keeps -1.
        fields >> name >> reader >> expected;
        // Rows for other readers are ignored by this test.
        if (reader != "blob") continue;
        SCOPED_TRACE(name);
        std::ifstream in(folder + name, std::ios::binary);
        // Reads the whole file as raw, uncompressed blob bytes.
        std::vector<uint8_t> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(raw.empty());
        GfxSketch* loaded = gfxCreateSketchFromRawBlob(system, raw.data(), raw.size());
        EXPECT_EQ(error(), expected);
        EXPECT_EQ(loaded != nullptr, expected == GFX_OK);
        if (loaded) {
            // What loads saves again.
            EXPECT_FALSE(save(loaded, 0).empty());
            gfxDestroySketch(loaded);
        }
        ++checked;
    }
    // At least one blob row must be checked, so an empty or mismatched manifest fails the test.
    EXPECT_GE(checked, 1);
}

}  // namespace
