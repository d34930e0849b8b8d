#include "Canvas/ImageImport.h"

#include "Document/DocumentController.h"
#include "App/Fatal.h"
#include "Canvas/LayerOperations.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <vector>

namespace {

const char* messageForProbe(ImageProbeResult result)
{
    return result == ImageProbeResult::TooLargeForMemory ? IMAGE_CPU_MEMORY_MESSAGE : IMAGE_UNSUPPORTED_MESSAGE;
}

// What the engine's answer to the image element tells the user (null: nothing).
const char* messageForEngineAnswer(int32_t answer, int32_t kind, const std::vector<uint8_t>& bytes)
{
    switch (answer) {
    case GFX_ERR_FAILED:
        // The engine says the same for memory and for data its decoder cannot read; a
        // damaged file must not be reported as a memory shortage.
        return messageForProbe(checkImageDecodes(kind, bytes.data(), bytes.size()));
    case GFX_ERR_TEXTURE_TOO_LARGE: return IMAGE_GPU_MEMORY_MESSAGE;
    case GFX_ERR_INVALID: return IMAGE_UNSUPPORTED_MESSAGE;
    default: return nullptr;
    }
}

// The encoded bytes of the file after the checks, or a message. The sizes come from
// the probes.
const char* readImage(const std::string& path, int32_t kind, std::vector<uint8_t>* bytes, int32_t* width,
                      int32_t* height)
{
    uint64_t size = 0;
    if (!regularFileSize(path, &size) || size == 0) return IMAGE_UNSUPPORTED_MESSAGE;
    // Measured on the file before anything is read: a huge file is never loaded.
    if (kind == IMAGE_KIND_PNG && !pngFileSizeAccepted(size)) return IMAGE_FILE_TOO_LARGE_MESSAGE;
    if (size > MAX_IMAGE_IMPORT_BYTES) return IMAGE_FILE_TOO_LARGE_MESSAGE;
    // The header first, so a file that is no image of its kind is never read whole.
    const ImageProbeResult header =
        kind == IMAGE_KIND_JPEG ? probeJpegFile(path, width, height) : probePngFileHeader(path, width, height);
    if (header != ImageProbeResult::Ok) return messageForProbe(header);
    if (!imageSizeFitsEngine(*width, *height)) return IMAGE_CPU_MEMORY_MESSAGE;
    try {
        if (!readWholeFile(path, size, bytes)) return IMAGE_UNSUPPORTED_MESSAGE;
    } catch (const std::bad_alloc&) {
        return IMAGE_CPU_MEMORY_MESSAGE;
    }
    if (kind == IMAGE_KIND_PNG) {
        const ImageProbeResult probed = probePngBytes(bytes->data(), bytes->size(), width, height);
        if (probed != ImageProbeResult::Ok) return messageForProbe(probed);
    }
    return nullptr;
}

}  // namespace

// The document as it was before the import made its layer, to come back to.
struct ImageImport::BeforeImport {
    bool clean = true;
    int32_t layerNameCounter = 1;
};

// Takes back the layer the import made (the failed image left nothing in the history)
// and with it every trace of the import.
void ImageImport::undoImportLayer(const BeforeImport& before)
{
    GfxSketchAttributes history;
    history.flags = GFX_SKETCH_UNDO_KIND;
    gfxGetSketchAttributes(document_.canvas(), &history);
    if (history.undoKind == GFX_HISTORY_LAYER_ADDED) {
        document_.interfaceState().layerHistoryKind = GFX_HISTORY_LAYER_ADDED;
        gfxUndo(document_.canvas());
        document_.checkEngine();
    }
    document_.layers().setNameCounter(before.layerNameCounter);
    if (before.clean) document_.markClean();
    document_.interfaceState().layersChanged = true;
    document_.requestRedraw();
}

int32_t imageKindOfPath(const std::string& path)
{
    // The extension of the file's own name (a dot in a folder name is no extension).
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return IMAGE_KIND_NONE;
    std::string extension = path.substr(dot + 1, IMAGE_EXTENSION_MAX_CHARACTERS);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "jpg" || extension == "jpeg") return IMAGE_KIND_JPEG;
    if (extension == "png") return IMAGE_KIND_PNG;
    return IMAGE_KIND_NONE;
}

