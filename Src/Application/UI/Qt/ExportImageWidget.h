// ExportImageWidget — the export options dialog ("Dialog"): what to export, the size
// in pixels or inches with the aspect ratio locked, the resolution, the file type and
// "Hide paper background"; Next accepts, Cancel rejects.
//
// The arithmetic and the controls' state live in ExportOptionsModel (Export/): every
// slot here calls the model's slot of the same name, then shows the model's controls
// with the widgets' signals blocked, so showing a value never runs another slot. The
// controls carry the object names the program and the tests find them by
// (exportComboBox, minPinSpinBox, maxPinSpinBox, aspectComboBox, widthComboBox,
// heightComboBox, widthPixels, heightPixels, widthInches, heightInches,
// resolutionSpinBox, fileTypeComboBox, backgroundCheckBox, nextButton, cancelButton).
#pragma once

#include "Export/ExportOptionsModel.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;

class ExportImageWidget : public QDialog {
    Q_OBJECT

public:
    ExportImageWidget(ExportSettings& settings, const ExportEnvironment& environment, QWidget* parent = nullptr);

    // Sets every control from the settings; the constructor calls it.
    void initialise();
    const ExportOptionsModel& model() const { return model_; }

    // Disabled range and aspect controls show their text in this grey.
    static QColor disabledTextColour() { return QColor(220, 220, 220); }

public slots:
    void applyRangeDisplay(int area);
    void applyWidthDisplay();
    void applyHeightDisplay();
    void applyFileFormat(int index);
    void applyExportType(int area);
    void applyAspectRatio(int aspect);
    void applySizeMax(int maximum);
    void updateAspectRatio(int aspect);
    void updateExportType(int area);
    void updateMinRangeData(int value);
    void updateMaxRangeData(int value);
    void onWidthPixelsChangeNoAspect(int width);
    void onHeightPixelsChangeNoAspect(int height);
    void onWidthPixelsChange(int width);
    void onWidthInchesChange(double inches);
    void onHeightPixelsChange(int height);
    void onHeightInchesChange(double inches);
    void updateFileFormat(int index);
    void updateDpiValue(int dpi);
    void updateBackgroundOption(int state);

private:
    void buildForm();
    void connectSlots();
    // The model's controls onto the widgets, signals blocked; `editing` is the editor
    // the user is typing in.
    void showControls(const QWidget* editing = nullptr);

    ExportOptionsModel model_;
    QComboBox* exportComboBox_ = nullptr;
    QSpinBox* minPinSpinBox_ = nullptr;
    QSpinBox* maxPinSpinBox_ = nullptr;
    QComboBox* aspectComboBox_ = nullptr;
    QLabel* rangeLabel_ = nullptr;
    QLabel* rangeDash_ = nullptr;
    QLabel* aspectLabel_ = nullptr;
    QComboBox* widthComboBox_ = nullptr;
    QComboBox* heightComboBox_ = nullptr;
    QStackedWidget* widthStack_ = nullptr;
    QStackedWidget* heightStack_ = nullptr;
    QSpinBox* widthPixels_ = nullptr;
    QSpinBox* heightPixels_ = nullptr;
    QDoubleSpinBox* widthInches_ = nullptr;
    QDoubleSpinBox* heightInches_ = nullptr;
    QSpinBox* resolutionSpinBox_ = nullptr;
    QComboBox* fileTypeComboBox_ = nullptr;
    QCheckBox* backgroundCheckBox_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
