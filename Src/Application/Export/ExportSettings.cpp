/*
 * Builds the settings for a first export from the window size and pin count, rounds output sizes
 * to whole pixels, and maps a file type to its extension and save-dialog filter. Any type other
 * than JPEG or PSD maps to PNG.
 */
#include "Export/ExportSettings.h"

ExportSettings defaultExportSettings(const ExportEnvironment& environment)
{
    ExportSettings settings;
    const auto width = static_cast<float>(environment.windowWidth);
    const auto height = static_cast<float>(environment.windowHeight);
    settings.sourceRect = {0, 0, width, height};
    settings.outputRect = {0, 0, width, height};
    // With no pins the range is 0..0; with 5 pins it is 1..5.
    settings.minPin = environment.pinCount > 0 ? 1 : 0;
    settings.maxPin = environment.pinCount;
    settings.knownPinCount = environment.pinCount;
    return settings;
}

int32_t wholePixels(float value)
{
    // The negated test also sends NaN to 0. Large values clamp instead of overflowing the cast,
    // and 99.5 rounds to 100.
    if (!(value > 0)) return 0;
    if (value >= 2147483647.0f) return 2147483647;
    return static_cast<int32_t>(value + 0.5f);
}

const char* exportExtension(int32_t fileType)
{
    switch (fileType) {
    case EXPORT_FILE_JPEG: return ".jpg";
    case EXPORT_FILE_PSD: return ".psd";
    default: return ".png";
    }
}

const char* exportFileFilter(int32_t fileType)
{
    switch (fileType) {
    case EXPORT_FILE_JPEG: return "Image Files (*.jpeg *.jpg)";
    case EXPORT_FILE_PSD: return "Image Files (*.psd)";
    default: return "Image Files (*.png)";
    }
}
