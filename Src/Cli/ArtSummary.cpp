/*
 * Builds a summary of a document's canvas blob and turns it into the indented JSON report.
 * summarizeBlob decompresses the stored bytes and passes them to summarizeRawBlob.
 * summarizeRawBlob runs gfxBlobParse with a SummaryVisitor whose callbacks fill one shared
 * ArtBlobSummary: header sets the version and the per-layer settings, while image, layerAdded and
 * record tally what follows. finish then reorders the layers. artSummaryJson joins the container
 * header and pins read from the file with that summary, adds per-type totals, and adds the outcome
 * of an engine load when one was tried.
 */
#include "ArtSummary.h"

#include "GfxBlobFormat.h"
#include "GfxInternal.h"
#include "GfxLzma.h"

#include <cstdlib>
#include <map>

#include <nlohmann/json.hpp>

namespace {

// Adapters from the C heap to the allocator's callback shape; the trailing int32_t argument is
// ignored by all three.
void* summaryAllocate(int32_t size, int32_t) { return std::malloc(static_cast<size_t>(size)); }
void summaryRelease(void* pointer, int32_t) { std::free(pointer); }
void* summaryResize(void* pointer, int32_t size, int32_t) { return std::realloc(pointer, static_cast<size_t>(size)); }

// The raw buffer that gfxBlobDecompress returns through this allocator must be freed with its
// release, as summarizeBlob does.
GfxAllocator mallocAllocator() { return GfxAllocator{summaryAllocate, summaryRelease, summaryResize, 0}; }

class SummaryVisitor : public GfxBlobVisitor {
public:
    explicit SummaryVisitor(ArtBlobSummary* summary) : summary_(summary) {}

    int32_t header(const GfxBlobHeader& header) override
    {
        summary_->version = header.version;
        summary_->currentLayer = header.attributes.currentLayer;
        summary_->paperTextureMode = header.attributes.paperTextureMode;
        // record and layerAdded index this vector by layer index without a check, so they depend
        // on header having sized it first.
        layers_.resize(static_cast<size_t>(header.layerCount));
        for (int32_t i = 0; i < header.layerCount; ++i) {
            ArtLayerSummary& layer = layers_[static_cast<size_t>(i)];
            layer.index = i;
            layer.name = header.layers[i].name;
            layer.opacity = header.layers[i].opacity;
            layer.visible = header.layers[i].visible != 0;
        }
        // The order lists layer indexes bottom first, and each layer remembers its slot. For
        // example, order {2, 0} gives layer 2 position 0 and layer 0 position 1, while layer 1
        // stays at -1.
        for (int32_t position = 0; position < header.orderCount; ++position)
            layers_[static_cast<size_t>(header.order[position])].orderPosition = position;
        return 0;
    }
    int32_t image(int32_t, int32_t encoding, const uint8_t*, int32_t length) override
    {
        // Only the encoding and byte length are kept; the image bytes are not looked at.
        summary_->images.emplace_back(encoding, length);
        return 0;
    }
    int32_t layerAdded(int32_t layerIndex, int32_t) override
    {
        ++layers_[static_cast<size_t>(layerIndex)].layerAddedCount;
        return 0;
    }
    int32_t record(int32_t layerIndex, const GfxBlobRecord& record, bool referenced) override
    {
        ArtLayerSummary& layer = layers_[static_cast<size_t>(layerIndex)];
        // Only types 0 to 63 fit recordCounts and are counted; any other type still adds its
        // points and its referenced flag.
        if (record.type >= 0 && record.type < 64) ++layer.recordCounts[record.type];
        layer.points += record.pointCount;
        // The flag is sticky: one referenced record marks the whole layer.
        layer.referenced = layer.referenced || referenced;
        return 0;
    }

