/*
 * A modal export dialog whose state lives in model_, built from the export settings and
 * environment; the widget only builds the form and redraws it. Each slot hands the change to the
 * model, then, in most slots, showControls rewrites every control from model_.controls() with
 * signals blocked, so the redraw never re-enters a slot. The constructor builds the form, lets the
 * model initialise and shows it, and only then connects the slots. Next accepts the dialog and
 * Cancel rejects it.
 */
#include "ExportImageWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>
#include <cstddef>
#include <iterator>
#include <initializer_list>

namespace {

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <typename Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Only a QStandardItemModel, the default model of a QComboBox filled by addItems, has items to
// enable; with another model, or an index with no item, nothing changes.
void setItemEnabled(QComboBox* combo, int index, bool enabled)
{
    if (auto* items = qobject_cast<QStandardItemModel*>(combo->model())) {
        if (QStandardItem* item = items->item(index)) item->setEnabled(enabled);
    }
}

// The disabled range and aspect controls read in light grey.
void greyWhenDisabled(QWidget* widget)
{
    // Only the Disabled colour group is changed for the four text roles, so enabled controls keep
    // their normal colours.
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::HighlightedText, QPalette::ToolTipText})
        palette.setColor(QPalette::Disabled, role, ExportImageWidget::disabledTextColour());
    widget->setPalette(palette);
}

}  // namespace

