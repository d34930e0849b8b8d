/*
 * Builds the list of files an export makes and writes them one by one. exportFileNames returns the
 * single basePath for the canvas or a selection, and one name per pin within the clamped range.
 * runExport walks that list, building an image source from the settings for each file; for pins,
 * the source uses pinViewGesture framing. The display is polled for cancel, gets a row for each
 * file written or skipped, and is asked about existing pin files, with yesToAll and noToAll
 * carrying those answers forward.
 */
#include "Export/ExportRun.h"

#include "Export/ImageWriters.h"
#include "Export/PinFileNames.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

bool isExistingFile(const std::string& path)
{
    struct stat info{};
    // Only a regular file counts as existing, so a folder or a missing path asks no question.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ExportImageSource sourceOf(const ExportCanvas& canvas, const ExportSettings& settings)
{
    ExportImageSource source;
    source.sketch = canvas.sketch;
    source.region = settings.sourceRect;
    source.width = wholePixels(settings.outputRect.width);
    source.height = wholePixels(settings.outputRect.height);
    source.dpi = settings.dpi;
    return source;
}

}  // namespace

std::vector<std::string> exportFileNames(const ExportSettings& settings, const std::vector<ExportPin>& pins)
{
    if (settings.area != EXPORT_AREA_PINS) return {settings.basePath};
    std::vector<std::string> names;
    // For example, minPin 0 and maxPin 10 with 3 pins give pins 1 to 3. A minPin above that last
    // pin gives an empty list.
    const int32_t last = std::min<int32_t>(settings.maxPin, static_cast<int32_t>(pins.size()));
    for (int32_t pin = std::max(settings.minPin, 1); pin <= last; ++pin)
        names.push_back(pinFileName(settings.basePath, settings.fileType, pin, pins[static_cast<size_t>(pin - 1)].name));
    return names;
}

GfxGesture pinViewGesture(const float pinView[16], int32_t windowWidth, int32_t windowHeight, int32_t width,
                          int32_t height)
{
    // The pin's window, scaled to fit the image (a square image of a wide window shows
    // all of the window's width, centred).
    double scale = 1.0;
    // A window with a side of zero or less keeps scale 1, which avoids dividing by zero.
    if (windowWidth > 0 && windowHeight > 0)
        scale = std::min(static_cast<double>(width) / windowWidth, static_cast<double>(height) / windowHeight);
    float m[16];
    std::copy(pinView, pinView + 16, m);
    // Scales the x and y rows of all four columns, translation included, and leaves z and w alone.
    for (int i : {0, 1, 4, 5, 8, 9, 12, 13}) m[i] = static_cast<float>(m[i] * scale);
    // The pin's view is relative to the window centre, so adding half the image size moves the
    // origin to the image centre.
    m[12] += 0.5f * static_cast<float>(width);
    m[13] += 0.5f * static_cast<float>(height);
    // A mirrored view is an unmirrored one flipped left to right about the image centre.
    const bool mirrored = static_cast<double>(m[0]) * m[5] - static_cast<double>(m[1]) * m[4] < 0;
    if (mirrored) {
        m[0] = -m[0];
        m[4] = -m[4];
        m[8] = -m[8];
        // Reflects the x translation about the image centre; for example, width 1000 and m[12] 600
        // give 400.
        m[12] = static_cast<float>(width) - m[12];
    }
    GfxGesture gesture;
    gfxGestureFromMatrix(m, &gesture);
    // scaleY carries the mirror flag of a combined gesture, never a scale.
    gesture.scaleY = mirrored ? static_cast<float>(GFX_MIRROR_HORIZONTAL) : 0.0f;
    return gesture;
}

ExportRunResult runExport(const ExportCanvas& canvas, ExportSettings& settings, const std::vector<std::string>& names,
                          ExportDisplay& display)
{
    ExportRunResult result;
    // Paper is left out only for PNG with showPaper 0; JPEG and PSD always include it.
    const bool withPaper = settings.fileType != EXPORT_FILE_PNG || settings.showPaper != 0;
    if (settings.area != EXPORT_AREA_PINS) {
        // An empty list returns the default result: nothing written and nothing cancelled.
        if (names.empty()) return result;
        settings.currentPath = names.front();
        if (display.cancelRequested()) {
            result.cancelled = true;
            return result;
        }
        result.outcome = writeExportFile(settings.fileType, sourceOf(canvas, settings), withPaper, settings.currentPath,
                                         &display);
        if (result.outcome.ok()) {
            display.rowExported(0);
            result.filesWritten = 1;
        } else if (result.outcome.status == ExportStatus::Cancelled) {
            result.cancelled = true;
            // The outcome is reset so that a cancel is not reported as a failure.
            result.outcome = {};
        } else {
            result.failedPath = settings.currentPath;
        }
        return result;
    }

    bool yesToAll = false;
    bool noToAll = false;
    const int32_t firstPin = std::max(settings.minPin, 1);
    for (std::size_t row = 0; row < names.size(); ++row) {
        if (display.cancelRequested()) {
            result.cancelled = true;
            break;
        }
        // Row r is pin firstPin + r, matching the order exportFileNames used with the same clamped
        // minimum. The break stops a name list that is longer than the pins.
        const auto pinIndex = static_cast<std::size_t>(firstPin - 1) + row;
        if (pinIndex >= canvas.pins.size()) break;
        ExportImageSource source = sourceOf(canvas, settings);
        source.usesView = true;
        source.view = pinViewGesture(canvas.pins[pinIndex].view, canvas.windowWidth, canvas.windowHeight, source.width,
                                     source.height);
        settings.currentPath = names[row];
        if (isExistingFile(settings.currentPath) && !yesToAll) {
            if (noToAll) {
                display.rowSkipped(row);
                continue;
            }
            const OverwriteAnswer answer = display.askOverwrite(fileNameOf(settings.currentPath));
            if (answer == OverwriteAnswer::Cancel) {
                result.cancelled = true;
                break;
            }
            if (answer == OverwriteAnswer::No || answer == OverwriteAnswer::NoToAll) {
                // No leaves noToAll false; NoToAll sets it, so later existing files are skipped
                // without a question.
                noToAll = answer == OverwriteAnswer::NoToAll;
                display.rowSkipped(row);
                continue;
            }
            // Plain Yes overwrites only this file; YesToAll also skips the check for the rest of
            // the loop.
            yesToAll = answer == OverwriteAnswer::YesToAll;
        }
        result.outcome = writeExportFile(settings.fileType, source, withPaper, settings.currentPath, &display);
        if (result.outcome.status == ExportStatus::Cancelled) {
            result.cancelled = true;
            result.outcome = {};
            break;
        }
        if (!result.outcome.ok()) {
            result.failedPath = settings.currentPath;
            break;
        }
        display.rowExported(row);
        ++result.filesWritten;
        // Checked again after each write, so a cancel pressed during a write stops the loop before
        // the next file.
        if (display.cancelRequested()) {
            result.cancelled = true;
            break;
        }
    }
    return result;
}