    // Layers in the order, bottom first, then the rest in list order.
    void finish()
    {
        std::vector<ArtLayerSummary> ordered;
        // A std::map keeps positions sorted, so layers come out bottom first whatever their list
        // index. For example, layer 0 at position 1, layer 2 at position 0 and layer 1 at -1 come
        // out as 2, 0, 1.
        std::map<int32_t, size_t> byPosition;
        for (size_t i = 0; i < layers_.size(); ++i)
            if (layers_[i].orderPosition >= 0) byPosition[layers_[i].orderPosition] = i;
        for (auto& [position, index] : byPosition) ordered.push_back(layers_[index]);
        for (const ArtLayerSummary& layer : layers_)
            if (layer.orderPosition < 0) ordered.push_back(layer);
        summary_->layers = std::move(ordered);
    }

private:
    ArtBlobSummary* summary_;
    std::vector<ArtLayerSummary> layers_;
};

// Both PNG encodings report as "png", so the JSON does not tell them apart.
const char* encodingName(int32_t encoding)
{
    switch (encoding) {
    case GFX_IMAGE_JPEG: return "jpeg";
    case GFX_IMAGE_RAW_RGBA: return "raw-rgba";
    case GFX_IMAGE_PNG: return "png";
    case GFX_IMAGE_PNG_STORED: return "png";
    default: return "unknown";
    }
}

using Json = nlohmann::ordered_json;

Json layerJson(const ArtLayerSummary& layer)
{
    Json json;
    json["index"] = layer.index;
    // A layer outside the order gets a "role" in place of a "position", chosen by its referenced
    // flag.
    if (layer.orderPosition >= 0) json["position"] = layer.orderPosition;
    else json["role"] = layer.referenced ? "referenced" : "merged";
    json["name"] = layer.name;
    json["opacity"] = layer.opacity;
    json["visible"] = layer.visible;
    // ordered_json keeps insertion order, so layerAdded comes first and then the types in
    // ascending order; zero counts are left out.
    Json records = Json::object();
    if (layer.layerAddedCount) records["layerAdded"] = layer.layerAddedCount;
    for (int32_t type = 0; type < 64; ++type)
        if (layer.recordCounts[type]) records[artRecordTypeName(type)] = layer.recordCounts[type];
    json["records"] = records;
    json["points"] = layer.points;
    return json;
}

}  // namespace

// Unknown types get a numbered name, for example 40 gives "type 40", so JSON keys stay distinct.
std::string artRecordTypeName(int32_t type)
{
    switch (type) {
    case GFX_RECORD_FREEHAND: return "freehand";
    case GFX_RECORD_LINE: return "line";
    case GFX_RECORD_MULTI_LINE: return "multiLine";
    case GFX_RECORD_POLYGON: return "polygon";
    case GFX_RECORD_RECTANGLE: return "rectangle";
    case GFX_RECORD_ELLIPSE: return "ellipse";
    case GFX_RECORD_IMAGE: return "image";
    case GFX_RECORD_LAYER_MERGED: return "mergedLayer";
    case GFX_RECORD_LAYER_TRANSFORMED: return "layerTransformed";
    case GFX_RECORD_REGION_CUT: return "cut";
    case GFX_RECORD_CLIPBOARD_PASTED: return "paste";
    case GFX_RECORD_FRAME: return "coordinateFrame";
    case GFX_RECORD_PEN: return "pen";
    case GFX_RECORD_COLOUR: return "colour";
    case GFX_RECORD_ERASE: return "erase";
    default: return "type " + std::to_string(type);
    }
}

bool summarizeBlob(const std::vector<uint8_t>& blob, ArtBlobSummary* summary)
{
    GfxAllocator allocator = mallocAllocator();
    // The stored size is set before decompressing, so it is recorded even when this returns false.
    summary->compressedBytes = static_cast<int64_t>(blob.size());
    size_t rawBytes = 0;
    uint8_t* raw = gfxBlobDecompress(allocator, blob.data(), blob.size(), &rawBytes);
    // False is kept for blobs that cannot be decompressed; a blob that decompresses but parses
    // badly returns true with parseResult set.
    if (!raw) return false;
    summarizeRawBlob(raw, rawBytes, summary->compressedBytes, summary);
    allocator.release(raw);
    return true;
}

