/*
 * Runs one engine render band by band and turns the way it stopped into an ExportOutcome.
 * renderExportBands fills a GfxImageRequest from the source and hands takeBand to the engine,
 * together with a BandRun on its stack. takeBand passes each band to the consumer, then polls for
 * a cancel, and records which of the two made it stop the engine. When the engine reports an
 * incomplete render, that record separates a file failure, a cancel and an engine error.
 */
#include "Export/ExportImage.h"

#include <cerrno>

namespace {

// Lives only for one render call and points at the caller's consumer and hooks. stoppedBy stays Ok
// unless takeBand itself stopped the engine.
struct BandRun {
    const std::function<bool(const GfxImageBand&)>* consume;
    ExportProgressHooks* hooks;
    ExportStatus stoppedBy = ExportStatus::Ok;
    int fileError = 0;
};

int32_t takeBand(void* userData, const GfxImageBand* band)
{
    auto* run = static_cast<BandRun*>(userData);
    // Cleared so a consumer that fails without setting errno leaves 0, which fileFailure turns
    // into EIO.
    errno = 0;
    if (!(*run->consume)(*band)) {
        run->stoppedBy = ExportStatus::FileFailed;
        run->fileError = errno;
        return 1;
    }
    // A cancel is asked for only after a band was written. Null hooks never cancel.
    if (run->hooks && run->hooks->cancelRequested()) {
        run->stoppedBy = ExportStatus::Cancelled;
        return 1;
    }
    return 0;
}

}  // namespace

ExportOutcome renderExportBands(const ExportImageSource& source, int32_t mode, int32_t layer,
                                ExportProgressHooks* hooks, const std::function<bool(const GfxImageBand&)>& consume)
{
    if (!source.sketch) return {ExportStatus::RenderFailed, GFX_ERR_INVALID, 0};
    GfxImageRequest request;
    request.mode = mode;
    request.layer = layer;
    request.width = source.width;
    request.height = source.height;
    request.sourceX = source.region.x;
    request.sourceY = source.region.y;
    request.sourceWidth = source.region.width;
    request.sourceHeight = source.region.height;
    // The engine refuses these without a word; here they are a bad size.
    if (source.width <= 0 || source.height <= 0 || (!source.usesView && !(source.region.width > 0)))
        return {ExportStatus::RenderFailed, GFX_ERR_INVALID, 0};
    BandRun run{&consume, hooks};
    const int32_t complete = source.usesView
                                 ? gfxRenderViewToBands(source.sketch, &source.view, &request, takeBand, &run)
                                 : gfxRenderRegionToBands(source.sketch, &request, takeBand, &run);
    // A complete render is success whatever the run recorded.
    if (complete) return {};
    if (run.stoppedBy == ExportStatus::FileFailed) return fileFailure(run.fileError);
    if (run.stoppedBy == ExportStatus::Cancelled) return {ExportStatus::Cancelled, 0, 0};
    const int32_t engineError = gfxGetLastError(gfxGetSketchSystem(source.sketch));
    // A last error of GFX_OK is replaced, so a RenderFailed outcome never reports GFX_OK.
    return {ExportStatus::RenderFailed, engineError != GFX_OK ? engineError : GFX_ERR_INVALID, 0};
}
