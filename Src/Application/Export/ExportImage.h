// ExportImage — one image of an export rendered through the engine band by band
// (gfxRender...ToBands), so a writer can put the rows into its file as they come and
// never holds the whole image: what to render, how it went, and the progress hooks
// that keep a window answering meanwhile.
#pragma once

#include "Export/ExportSettings.h"
#include "Gfx.h"

#include <cerrno>
#include <cstdint>
#include <functional>

// The progress display's hooks, called between bands.
class ExportProgressHooks {
public:
    virtual ~ExportProgressHooks() = default;
    // Processes pending interface events, then answers whether Cancel was pressed.
    virtual bool cancelRequested() = 0;
    // Processes pending interface events.
    virtual void pumpEvents() = 0;
};

// One image: the canvas under a pin's view, or a region of the current view.
struct ExportImageSource {
    GfxSketch* sketch = nullptr;
    bool usesView = false;  // a pin: `view` replaces the current view for the render
    GfxGesture view;        // a combined gesture; scaleY GFX_MIRROR_HORIZONTAL mirrors
    ExportRect region;      // otherwise: the region of the current view (window pixels)
    int32_t width = 0;      // the image, in pixels
    int32_t height = 0;
    int32_t dpi = 72;
};

enum class ExportStatus : int32_t {
    Ok = 0,
    Cancelled,     // the user pressed Cancel: no file was left
    RenderFailed,  // the engine gave no image: engineError says why
    FileFailed,    // the file could not be created or written: fileError is the errno
};

struct ExportOutcome {
    ExportStatus status = ExportStatus::Ok;
    int32_t engineError = 0;
    int fileError = 0;
    bool ok() const { return status == ExportStatus::Ok; }
};

// A file failure with its errno (EIO when the library that failed set none).
inline ExportOutcome fileFailure(int error) { return {ExportStatus::FileFailed, 0, error != 0 ? error : EIO}; }

// Renders the image in `mode` (and `layer` for GFX_IMAGE_MODE_LAYER) and hands each
// band to `consume`, which returns false when its file failed (the render stops:
// FileFailed with errno). Between bands the hooks (may be null) are asked for a
// cancel. The view and the window are as before afterwards, whatever happened.
ExportOutcome renderExportBands(const ExportImageSource& source, int32_t mode, int32_t layer,
                                ExportProgressHooks* hooks, const std::function<bool(const GfxImageBand&)>& consume);
