// The export's Qt dialogs on Qt's offscreen platform: the options dialog's controls
// found by their object names and wired to the arithmetic (typing a width locks the
// height, units follow each other, the pins stop at 4000, JPEG unchecks the paper
// box, Next and Cancel), and the progress dialog's rows, counter, tick and Cancel.
#include "ExportImageWidget.h"
#include "ProgressWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QResource>
#include <QSpinBox>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// Holds one QApplication for all the dialog tests, plus helpers that look up controls by object
// name and build an export environment with a 1600 x 900 window.
class ExportDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QApplication::instance()) {
            // These are static because QApplication keeps referring to argc and argv for as long
            // as it exists.
            static int argc = 1;
            static char name[] = "app_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        // The resource bundle has to be registered for the tick picture checked in the progress
        // test to load.
        QResource::registerResource(QStringLiteral(VELLUMIN_RESOURCES "/VelluminResources.rcc"));
    }
    template <typename T>
    static T* find(QWidget& dialog, const char* name)
    {
        T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
        // EXPECT records a missing control without leaving the test, so callers ASSERT that every
        // result is non-null before they use any of them.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static ExportEnvironment environment(int32_t pins)
    {
        ExportEnvironment e;
        e.windowWidth = 1600;
        e.windowHeight = 900;
        // A pin count of 0 makes the dialog disable the pins export area, as the JPEG test checks.
        e.pinCount = pins;
        return e;
    }
};

TEST_F(ExportDialogs, TheOptionsDialogLocksTheAspectAsTheUserTypes)
{
    ExportSettings settings = defaultExportSettings(environment(3));
    ExportImageWidget dialog(settings, environment(3));
    EXPECT_EQ(dialog.windowTitle(), "Dialog");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    auto* area = find<QComboBox>(dialog, "exportComboBox");
    auto* aspect = find<QComboBox>(dialog, "aspectComboBox");
    auto* width = find<QSpinBox>(dialog, "widthPixels");
    auto* height = find<QSpinBox>(dialog, "heightPixels");
    auto* widthUnit = find<QComboBox>(dialog, "widthComboBox");
    auto* heightUnit = find<QComboBox>(dialog, "heightComboBox");
    auto* widthInches = find<QDoubleSpinBox>(dialog, "widthInches");
    auto* resolution = find<QSpinBox>(dialog, "resolutionSpinBox");
    auto* minPin = find<QSpinBox>(dialog, "minPinSpinBox");
    auto* maxPin = find<QSpinBox>(dialog, "maxPinSpinBox");
    ASSERT_TRUE(area && aspect && width && height && widthUnit && heightUnit && widthInches && resolution && minPin && maxPin);
    EXPECT_EQ(width->value(), 1600);
    EXPECT_EQ(height->value(), 900);
    EXPECT_FALSE(minPin->isEnabled());
    EXPECT_EQ(minPin->palette().color(QPalette::Disabled, QPalette::Text), QColor(220, 220, 220));
    auto* items = qobject_cast<QStandardItemModel*>(area->model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(EXPORT_AREA_SELECTION)->isEnabled()) << "no selection";
    EXPECT_TRUE(items->item(EXPORT_AREA_PINS)->isEnabled());

    width->setValue(1000);  // as typing does: valueChanged reaches the slot
    // The 1600:900 window aspect stays locked: 1000 × 900 / 1600 = 562.5, truncated to 562.
    EXPECT_EQ(height->value(), 562);
    EXPECT_EQ(settings.outputRect.height, 562);
    resolution->setValue(300);
    EXPECT_EQ(width->value(), 1000) << "the resolution changes no pixels";

    // Choosing the pins area enables the pin spinners, sets the max pin to the pin count (3) and
    // makes the aspect square.
    area->setCurrentIndex(EXPORT_AREA_PINS);
    EXPECT_TRUE(minPin->isEnabled());
    EXPECT_EQ(maxPin->value(), 3);
    EXPECT_EQ(height->value(), width->value()) << "square";
    width->setValue(9000);
    EXPECT_EQ(width->value(), 4000) << "pins stop at 4000";
    EXPECT_EQ(settings.outputRect.width, 4000);
    aspect->setCurrentIndex(EXPORT_ASPECT_WINDOW);
    // Switching back to the window aspect at width 4000 gives 4000 × 900 / 1600 = 2250.
    EXPECT_EQ(height->value(), 2250);
    minPin->setValue(3);
    // The max pin's minimum follows the min pin, so the range cannot be inverted.
    EXPECT_EQ(maxPin->minimum(), 3);
    EXPECT_EQ(settings.minPin, 3);

    widthUnit->setCurrentIndex(1);
    EXPECT_EQ(heightUnit->currentIndex(), 1) << "the units follow each other";
    // Unit index 1 is inches here: 2.0 inches at the 300 set earlier gives 600 pixels, and the
    // window aspect gives 600 × 900 / 1600 = 337.5, so 337.
    widthInches->setValue(2.0);
    EXPECT_EQ(settings.outputRect.width, 600);
    EXPECT_EQ(settings.outputRect.height, 337);
}