ExportImageWidget::ExportImageWidget(ExportSettings& settings, const ExportEnvironment& environment, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      model_(settings, environment)
{
    // Slots are connected last, so filling the form from the model on opening cannot call back
    // into the model.
    setWindowTitle(QStringLiteral("Dialog"));
    setObjectName(QStringLiteral("ExportImageWidget"));
    setModal(true);
    buildForm();
    initialise();
    connectSlots();
}

void ExportImageWidget::buildForm()
{
    // The item order is the area index: showControls enables items by EXPORT_AREA_SELECTION and
    // EXPORT_AREA_PINS and selects c.areaIndex, so these three must stay in this order.
    exportComboBox_ = named(new QComboBox(this), "exportComboBox");
    exportComboBox_->addItems({QStringLiteral("Visible canvas"), QStringLiteral("Selection"), QStringLiteral("Pins")});
    rangeLabel_ = new QLabel(QStringLiteral("Range:"), this);
    minPinSpinBox_ = named(new QSpinBox(this), "minPinSpinBox");
    rangeDash_ = new QLabel(QStringLiteral("-"), this);
    maxPinSpinBox_ = named(new QSpinBox(this), "maxPinSpinBox");
    aspectLabel_ = new QLabel(QStringLiteral("Aspect ratio:"), this);
    aspectComboBox_ = named(new QComboBox(this), "aspectComboBox");
    aspectComboBox_->addItems({QStringLiteral("Square"), QStringLiteral("Window")});
    for (QWidget* w : std::initializer_list<QWidget*>{rangeLabel_, minPinSpinBox_, rangeDash_, maxPinSpinBox_,
                                                       aspectLabel_, aspectComboBox_})
        greyWhenDisabled(w);

    // Builds one size row: a unit combo plus a stack whose page 0 is the pixels editor and page 1
    // the inches editor, matching the combo's items Pixels = 0 and Inches = 1, so the unit index
    // is also the page index.
    auto sizeRow = [this](const char* comboName, const char* pixelsName, const char* inchesName, QComboBox** combo,
                          QStackedWidget** stack, QSpinBox** pixels, QDoubleSpinBox** inches) {
        *combo = named(new QComboBox(this), comboName);
        (*combo)->addItems({QStringLiteral("Pixels"), QStringLiteral("Inches")});
        *stack = new QStackedWidget(this);
        *pixels = named(new QSpinBox(*stack), pixelsName);
        *inches = named(new QDoubleSpinBox(*stack), inchesName);
        (*inches)->setDecimals(2);
        (*stack)->addWidget(*pixels);
        (*stack)->addWidget(*inches);
    };
    sizeRow("widthComboBox", "widthPixels", "widthInches", &widthComboBox_, &widthStack_, &widthPixels_, &widthInches_);
    sizeRow("heightComboBox", "heightPixels", "heightInches", &heightComboBox_, &heightStack_, &heightPixels_,
            &heightInches_);

    resolutionSpinBox_ = named(new QSpinBox(this), "resolutionSpinBox");
    // The resolution range is fixed here; the pin and size ranges come from the model on every
    // showControls.
    resolutionSpinBox_->setRange(EXPORT_DPI_MIN, EXPORT_DPI_MAX);
    fileTypeComboBox_ = named(new QComboBox(this), "fileTypeComboBox");
    fileTypeComboBox_->addItems({QStringLiteral("PNG"), QStringLiteral("JPEG"), QStringLiteral("PSD")});
    backgroundCheckBox_ = named(new QCheckBox(QStringLiteral("Hide paper background"), this), "backgroundCheckBox");
    nextButton_ = named(new QPushButton(QStringLiteral("Next"), this), "nextButton");
    nextButton_->setDefault(true);
    cancelButton_ = named(new QPushButton(QStringLiteral("Cancel"), this), "cancelButton");

    // Four columns: the label in 0, then the editor spanning 1 to 3, or the range as min, dash,
    // max, or an editor with its unit combo or DPI label spanning 2 to 3.
    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Export:"), this), row, 0);
    grid->addWidget(exportComboBox_, row++, 1, 1, 3);
    grid->addWidget(rangeLabel_, row, 0);
    grid->addWidget(minPinSpinBox_, row, 1);
    grid->addWidget(rangeDash_, row, 2);
    grid->addWidget(maxPinSpinBox_, row++, 3);
    grid->addWidget(aspectLabel_, row, 0);
    grid->addWidget(aspectComboBox_, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Width:"), this), row, 0);
    grid->addWidget(widthStack_, row, 1);
    grid->addWidget(widthComboBox_, row++, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Height:"), this), row, 0);
    grid->addWidget(heightStack_, row, 1);
    grid->addWidget(heightComboBox_, row++, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Resolution:"), this), row, 0);
    grid->addWidget(resolutionSpinBox_, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("DPI"), this), row++, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("File Type:"), this), row, 0);
    grid->addWidget(fileTypeComboBox_, row++, 1, 1, 3);
    grid->addWidget(backgroundCheckBox_, row++, 0, 1, 4);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(nextButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized, also when hidden or disabled
    // controls change it.
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed-size dialog

    // Tab walks the form from the top down (disabled controls are passed by).
    QWidget* order[] = {exportComboBox_, minPinSpinBox_,   maxPinSpinBox_, aspectComboBox_,    widthPixels_,
                        widthInches_,    widthComboBox_,   heightPixels_,  heightInches_,      heightComboBox_,
                        resolutionSpinBox_, fileTypeComboBox_, backgroundCheckBox_, nextButton_, cancelButton_};
    // Chains neighbours: the 15 widgets give 14 setTabOrder calls.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void ExportImageWidget::connectSlots()
{
    using Combo = void (QComboBox::*)(int);
    // Picks the int overload of currentIndexChanged, so every combo below passes its new index to
    // the slot.
    const auto changed = static_cast<Combo>(&QComboBox::currentIndexChanged);
    // Several slots on one control run in the order they are connected.
    connect(exportComboBox_, changed, this, &ExportImageWidget::updateExportType);
    connect(exportComboBox_, changed, this, &ExportImageWidget::applyExportType);
    connect(exportComboBox_, changed, this, &ExportImageWidget::applyRangeDisplay);
    connect(aspectComboBox_, changed, this, &ExportImageWidget::updateAspectRatio);
    connect(aspectComboBox_, changed, this, &ExportImageWidget::applyAspectRatio);
    connect(fileTypeComboBox_, changed, this, &ExportImageWidget::updateFileFormat);
    connect(fileTypeComboBox_, changed, this, &ExportImageWidget::applyFileFormat);
    // Choosing a unit in one combo chooses it in the other; each shows its editor.
    connect(widthComboBox_, changed, heightComboBox_, &QComboBox::setCurrentIndex);
    connect(heightComboBox_, changed, widthComboBox_, &QComboBox::setCurrentIndex);
    connect(widthComboBox_, changed, widthStack_, &QStackedWidget::setCurrentIndex);
    connect(heightComboBox_, changed, heightStack_, &QStackedWidget::setCurrentIndex);
    // One unit change thus runs both applyWidthDisplay and applyHeightDisplay, each reading its
    // own combo.
    connect(widthComboBox_, changed, this, &ExportImageWidget::applyWidthDisplay);
    connect(heightComboBox_, changed, this, &ExportImageWidget::applyHeightDisplay);
    connect(minPinSpinBox_, &QSpinBox::valueChanged, this, &ExportImageWidget::updateMinRangeData);
    connect(maxPinSpinBox_, &QSpinBox::valueChanged, this, &ExportImageWidget::updateMaxRangeData);
    connect(widthPixels_, &QSpinBox::valueChanged, this, &ExportImageWidget::onWidthPixelsChange);
    connect(widthInches_, &QDoubleSpinBox::valueChanged, this, &ExportImageWidget::onWidthInchesChange);
    connect(heightPixels_, &QSpinBox::valueChanged, this, &ExportImageWidget::onHeightPixelsChange);
    connect(heightInches_, &QDoubleSpinBox::valueChanged, this, &ExportImageWidget::onHeightInchesChange);
    connect(resolutionSpinBox_, &QSpinBox::valueChanged, this, &ExportImageWidget::updateDpiValue);
    connect(backgroundCheckBox_, &QCheckBox::stateChanged, this, &ExportImageWidget::updateBackgroundOption);
    // Next is the default button, so Enter in the form accepts as well.
    connect(nextButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void ExportImageWidget::initialise()
{
    // The model must build its control state before the first showControls reads it.
    model_.initialise();
    showControls();
}

void ExportImageWidget::showControls(const QWidget* editing)
{
    // The blockers live until the function returns, silencing every control that has a connected
    // signal while it is set from c.
    const ExportOptionsControls& c = model_.controls();
    const QSignalBlocker blockers[] = {
        QSignalBlocker(exportComboBox_),  QSignalBlocker(minPinSpinBox_),    QSignalBlocker(maxPinSpinBox_),
        QSignalBlocker(aspectComboBox_),  QSignalBlocker(widthComboBox_),    QSignalBlocker(heightComboBox_),
        QSignalBlocker(widthPixels_),     QSignalBlocker(heightPixels_),     QSignalBlocker(widthInches_),
        QSignalBlocker(heightInches_),    QSignalBlocker(resolutionSpinBox_), QSignalBlocker(fileTypeComboBox_),
        QSignalBlocker(backgroundCheckBox_)};
    (void)blockers;
    // The items are enabled or disabled before the index is chosen from c.areaIndex.
    setItemEnabled(exportComboBox_, EXPORT_AREA_SELECTION, c.selectionItemEnabled);
    setItemEnabled(exportComboBox_, EXPORT_AREA_PINS, c.pinsItemEnabled);
    exportComboBox_->setCurrentIndex(c.areaIndex);
    // The range and aspect controls are enabled together by rangeEnabled, and greyWhenDisabled
    // makes them read grey when off.
    for (QWidget* w : std::initializer_list<QWidget*>{rangeLabel_, minPinSpinBox_, rangeDash_, maxPinSpinBox_,
                                                       aspectLabel_, aspectComboBox_})
        w->setEnabled(c.rangeEnabled);
    // Each range is set before its value because a QSpinBox clamps the value to its range; the
    // other order could cut a valid value to the old range.
    minPinSpinBox_->setRange(c.minPinLowest, c.minPinHighest);
    minPinSpinBox_->setValue(c.minPinValue);
    maxPinSpinBox_->setRange(c.maxPinLowest, c.maxPinHighest);
    maxPinSpinBox_->setValue(c.maxPinValue);
    aspectComboBox_->setCurrentIndex(c.aspectIndex);
    widthComboBox_->setCurrentIndex(c.widthUnit);
    heightComboBox_->setCurrentIndex(c.heightUnit);
    widthStack_->setCurrentIndex(c.widthUnit);
    heightStack_->setCurrentIndex(c.heightUnit);
    // Both size units share one maximum per unit, and 0 is always the lowest.
    for (QSpinBox* pixels : {widthPixels_, heightPixels_}) pixels->setRange(0, c.pixelMaximum);
    for (QDoubleSpinBox* inches : {widthInches_, heightInches_}) inches->setRange(0, c.inchMaximum);
    // The editor being typed in keeps its text unless the value changed (a size kept
    // within the maximum), so "3." does not become "3.00" under the user's cursor.
    auto showPixels = [editing](QSpinBox* editor, int value) {
        // Only the editor named by `editing` may be skipped, and only while it already holds the
        // model's value.
        if (editor != editing || editor->value() != value) editor->setValue(value);
    };
    auto showInches = [editing](QDoubleSpinBox* editor, double value) {
        // 0.005 is half the two-decimal step: a model value of 3.004 leaves "3." alone, while 3.01
        // rewrites the editor.
        if (editor != editing || std::abs(editor->value() - value) > 0.005) editor->setValue(value);
    };
    showPixels(widthPixels_, c.widthPixels);
    showPixels(heightPixels_, c.heightPixels);
    showInches(widthInches_, c.widthInches);
    showInches(heightInches_, c.heightInches);
    // The remaining controls are always rewritten, since none of them is typed in character by
    // character.
    resolutionSpinBox_->setValue(c.dpi);
    fileTypeComboBox_->setCurrentIndex(c.fileTypeIndex);
    backgroundCheckBox_->setEnabled(c.backgroundEnabled);
    backgroundCheckBox_->setChecked(c.backgroundChecked);
    nextButton_->setEnabled(c.nextEnabled);
}

// ---- the slots: the model's, then the controls shown -----------------------------------

void ExportImageWidget::applyRangeDisplay(int area)
{
    // Each apply slot passes its argument to the model, then redraws every control, as a change
    // here may enable, disable or resize others.
    model_.applyRangeDisplay(area);
    showControls();
}

void ExportImageWidget::applyWidthDisplay()
{
    // Reads the unit from its own combo rather than from the signal, then sets the model's unit
    // before applying the width display.
    model_.setUnit(widthComboBox_->currentIndex());
    model_.applyWidthDisplay();
    showControls();
}

void ExportImageWidget::applyHeightDisplay()
{
    model_.setUnit(heightComboBox_->currentIndex());
    model_.applyHeightDisplay();
    showControls();
}

void ExportImageWidget::applyFileFormat(int index)
{
    model_.applyFileFormat(index);
    showControls();
}

void ExportImageWidget::applyExportType(int area)
{
    model_.applyExportType(area);
    showControls();
}

void ExportImageWidget::applyAspectRatio(int aspect)
{
    model_.applyAspectRatio(aspect);
    showControls();
}

void ExportImageWidget::applySizeMax(int maximum)
{
    // The size editors' ranges are reset from the maxima the model then reports.
    model_.applySizeMax(maximum);
    showControls();
}

void ExportImageWidget::updateAspectRatio(int aspect)
{
    model_.updateAspectRatio(aspect);
    showControls();
}

void ExportImageWidget::updateExportType(int area)
{
    // Only records the area; applyExportType and applyRangeDisplay, connected after it, do the
    // redraw.
    model_.updateExportType(area);
}

void ExportImageWidget::updateMinRangeData(int value)
{
    model_.updateMinRangeData(value);
    showControls();
}

void ExportImageWidget::updateMaxRangeData(int value)
{
    model_.updateMaxRangeData(value);
    showControls();
}

void ExportImageWidget::onWidthPixelsChangeNoAspect(int width)
{
    // Redraws with no editor being typed in, so every size editor is rewritten from the model.
    model_.onWidthPixelsChangeNoAspect(width);
    showControls();
}

void ExportImageWidget::onHeightPixelsChangeNoAspect(int height)
{
    model_.onHeightPixelsChangeNoAspect(height);
    showControls();
}

void ExportImageWidget::onWidthPixelsChange(int width)
{
    // Passes the edited spin box, so its text stays unless the model changed the value, for
    // example by clamping it to the maximum.
    model_.onWidthPixelsChange(width);
    showControls(widthPixels_);
}

void ExportImageWidget::onWidthInchesChange(double inches)
{
    // The inches editor keeps partial input such as "3." unless the model moved the value by more
    // than 0.005.
    model_.onWidthInchesChange(inches);
    showControls(widthInches_);
}

void ExportImageWidget::onHeightPixelsChange(int height)
{
    model_.onHeightPixelsChange(height);
    showControls(heightPixels_);
}

void ExportImageWidget::onHeightInchesChange(double inches)
{
    model_.onHeightInchesChange(inches);
    showControls(heightInches_);
}

void ExportImageWidget::updateFileFormat(int index)
{
    // No redraw here; applyFileFormat, connected next, redraws.
    model_.updateFileFormat(index);
}

void ExportImageWidget::updateDpiValue(int dpi)
{
    // The DPI is only stored; the form is not redrawn, so no other control follows a new
    // resolution until another slot redraws.
    model_.updateDpiValue(dpi);
}

void ExportImageWidget::updateBackgroundOption(int state)
{
    // The raw check state from stateChanged is passed as an int, unconverted, and the form is not
    // redrawn.
    model_.updateBackgroundOption(state);
}
