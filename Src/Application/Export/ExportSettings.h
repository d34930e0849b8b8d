// ExportSettings — what an export makes: the area (the visible canvas, the selection
// or a range of pins), the region and the output size, the resolution, the file type
// and whether the paper is left out. One record per run of the program: set to its
// defaults at the first export and then kept, so the options dialog reopens with the
// previous choices. Not saved to disk.
//
// The options dialog (ExportOptionsModel.h, shown by ExportImageWidget) edits it field
// by field; the pipeline (ExportPipeline.h) and the writers read it.
#pragma once

#include <cstdint>
#include <string>

// File types (the numbers stored in `fileType`).
enum : int32_t {
    EXPORT_FILE_JPEG = 1,
    EXPORT_FILE_PNG = 2,
    EXPORT_FILE_PSD = 3,
};
// What is exported (`area`).
enum : int32_t {
    EXPORT_AREA_CANVAS = 0,     // "Visible canvas"
    EXPORT_AREA_SELECTION = 1,  // "Selection"
    EXPORT_AREA_PINS = 2,       // "Pins": one file per pin
};
// The shape of a pin's image (`aspect`).
enum : int32_t {
    EXPORT_ASPECT_SQUARE = 0,
    EXPORT_ASPECT_WINDOW = 1,
};

inline constexpr int32_t EXPORT_SIZE_MAX = 20000;     // pixels a side for the canvas and the selection
inline constexpr int32_t EXPORT_PIN_SIZE_MAX = 4000;  // pixels a side for pins
inline constexpr int32_t EXPORT_DPI_MIN = 1;
inline constexpr int32_t EXPORT_DPI_MAX = 1200;

// x, y, width, height in window pixels (y up); for outputRect only the size is used.
struct ExportRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

struct ExportSettings {
    std::string basePath;     // the path chosen in the save dialog, UTF-8
    std::string currentPath;  // the file being written
    int32_t fileType = EXPORT_FILE_PNG;
    ExportRect sourceRect;    // the region exported (visible canvas, selection)
    ExportRect outputRect;    // the output size in whole pixels (held as floats)
    int32_t minPin = 0;       // first pin exported, 1-based (0 with no pins)
    int32_t maxPin = 0;       // last pin exported, inclusive
    int32_t knownPinCount = 0;  // the pin count the dialog saw last time
    int32_t dpi = 72;         // resolution written into the file
    int32_t area = EXPORT_AREA_CANVAS;
    int32_t aspect = EXPORT_ASPECT_SQUARE;
    int32_t showPaper = 1;    // 0 when "Hide paper background" is checked (PNG only)
};

// What the dialog and the defaults read from the document.
struct ExportEnvironment {
    int32_t windowWidth = 0;   // the client area: the visible canvas
    int32_t windowHeight = 0;
    int32_t pinCount = 0;
    bool hasSelection = false; // a marquee with an area is shown
    ExportRect selection;      // normalised: width and height positive
};

// The settings at the first export: the visible canvas at the window's size, 72 dpi,
// PNG with the paper, every pin.
ExportSettings defaultExportSettings(const ExportEnvironment& environment);

// A size held in outputRect as the whole pixels the writers use: int(v + 0.5).
int32_t wholePixels(float value);

// ".png", ".jpg" or ".psd".
const char* exportExtension(int32_t fileType);
// The save dialog's filter: "Image Files (*.png)", "Image Files (*.jpeg *.jpg)" or
// "Image Files (*.psd)".
const char* exportFileFilter(int32_t fileType);