TEST_F(ExportDialogs, JpegUnchecksThePaperBoxAndNextAccepts)
{
    ExportSettings settings = defaultExportSettings(environment(0));
    ExportImageWidget dialog(settings, environment(0));
    auto* type = find<QComboBox>(dialog, "fileTypeComboBox");
    auto* paper = find<QCheckBox>(dialog, "backgroundCheckBox");
    auto* next = find<QPushButton>(dialog, "nextButton");
    auto* cancel = find<QPushButton>(dialog, "cancelButton");
    ASSERT_TRUE(type && paper && next && cancel);
    EXPECT_EQ(paper->text(), "Hide paper background");
    paper->setChecked(true);
    // The box hides the paper, so checking it stores showPaper as 0.
    EXPECT_EQ(settings.showPaper, 0);
    // Index 1 is JPEG, which disables and unchecks the box and stores showPaper as 1; going back
    // to index 0 enables the box again but leaves it unchecked.
    type->setCurrentIndex(1);
    EXPECT_EQ(settings.fileType, EXPORT_FILE_JPEG);
    EXPECT_FALSE(paper->isEnabled());
    EXPECT_FALSE(paper->isChecked());
    EXPECT_EQ(settings.showPaper, 1);
    type->setCurrentIndex(0);
    EXPECT_TRUE(paper->isEnabled());
    EXPECT_FALSE(paper->isChecked());
    auto* items = qobject_cast<QStandardItemModel*>(find<QComboBox>(dialog, "exportComboBox")->model());
    EXPECT_FALSE(items->item(EXPORT_AREA_PINS)->isEnabled()) << "no pins";
    next->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A second dialog is needed because Next has already closed the first one with its result.
    ExportImageWidget again(settings, environment(0));
    find<QPushButton>(again, "cancelButton")->click();
    EXPECT_EQ(again.result(), QDialog::Rejected);
}

TEST_F(ExportDialogs, TheProgressDialogMarksRowsAndCounts)
{
    ProgressWidget progress({"a.png", "b.png", "c.png"});
    EXPECT_EQ(progress.rowCount(), 3u);
    EXPECT_EQ(progress.counterText(), "0 / 3");
    EXPECT_EQ(progress.rowStatus(0), "Exporting...");
    EXPECT_TRUE(progress.rowSpinning(0));
    EXPECT_EQ(progress.rowStatus(1), "Waiting...");
    // Finishing row 0 ticks it, moves the spinner to row 1 and advances the counter to 1 / 3.
    progress.onSetChecked(0);
    EXPECT_EQ(progress.rowStatus(0), "Exported");
    EXPECT_TRUE(progress.rowTicked(0));
    EXPECT_FALSE(progress.rowSpinning(0));
    EXPECT_TRUE(progress.rowSpinning(1));
    EXPECT_EQ(progress.counterText(), "1 / 3");
    // A skipped row gets no tick, but the counter still advances (2 / 3) and the next row starts
    // exporting.
    progress.onSetCanceled(1);
    EXPECT_EQ(progress.rowStatus(1), "Skipped");
    EXPECT_FALSE(progress.rowTicked(1));
    EXPECT_EQ(progress.rowStatus(2), "Exporting...");
    EXPECT_EQ(progress.counterText(), "2 / 3");
    EXPECT_FALSE(QPixmap(QString::fromLatin1(ProgressWidget::TICK_PICTURE)).isNull()) << "the tick is in the bundle";

    EXPECT_FALSE(progress.cancelRequested());
    // The Cancel button only sets the flag; the cancel signal is connected afterwards, so the
    // signal seen below comes from cancelExport.
    progress.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_TRUE(progress.cancelRequested());
    bool told = false;
    QObject::connect(&progress, &ProgressWidget::cancel, [&] { told = true; });
    progress.cancelExport();
    EXPECT_TRUE(told);
    // setSuccess ends the dialog as accepted.
    progress.setSuccess(1);
    EXPECT_EQ(progress.result(), QDialog::Accepted);
}

}  // namespace
