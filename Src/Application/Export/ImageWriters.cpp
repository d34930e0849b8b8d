/*
 * Writes PNG and JPEG exports by streaming engine-rendered bands straight into an encoder on a
 * DurableFile, and sends a file type to its writer. Each writer checks the size, opens the file,
 * starts the encoder, renders the bands, finishes the encoder and commits, with finishFile
 * choosing which failure to report.
 */
#include "Export/ImageWriters.h"

#include "JpegStreamWriter.h"
#include "PngStreamWriter.h"
#include "Export/PsdWriter.h"
#include "Support/DurableFile.h"

#include <cerrno>

namespace {

size_t rowBytes(const GfxImageBand& band)
{
    // Bytes in one band row: 4 per pixel for RGBA, otherwise 3, so 1000 RGBA pixels take 4000
    // bytes.
    return static_cast<size_t>(band.width) * (band.format == GFX_IMAGE_FORMAT_RGBA ? 4 : 3);
}

// The sizes every writer takes; anything else is a bad image size, not a file problem.
bool sizeAcceptable(const ExportImageSource& source)
{
    return source.width > 0 && source.height > 0 && source.width <= EXPORT_SIZE_MAX &&
           source.height <= EXPORT_SIZE_MAX && source.dpi > 0;
}

// The end of every writer: the file committed, or left behind with nothing of it.
ExportOutcome finishFile(DurableFile& file, const ExportOutcome& rendered, bool encoded, int encodeError)
{
    // A render failure or cancel is reported ahead of an encoder error, and commit runs only when
    // rendering and encoding both succeeded.
    if (!rendered.ok()) return rendered;  // the temporary file goes with `file`
    if (!encoded) return fileFailure(encodeError);
    if (!file.commit()) return fileFailure(file.errorNumber());
    return {};
}

constexpr ExportOutcome BAD_SIZE{ExportStatus::RenderFailed, GFX_ERR_INVALID, 0};

}  // namespace

ExportOutcome writePngFile(const ExportImageSource& source, bool withPaper, const std::string& path,
                           ExportProgressHooks* hooks)
{
    if (!sizeAcceptable(source)) return BAD_SIZE;
    DurableFile file;
    if (!file.open(path)) return fileFailure(file.errorNumber());
    const int32_t mode = withPaper ? GFX_IMAGE_MODE_SKETCH : GFX_IMAGE_MODE_SKETCH_TRANSPARENT;
    PngStreamWriter png;
    // errno is cleared so that a failing begin or finish reports its own errno rather than a stale
    // one.
    errno = 0;
    // Three channels with the paper, four when the paper is hidden and transparency is written.
    if (!png.begin(file.stream(), source.width, source.height, withPaper ? 3 : 4, source.dpi)) return fileFailure(errno);
    const ExportOutcome rendered = renderExportBands(source, mode, 0, hooks, [&](const GfxImageBand& band) {
        return png.writeRows(band.pixels, band.rows, rowBytes(band));
    });
    // Gives the event loop a turn after the last band and before the encoder finishes.
    if (hooks) hooks->pumpEvents();
    errno = 0;
    const bool encoded = rendered.ok() && png.finish();
    return finishFile(file, rendered, encoded, errno);
}

ExportOutcome writeJpegFile(const ExportImageSource& source, const std::string& path, ExportProgressHooks* hooks)
{
    if (!sizeAcceptable(source)) return BAD_SIZE;
    DurableFile file;
    if (!file.open(path)) return fileFailure(file.errorNumber());
    JpegStreamWriter jpeg;
    std::function<void()> pump;
    // The encoder gets a pump callback only when hooks exist; otherwise the function stays empty.
    if (hooks) pump = [hooks] { hooks->pumpEvents(); };
    errno = 0;
    if (!jpeg.begin(file.stream(), source.width, source.height, source.dpi, pump)) return fileFailure(errno);
    const ExportOutcome rendered =
        renderExportBands(source, GFX_IMAGE_MODE_SKETCH, 0, hooks, [&](const GfxImageBand& band) {
            return jpeg.writeRows(band.pixels, band.rows, rowBytes(band));
        });
    errno = 0;
    const bool encoded = rendered.ok() && jpeg.finish();
    return finishFile(file, rendered, encoded, errno);
}

ExportOutcome writeExportFile(int32_t fileType, const ExportImageSource& source, bool withPaper,
                              const std::string& path, ExportProgressHooks* hooks)
{
    switch (fileType) {
    case EXPORT_FILE_JPEG: return writeJpegFile(source, path, hooks);
    case EXPORT_FILE_PSD: return writePsdFile(source, path, hooks);
    // Any type other than JPEG or PSD writes PNG, matching the default in exportExtension.
    default: return writePngFile(source, withPaper, path, hooks);
    }
}
