// ExportOptionsModel — the export options dialog without its widgets: the state of
// every control and the arithmetic behind them, editing ExportSettings field by field
// as the controls change. ExportImageWidget (UI/Qt) shows it: each of its slots calls
// the slot of the same name here and then shows `controls()` with the widgets'
// signals blocked; the tests drive it directly.
//
// The aspect ratio is always locked and sizes are whole pixels:
//   ratio = output height per output width (1 for "Square", H / W for "Window", the
//   selection's for "Selection"); a width w gives the height int((w + 0.5) x ratio),
//   a height h the width int((h + 0.5) / ratio).
// Examples: 1000 with "Square" gives 1000; with "Window" on a 1600 x 900 window,
// int(1000.5 x 0.5625) = 562. The pixel editors stop at 20000, at 4000 for pins.
//
// Slots as the dialog's signals reach them (a control with several slots calls them
// in this order): area combo → updateExportType, applyExportType, applyRangeDisplay;
// aspect combo → updateAspectRatio, applyAspectRatio; file type combo →
// updateFileFormat, applyFileFormat; the others one slot each. chooseArea,
// chooseAspect and chooseFileType run those sequences.
#pragma once

#include "Export/ExportSettings.h"

#include <cstdint>

// What the dialog's controls show. Written by the slots "quietly": showing a value
// never runs another slot.
struct ExportOptionsControls {
    // exportComboBox: "Visible canvas", "Selection", "Pins"
    int32_t areaIndex = EXPORT_AREA_CANVAS;
    bool selectionItemEnabled = true;
    bool pinsItemEnabled = true;
    // minPinSpinBox, maxPinSpinBox and aspectComboBox (with their labels)
    bool rangeEnabled = false;
    int32_t minPinLowest = 1, minPinHighest = 1, minPinValue = 1;
    int32_t maxPinLowest = 1, maxPinHighest = 1, maxPinValue = 1;
    int32_t aspectIndex = EXPORT_ASPECT_SQUARE;
    // widthComboBox / heightComboBox ("Pixels", "Inches") and the editors
    int32_t widthUnit = 0;  // 0 pixels, 1 inches; both combos follow each other
    int32_t heightUnit = 0;
    int32_t widthPixels = 0;
    int32_t heightPixels = 0;
    double widthInches = 0;
    double heightInches = 0;
    int32_t pixelMaximum = EXPORT_SIZE_MAX;
    double inchMaximum = EXPORT_SIZE_MAX / 72.0;
    // resolutionSpinBox (1..1200)
    int32_t dpi = 72;
    // fileTypeComboBox: "PNG", "JPEG", "PSD"
    int32_t fileTypeIndex = 0;
    // backgroundCheckBox "Hide paper background"
    bool backgroundEnabled = true;
    bool backgroundChecked = false;
    bool nextEnabled = true;
};

class ExportOptionsModel {
public:
    ExportOptionsModel(ExportSettings& settings, const ExportEnvironment& environment);

    // Sets every control from the settings (the dialog's initialisation).
    void initialise();

    // ---- the dialog's slots --------------------------------------------------------------
    void applyRangeDisplay(int32_t area);
    void applyWidthDisplay();
    void applyHeightDisplay();
    void applyFileFormat(int32_t index);
    void applyExportType(int32_t area);
    void applyAspectRatio(int32_t aspect);
    void applySizeMax(int32_t maximum);
    void updateAspectRatio(int32_t aspect);
    void updateExportType(int32_t area);
    void updateMinRangeData(int32_t value);
    void updateMaxRangeData(int32_t value);
    void onWidthPixelsChangeNoAspect(int32_t width);
    void onHeightPixelsChangeNoAspect(int32_t height);
    void onWidthPixelsChange(int32_t width);
    void onWidthInchesChange(double inches);
    void onHeightPixelsChange(int32_t height);
    void onHeightInchesChange(double inches);
    void updateFileFormat(int32_t index);
    void updateDpiValue(int32_t dpi);
    void updateBackgroundOption(int32_t checkState);  // Qt::Checked (2) hides the paper
    // A unit chosen in either combo is chosen in both.
    void setUnit(int32_t unit);

    // ---- a user's choices, each with every slot its control reaches ----------------------
    void chooseArea(int32_t area);
    void chooseAspect(int32_t aspect);
    void chooseFileType(int32_t index);

    const ExportOptionsControls& controls() const { return controls_; }
    const ExportSettings& settings() const { return settings_; }
    float ratio() const { return ratio_; }

    // The file type of a combo index and back: 0 PNG, 1 JPEG, 2 PSD.
    static int32_t fileTypeOfIndex(int32_t index);
    static int32_t indexOfFileType(int32_t fileType);

private:
    void applyOutputSizeRule();
    void setRatio(float ratio);
    // The largest value not above `value` whose locked partner stays within the editors.
    int32_t keptWithinMaximum(int32_t value, float factor) const;
    int32_t clampedPixels(double value) const;
    double inchesOf(double pixels) const;

    ExportSettings& settings_;
    ExportEnvironment environment_;
    ExportOptionsControls controls_;
    float ratio_ = 1.0f;
    float inverseRatio_ = 1.0f;
};
