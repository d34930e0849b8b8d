/*
 * Holds the export dialog's logic without widgets. It edits the referenced ExportSettings and the
 * controls_ record, which mirrors what each widget should show, using the environment given at
 * construction: window size, selection and pin count. initialise must run first: it clamps the
 * dpi, moves a saved selection area to the canvas when there is no selection, and fills every
 * control. Each user choice pairs an update step, which writes the settings, with an apply step,
 * which recomputes the controls. The size editors keep width and height tied through ratio_ and
 * within pixelMaximum.
 */
#include "Export/ExportOptionsModel.h"

#include <algorithm>
#include <cmath>

namespace {

// The value of Qt::Checked in a check box state.
constexpr int32_t QT_CHECKED = 2;

// Height per width of a size; 1 for a size that has none (an empty window or
// selection would otherwise divide by zero).
float ratioOf(float width, float height)
{
    // 0/0 is NaN, x/0 is infinite and a zero height gives 0. Each of these falls back to 1, so
    // setRatio never divides by zero.
    const float ratio = height / width;
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0f;
}

// int() of the arithmetic: truncated toward zero.
int32_t truncated(double value)
{
    // NaN and non-positive values give 0, and values at or past INT32_MAX saturate, so 2.9 gives
    // 2.
    if (!(value > 0)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    return static_cast<int32_t>(value);
}

}  // namespace

ExportOptionsModel::ExportOptionsModel(ExportSettings& settings, const ExportEnvironment& environment)
    : settings_(settings), environment_(environment)
{
}

// Any index other than 1 or 2 selects PNG.
int32_t ExportOptionsModel::fileTypeOfIndex(int32_t index)
{
    switch (index) {
    case 1: return EXPORT_FILE_JPEG;
    case 2: return EXPORT_FILE_PSD;
    default: return EXPORT_FILE_PNG;
    }
}

// Unknown types map to index 0, the PNG item.
int32_t ExportOptionsModel::indexOfFileType(int32_t fileType)
{
    switch (fileType) {
    case EXPORT_FILE_JPEG: return 1;
    case EXPORT_FILE_PSD: return 2;
    default: return 0;
    }
}

// Uses the current dpi, so an inch value shown before a dpi change stays as it was until a size
// edit recomputes it.
double ExportOptionsModel::inchesOf(double pixels) const { return pixels / static_cast<double>(settings_.dpi); }

int32_t ExportOptionsModel::clampedPixels(double value) const
{
    return std::clamp(truncated(value), 0, controls_.pixelMaximum);
}

// The editors stop at the maximum, so the locked partner of a size must stop there
// too: a tall window at 20000 pixels wide would otherwise ask for a larger height.
int32_t ExportOptionsModel::keptWithinMaximum(int32_t value, float factor) const
{
    value = std::clamp(value, 0, controls_.pixelMaximum);
    if (truncated((value + 0.5) * factor) <= controls_.pixelMaximum) return value;
    // With a maximum of 20000 and a factor of 2, a value of 15000 starts at 10001. The loop drops
    // to 9999, the first value where int((value + 0.5) * 2) is at most 20000. Starting just past
    // maximum / factor keeps the loop to a few steps.
    int32_t kept = std::min(value, truncated(controls_.pixelMaximum / static_cast<double>(factor)) + 1);
    while (kept > 0 && truncated((kept + 0.5) * factor) > controls_.pixelMaximum) --kept;
    return kept;
}

void ExportOptionsModel::setRatio(float ratio)
{
    // ratio is at least positive and finite from ratioOf or 1, so the inverse is finite.
    ratio_ = ratio;
    inverseRatio_ = 1.0f / ratio_;
}

// ---- initialisation ----------------------------------------------------------------------

void ExportOptionsModel::initialise()
{
    // Clamped first, because every inch value below is derived from it.
    settings_.dpi = std::clamp(settings_.dpi, EXPORT_DPI_MIN, EXPORT_DPI_MAX);
    controls_.pinsItemEnabled = environment_.pinCount > 0;
    controls_.selectionItemEnabled = environment_.hasSelection;
    // A saved selection area with no selection falls back to the canvas, and its output size
    // resets to the window.
    if (!environment_.hasSelection && settings_.area == EXPORT_AREA_SELECTION) {
        settings_.area = EXPORT_AREA_CANVAS;
        applyOutputSizeRule();
    }
    // The area index and the area constant are used interchangeably for the combo box.
    controls_.areaIndex = settings_.area;
    applyExportType(settings_.area);
    applyRangeDisplay(settings_.area);
    controls_.dpi = settings_.dpi;
    // The aspect choice exists only for pins.
    if (settings_.area == EXPORT_AREA_PINS) {
        controls_.aspectIndex = settings_.aspect;
        applyAspectRatio(settings_.aspect);
    }
    // The editors open in pixels.
    controls_.widthUnit = controls_.heightUnit = 0;
    // For a selection, applyExportType has already filled both editors from the selection at 1:1.
    if (settings_.area != EXPORT_AREA_SELECTION) {
        applyWidthDisplay();
        applyHeightDisplay();
    }
    controls_.fileTypeIndex = indexOfFileType(settings_.fileType);
    // The paper can be hidden only in PNG. A checked box means the paper is hidden.
    controls_.backgroundEnabled = settings_.fileType == EXPORT_FILE_PNG;
    controls_.backgroundChecked = settings_.showPaper == 0;
}

// ---- the area ----------------------------------------------------------------------------

void ExportOptionsModel::updateExportType(int32_t area)
{
    settings_.area = area;
    // Must run before applyExportType, which reads outputRect to fill the editors.
    applyOutputSizeRule();
}

void ExportOptionsModel::applyOutputSizeRule()
{
    // Pins with the window aspect follow the window's size, like the canvas.
    if (settings_.area == EXPORT_AREA_CANVAS ||
        (settings_.area == EXPORT_AREA_PINS && settings_.aspect == EXPORT_ASPECT_WINDOW)) {
        settings_.outputRect.width = static_cast<float>(environment_.windowWidth);
        settings_.outputRect.height = static_cast<float>(environment_.windowHeight);
    } else if (settings_.area == EXPORT_AREA_SELECTION) {
        settings_.outputRect.width = environment_.selection.width;
        settings_.outputRect.height = environment_.selection.height;
    }
    // Pins with "Square": the size stays.
}

void ExportOptionsModel::applyExportType(int32_t area)
{
    const auto windowWidth = static_cast<float>(environment_.windowWidth);
    const auto windowHeight = static_cast<float>(environment_.windowHeight);
    switch (area) {
    case EXPORT_AREA_CANVAS: {
        // The canvas source is the whole window, in window pixels.
        settings_.sourceRect = {0, 0, windowWidth, windowHeight};
        applySizeMax(EXPORT_SIZE_MAX);
        setRatio(ratioOf(windowWidth, windowHeight));
        // The stored width is capped to this area's maximum, and the height follows from the ratio
        // through onWidthPixelsChange.
        const int32_t width = clampedPixels(wholePixels(settings_.outputRect.width));
        controls_.widthPixels = width;
        onWidthPixelsChange(width);
        break;
    }
    case EXPORT_AREA_SELECTION: {
        applySizeMax(EXPORT_SIZE_MAX);
        const ExportRect& selection = environment_.selection;
        setRatio(ratioOf(selection.width, selection.height));
        settings_.sourceRect = selection;
        // The selection at 1:1, in whole pixels.
        const int32_t width = std::min(wholePixels(selection.width), controls_.pixelMaximum);
        const int32_t height = std::min(wholePixels(selection.height), controls_.pixelMaximum);
        controls_.widthPixels = width;
        controls_.heightPixels = height;
        controls_.widthInches = inchesOf(width);
        controls_.heightInches = inchesOf(height);
        settings_.outputRect = {selection.x, selection.y, static_cast<float>(width), static_cast<float>(height)};
        break;
    }
    case EXPORT_AREA_PINS:
        applySizeMax(EXPORT_PIN_SIZE_MAX);
        // The aspect decides the ratio, and the pin limit the maximum.
        applyAspectRatio(settings_.aspect);
        break;
    default: break;
    }
}

void ExportOptionsModel::applyRangeDisplay(int32_t area)
{
    // Outside pins the range is hidden and Next is always allowed.
    if (area != EXPORT_AREA_PINS) {
        controls_.rangeEnabled = false;
        controls_.nextEnabled = true;
        return;
    }
    const int32_t pins = environment_.pinCount;
    // Without pins there is nothing to export, so Next is disabled.
    if (pins <= 0) {
        controls_.nextEnabled = false;
        return;
    }
    // When the pin count has changed since the settings were saved, the range ends at the last
    // pin. The first count seen starts it at 1. With a known count of 5, a range of 2-4 and now 3
    // pins, the range becomes 2-3.
    if (pins != settings_.knownPinCount) {
        if (settings_.knownPinCount == 0) settings_.minPin = 1;
        settings_.minPin = std::min(settings_.minPin, pins);
        settings_.maxPin = pins;
        settings_.knownPinCount = pins;
    }
    // Keeps 1 <= minPin <= maxPin <= pins whatever the settings held.
    settings_.minPin = std::clamp(settings_.minPin, 1, pins);
    settings_.maxPin = std::clamp(settings_.maxPin, settings_.minPin, pins);
    controls_.rangeEnabled = true;
    controls_.minPinLowest = 1;
    controls_.minPinHighest = pins;
    controls_.minPinValue = settings_.minPin;
    controls_.maxPinLowest = 1;
    controls_.maxPinHighest = pins;
    controls_.maxPinValue = settings_.maxPin;
    controls_.nextEnabled = true;
}

// Each spin box bounds the other. Raising the lowest value of a box above its value
// moves the value up, which reaches that box's own slot, as the spin boxes do.
void ExportOptionsModel::updateMinRangeData(int32_t value)
{
    settings_.minPin = value;
    controls_.minPinValue = value;
    controls_.maxPinLowest = value;
    // The recursion ends in one step. updateMaxRangeData(v) sets maxPinValue to v, and minPinValue
    // is already v, so it does not call back.
    if (controls_.maxPinValue < value) updateMaxRangeData(value);
}

void ExportOptionsModel::updateMaxRangeData(int32_t value)
{
    settings_.maxPin = value;
    controls_.maxPinValue = value;
    controls_.minPinHighest = value;
    if (controls_.minPinValue > value) updateMinRangeData(value);
}

// ---- the aspect and the sizes ------------------------------------------------------------

void ExportOptionsModel::updateAspectRatio(int32_t aspect)
{
    // Only records the choice. chooseAspect follows it with applyAspectRatio.
    settings_.aspect = aspect;
    controls_.aspectIndex = aspect;
}

void ExportOptionsModel::applyAspectRatio(int32_t aspect)
{
    // Square fixes the ratio at 1. Otherwise the window's shape is used.
    setRatio(aspect == EXPORT_ASPECT_SQUARE
                 ? 1.0f
                 : ratioOf(static_cast<float>(environment_.windowWidth), static_cast<float>(environment_.windowHeight)));
    // The editor holds at most its maximum: a size kept from a larger area shrinks.
    const int32_t width = clampedPixels(wholePixels(settings_.outputRect.width));
    controls_.widthPixels = width;
    onWidthPixelsChange(width);
}

void ExportOptionsModel::applySizeMax(int32_t maximum)
{
    controls_.pixelMaximum = maximum;
    // The inch maximum uses the dpi current at this call.
    controls_.inchMaximum = inchesOf(maximum);
}

void ExportOptionsModel::onWidthPixelsChange(int32_t width)
{
    width = keptWithinMaximum(width, ratio_);
    // With ratio 0.75, a width of 800 gives int(800.5 * 0.75) = 600. The height in inches is
    // derived from the width in inches, not from the truncated height in pixels.
    const int32_t height = truncated((width + 0.5) * ratio_);
    controls_.widthPixels = width;
    controls_.widthInches = inchesOf(width);
    controls_.heightPixels = height;
    controls_.heightInches = inchesOf(width) * ratio_;
    settings_.outputRect.width = static_cast<float>(width);
    settings_.outputRect.height = static_cast<float>(height);
}

void ExportOptionsModel::onWidthInchesChange(double inches)
{
    // 2.5 inches at 300 dpi gives 750 pixels.
    int32_t width = truncated(settings_.dpi * inches);
    const int32_t kept = keptWithinMaximum(width, ratio_);
    // When the width was capped, the editor shows the capped width converted back to inches.
    if (kept != width) inches = inchesOf(kept);  // the editor shows what is kept
    width = kept;
    const int32_t height = truncated((width + 0.5) * ratio_);
    controls_.widthInches = inches;
    controls_.widthPixels = width;
    controls_.heightPixels = height;
    controls_.heightInches = ratio_ * inches;
    settings_.outputRect.width = static_cast<float>(width);
    settings_.outputRect.height = static_cast<float>(height);
}

void ExportOptionsModel::onHeightPixelsChange(int32_t height)
{
    // The height drives here, so the inverse ratio derives the width.
    height = keptWithinMaximum(height, inverseRatio_);
    const int32_t width = truncated((height + 0.5) * inverseRatio_);
    controls_.heightPixels = height;
    controls_.heightInches = inchesOf(height);
    controls_.widthPixels = width;
    controls_.widthInches = inchesOf(height) * inverseRatio_;
    settings_.outputRect.height = static_cast<float>(height);
    settings_.outputRect.width = static_cast<float>(width);
}

void ExportOptionsModel::onHeightInchesChange(double inches)
{
    int32_t height = truncated(settings_.dpi * inches);
    const int32_t kept = keptWithinMaximum(height, inverseRatio_);
    if (kept != height) inches = inchesOf(kept);
    height = kept;
    const int32_t width = truncated((height + 0.5) * inverseRatio_);
    controls_.heightInches = inches;
    controls_.heightPixels = height;
    controls_.widthPixels = width;
    controls_.widthInches = inverseRatio_ * inches;
    settings_.outputRect.width = static_cast<float>(width);
    settings_.outputRect.height = static_cast<float>(height);
}

void ExportOptionsModel::onWidthPixelsChangeNoAspect(int32_t width)
{
    // Without the aspect lock only this side changes, clamped to the editor's range.
    width = std::clamp(width, 0, controls_.pixelMaximum);
    controls_.widthPixels = width;
    controls_.widthInches = inchesOf(width);
    settings_.outputRect.width = static_cast<float>(width);
}

void ExportOptionsModel::onHeightPixelsChangeNoAspect(int32_t height)
{
    height = std::clamp(height, 0, controls_.pixelMaximum);
    controls_.heightPixels = height;
    controls_.heightInches = inchesOf(height);
    settings_.outputRect.height = static_cast<float>(height);
}

void ExportOptionsModel::applyWidthDisplay()
{
    // The capped whole value is written back, so the settings match what the editor shows.
    const int32_t width = clampedPixels(wholePixels(settings_.outputRect.width));
    controls_.widthPixels = width;
    controls_.widthInches = inchesOf(width);
    settings_.outputRect.width = static_cast<float>(width);
}

void ExportOptionsModel::applyHeightDisplay()
{
    const int32_t height = clampedPixels(wholePixels(settings_.outputRect.height));
    controls_.heightPixels = height;
    controls_.heightInches = inchesOf(height);
    settings_.outputRect.height = static_cast<float>(height);
}

void ExportOptionsModel::setUnit(int32_t unit)
{
    // Any unit other than 1 becomes 0.
    controls_.widthUnit = controls_.heightUnit = unit == 1 ? 1 : 0;
}

// ---- resolution, file type, paper --------------------------------------------------------

void ExportOptionsModel::updateDpiValue(int32_t dpi)
{
    // The inch editors keep their numbers until the next size edit.
    settings_.dpi = std::clamp(dpi, EXPORT_DPI_MIN, EXPORT_DPI_MAX);
    // Shows the clamped dpi, not the value typed.
    controls_.dpi = settings_.dpi;
}

void ExportOptionsModel::updateFileFormat(int32_t index)
{
    settings_.fileType = fileTypeOfIndex(index);
    // The round trip turns an unknown index into 0, the PNG item.
    controls_.fileTypeIndex = indexOfFileType(settings_.fileType);
}

void ExportOptionsModel::applyFileFormat(int32_t index)
{
    // PNG enables the check box and shows the stored paper choice.
    if (fileTypeOfIndex(index) == EXPORT_FILE_PNG) {
        controls_.backgroundEnabled = true;
        controls_.backgroundChecked = settings_.showPaper == 0;
        return;
    }
    // JPEG and PSD files always hold the paper.
    controls_.backgroundEnabled = false;
    if (controls_.backgroundChecked) {
        controls_.backgroundChecked = false;
        // 0 is not QT_CHECKED, so this sets showPaper to 1 through the same path as a click.
        updateBackgroundOption(0);
    }
    // Set even when the box was already unchecked, so a JPEG or PSD export always carries the
    // paper.
    settings_.showPaper = 1;
}

void ExportOptionsModel::updateBackgroundOption(int32_t checkState)
{
    // Any state other than checked, including partially checked, shows the paper.
    settings_.showPaper = checkState == QT_CHECKED ? 0 : 1;
    controls_.backgroundChecked = checkState == QT_CHECKED;
}

// ---- a user's choices --------------------------------------------------------------------

void ExportOptionsModel::chooseArea(int32_t area)
{
    // The order matters: the index first, then the output size reset for the area, then the
    // editors and ratio that read it, then the pin range.
    controls_.areaIndex = area;
    updateExportType(area);
    applyExportType(area);
    applyRangeDisplay(area);
}

void ExportOptionsModel::chooseAspect(int32_t aspect)
{
    // The settings are recorded before the ratio and the sizes are recomputed from them.
    updateAspectRatio(aspect);
    applyAspectRatio(aspect);
}

void ExportOptionsModel::chooseFileType(int32_t index)
{
    // The file type is stored first, because applyFileFormat relies on it to enable or lock the
    // paper option.
    updateFileFormat(index);
    applyFileFormat(index);
}