// Does not take ownership of raw; the caller frees it.
void summarizeRawBlob(const uint8_t* raw, size_t rawBytes, int64_t compressedBytes, ArtBlobSummary* summary)
{
    summary->compressedBytes = compressedBytes;
    summary->rawBytes = static_cast<int64_t>(rawBytes);
    SummaryVisitor visitor(summary);
    summary->parseResult = gfxBlobParse(raw, rawBytes, mallocAllocator(), &visitor);
    // finish runs even after a failed parse, so layers collected before the failure still appear
    // in the report.
    visitor.finish();
}

std::string artSummaryJson(const std::string& path, const ArtReadResult& file, const ArtBlobSummary& blob,
                           int32_t loadResult, bool partlyRead)
{
    const ArtHeader& header = file.header;
    Json json;
    json["file"] = path;
    json["formatFlag"] = file.formatFlag;

    Json& head = json["header"];
    head["kind"] = header.kind;
    if (header.kind == ART_KIND_DOCUMENT || header.kind == ART_KIND_DOCUMENT_PINS || header.kind == ART_KIND_SHORT_ID) {
        // The short-id kind stores two writer identifiers, and the other two document kinds store
        // three.
        const int identifiers = header.kind == ART_KIND_SHORT_ID ? 2 : 3;
        head["writerId"] = std::vector<int32_t>(header.writerId, header.writerId + identifiers);
        head["penScaleOn"] = header.penScaleOn;
        head["penScaleFactor"] = header.penScaleFactor;
    }
    head["paperIndex"] = header.paperIndex;
    head["layerCounter"] = header.layerCounter;
    if (header.kind == ART_KIND_OLD_PRESET_15 || header.kind == ART_KIND_OLD_PRESET_18)
        head["penPresetId"] = header.penPresetId;
    if (header.kind == ART_KIND_DOCUMENT_PINS) head["pinsSectionVersion"] = header.pinsSectionVersion;

    Json pins = Json::array();
    for (const ArtPin& pin : header.pins)
        pins.push_back({{"name", pin.name}, {"view", std::vector<float>(pin.view, pin.view + 16)}});
    json["pins"] = pins;

    Json& blobJson = json["blob"];
    blobJson["compressedBytes"] = blob.compressedBytes;
    blobJson["rawBytes"] = blob.rawBytes;
    blobJson["version"] = blob.version;
    blobJson["currentLayer"] = blob.currentLayer;
    blobJson["paperTextureMode"] = blob.paperTextureMode;
    Json images = Json::array();
    for (auto [encoding, bytes] : blob.images) images.push_back({{"encoding", encodingName(encoding)}, {"bytes", bytes}});
    blobJson["images"] = images;
    // "error" appears only for a nonzero parse result.
    if (blob.parseResult) blobJson["error"] = blob.parseResult;

    int64_t totalPoints = 0;
    // Sums every layer's counts per type; types with a zero total are skipped when written.
    std::map<int32_t, int64_t> totals;
    Json layers = Json::array();
    for (const ArtLayerSummary& layer : blob.layers) {
        layers.push_back(layerJson(layer));
        totalPoints += layer.points;
        for (int32_t type = 0; type < 64; ++type) totals[type] += layer.recordCounts[type];
    }
    json["layers"] = layers;
    Json& totalsJson = json["totals"];
    for (auto [type, count] : totals)
        if (count) totalsJson[artRecordTypeName(type)] = count;
    totalsJson["points"] = totalPoints;
    // A loadResult of -1 means no load was tried, so both load fields are left out. partlyRead is
    // reported true only when the load itself succeeded.
    if (loadResult >= 0) {
        json["loadResult"] = loadResult;
        json["partlyRead"] = loadResult == 0 && partlyRead;
    }
    // Old files keep pin names in a single-byte code page: what is not UTF-8 shows as U+FFFD.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
