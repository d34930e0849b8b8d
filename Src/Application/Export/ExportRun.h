// ExportRun — the per-file loop of an export, shared by the program (ExportPipeline.h)
// and the command-line tool: the output names, a pin's view at the output size, the
// overwrite questions, the writer of the file type, and the progress rows.
//
// For the visible canvas or the selection there is one file, basePath (whoever chose
// it already asked about replacing it). For pins there is one file per pin from
// minPin to maxPin (PinFileNames.h); an existing file is asked about (Yes, No, Yes to
// All, No to All, Cancel) unless an earlier answer settled it. A failed file ends the
// loop; a cancel ends it too and is no failure: the finished files stay, the file in
// progress is not left behind (writers go through DurableFile).
#pragma once

#include "Export/ExportImage.h"
#include "Export/ExportSettings.h"
#include "WindowLayer.h"  // OverwriteAnswer

#include <cstddef>
#include <string>
#include <vector>

// A pin as the export needs it.
struct ExportPin {
    std::string name;  // UTF-8
    // The view matrix relative to the window centre, as Pin::view (Pins.h).
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Everything the loop renders from.
struct ExportCanvas {
    GfxSketch* sketch = nullptr;
    // The window the pins are framed in: a pin's image shows what that window showed
    // at the pin, scaled to fit the image and centred on the pinned point.
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    std::vector<ExportPin> pins;
};

// The loop's side of the progress display and its questions.
class ExportDisplay : public ExportProgressHooks {
public:
    virtual void rowExported(std::size_t row) = 0;
    virtual void rowSkipped(std::size_t row) = 0;
    // The file named `fileName` (without its folder) exists: replace it?
    virtual OverwriteAnswer askOverwrite(const std::string& fileName) = 0;
};

// The names of the files the settings make, in order (one row each).
std::vector<std::string> exportFileNames(const ExportSettings& settings, const std::vector<ExportPin>& pins);

// A pin's view for an image of width x height: the pin's window framing scaled to fit
// the image and centred on it, as a combined gesture for gfxRenderViewToImage (scaleY
// GFX_MIRROR_HORIZONTAL when the pin holds a mirrored view, else 0).
GfxGesture pinViewGesture(const float pinView[16], int32_t windowWidth, int32_t windowHeight, int32_t width,
                          int32_t height);

struct ExportRunResult {
    ExportOutcome outcome;       // the last file's; Ok when all went well or it was cancelled
    bool cancelled = false;
    std::size_t filesWritten = 0;
    std::string failedPath;      // the file that failed, when one did
};

// Runs the loop over `names` (exportFileNames). Sets settings.currentPath per file.
ExportRunResult runExport(const ExportCanvas& canvas, ExportSettings& settings, const std::vector<std::string>& names,
                          ExportDisplay& display);