bool ImageImport::chooseFile(std::string* path, int32_t* kind)
{
    FileDialogRequest request;
    request.title = IMAGE_DIALOG_TITLE;
    request.filter = IMAGE_DIALOG_FILTER;
    DocumentFiles& files = document_.files();
    request.initialPath = files.dialogFolders().imageFolder(files.hasFileName() ? files.fileName() : std::string());
    document_.window().setCursor(CursorKind::Arrow);
    const std::string chosen = document_.window().chooseOpenPath(request);
    document_.tools().restoreCursor();
    if (chosen.empty()) return false;
    files.dialogFolders().noteUsed(chosen);
    const int32_t chosenKind = imageKindOfPath(chosen);
    if (chosenKind == IMAGE_KIND_NONE) return false;
    *path = chosen;
    *kind = chosenKind;
    return true;
}

void fitImageSize(float width, float height, float windowWidth, float windowHeight, float* fittedWidth,
                  float* fittedHeight)
{
    *fittedWidth = width;
    *fittedHeight = height;
    const float roomX = IMAGE_FIT_FRACTION * windowWidth;
    const float roomY = IMAGE_FIT_FRACTION * windowHeight;
    if (width <= roomX && height <= roomY) return;
    const float scale = std::min(roomX / width, roomY / height);
    *fittedWidth = width * scale;
    *fittedHeight = height * scale;
}

void ImageImport::import(const std::string& path, int32_t kind)
{
    document_.tools().finishInteraction();
    if (kind != IMAGE_KIND_JPEG && kind != IMAGE_KIND_PNG) return;
    if (document_.layers().count() >= MAX_LAYERS) {
        showWarning(&document_, LAYER_LIMIT_MESSAGE);
        return;
    }
    std::vector<uint8_t> bytes;
    int32_t width = 0, height = 0;
    if (const char* refusal = readImage(path, kind, &bytes, &width, &height)) {
        showWarning(&document_, refusal);
        return;
    }

    const BeforeImport before{document_.isClean(), document_.layers().nameCounter()};
    if (!document_.layers().newLayer()) return;
    float viewport[4] = {0, 0, 0, 0};
    gfxGetViewport(document_.canvas(), viewport);
    float placedWidth = 0, placedHeight = 0;
    fitImageSize(static_cast<float>(width), static_cast<float>(height), viewport[2], viewport[3], &placedWidth,
                 &placedHeight);

    GfxElementInput input;
    input.kind = GFX_ELEMENT_IMAGE;
    // The engine takes a PNG as GFX_IMAGE_PNG and records it as GFX_IMAGE_PNG_STORED.
    input.imageEncoding = kind == IMAGE_KIND_PNG ? GFX_IMAGE_PNG : GFX_IMAGE_JPEG;
    input.imageData = bytes.data();
    input.imageLength = static_cast<int32_t>(bytes.size());
    input.rect[0] = viewport[0] + viewport[2] / 2;
    input.rect[1] = viewport[1] + viewport[3] / 2;
    input.rect[2] = placedWidth;
    input.rect[3] = placedHeight;
    input.angle = 0;
    gfxBeginElement(document_.canvas(), &input);
    const int32_t answer = gfxGetLastError(document_.engine());
    if (answer != GFX_OK) {
        const char* message = messageForEngineAnswer(answer, kind, bytes);
        bytes = std::vector<uint8_t>();
        if (message) showWarning(&document_, message);
        undoImportLayer(before);
        return;
    }
    bytes = std::vector<uint8_t>();  // the engine keeps its own copy

    document_.markChanged();
    document_.tools().setTool(TOOL_IMAGE_PLACEMENT, false);  // remembers the tool to return to
    TransformInProgress transform;
    transform.active = true;
    transform.elementKind = GFX_ELEMENT_IMAGE;
    transform.centreX = transform.anchorX = input.rect[0];
    transform.centreY = transform.anchorY = input.rect[1];
    transform.width = placedWidth;
    transform.height = placedHeight;
    transform.angle = 0;
    document_.tools().state().transform = transform;
    document_.requestRedraw();
}

void ImageImport::importFromDialog()
{
    std::string path;
    int32_t kind = IMAGE_KIND_NONE;
    if (!chooseFile(&path, &kind)) return;
    import(path, kind);
    document_.window().drawFrameNow();  // the end of a modal dialog shows its result at once
}
