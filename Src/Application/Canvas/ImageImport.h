// ImageImport: "Import Image..." (Ctrl+I, "menuImportImage", 10008) — a JPEG or PNG
// placed on a new layer, centred in the window, then left open for the handles.
//
//   chooseFile        the "Open Image" dialog; the kind from the file's extension
//   import            the checks (20 layers, the PNG size rule, the probes), the new
//                     layer, the fit into 95 % of the window, the engine's image
//                     element, then the image-placement tool (ToolId 14)
//
// Image files are user input: a damaged, truncated or hostile file gives "An
// unsupported image file has been selected" and leaves the canvas as it was. Every
// failure after the new layer was made takes the layer back (undo), so nothing of a
// failed import stays, and the document's clean state is what it was before.
#pragma once

#include "Export/ImageProbe.h"

#include <cstdint>
#include <string>

class DocumentController;

// PNG files are decoded whole before they are placed: larger ones are refused first.
inline constexpr uint64_t MAX_PNG_IMPORT_BYTES = 140000000;
// The engine takes the encoded bytes with an int32 count.
inline constexpr uint64_t MAX_IMAGE_IMPORT_BYTES = INT32_MAX;
// An image larger than this part of the window (in either direction) is scaled down.
inline constexpr float IMAGE_FIT_FRACTION = 0.95f;
// Characters of the extension looked at, as the open dialog reports it.
inline constexpr size_t IMAGE_EXTENSION_MAX_CHARACTERS = 7;

inline constexpr const char* IMAGE_UNSUPPORTED_MESSAGE = "An unsupported image file has been selected";
inline constexpr const char* IMAGE_FILE_TOO_LARGE_MESSAGE = "The image file is too large!";
inline constexpr const char* IMAGE_CPU_MEMORY_MESSAGE = "Image size too large for available CPU memory";
inline constexpr const char* IMAGE_GPU_MEMORY_MESSAGE = "Image size too large for available GPU memory";
inline constexpr const char* IMAGE_DIALOG_TITLE = "Open Image";
// The three filters of the open dialog, the first one chosen.
inline constexpr const char* IMAGE_DIALOG_FILTER =
    "All Formats (*.jpg *.jpeg *.png);;JPEG Files (*.jpg *.jpeg);;PNG Files (*.png)";

// IMAGE_KIND_JPEG for ".jpg" and ".jpeg", IMAGE_KIND_PNG for ".png" in any case;
// IMAGE_KIND_NONE for any other extension or none.
int32_t imageKindOfPath(const std::string& path);

// Whether a PNG file of this many bytes may be imported.
inline bool pngFileSizeAccepted(uint64_t bytes) { return bytes <= MAX_PNG_IMPORT_BYTES; }
// The size an image of width x height gets in a window of windowWidth x windowHeight:
// its own, or scaled (aspect kept) to fit 95 % of the window.
void fitImageSize(float width, float height, float windowWidth, float windowHeight, float* fittedWidth,
                  float* fittedHeight);

class ImageImport {
public:
    explicit ImageImport(DocumentController& document) : document_(document) {}

    // Shows the open dialog (the arrow cursor while it is open). False when the user
    // cancels or the extension is not one of ours: the import then does nothing.
    bool chooseFile(std::string* path, int32_t* kind);
    // Places the image file of `kind` (IMAGE_KIND_JPEG or IMAGE_KIND_PNG) on a new layer.
    void import(const std::string& path, int32_t kind);
    // The command: the dialog, then import.
    void importFromDialog();

private:
    struct BeforeImport;
    void undoImportLayer(const BeforeImport& before);

    DocumentController& document_;
};
