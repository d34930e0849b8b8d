/*
 * Rows are built in file order and addressed by index; finishRow and startRow move the active row
 * along. Each row's indicator is a two-page stack: page 0 holds the spinner and page 1 the tick,
 * and rowTicked relies on that order. The counter text reflects the index of the last finished
 * row.
 */
#include "ProgressWidget.h"

#include "QProgressIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int DIALOG_WIDTH = 460;
constexpr int ROWS_SHOWN = 6;

}  // namespace

ProgressWidget::ProgressWidget(const QStringList& fileNames, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(QStringLiteral("Exporting"));
    setObjectName(QStringLiteral("ProgressWidget"));
    setFixedWidth(DIALOG_WIDTH);

    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(6, 6, 6, 6);
    // If the resource is missing, the pixmap is null and the row shows a ✓ character instead.
    QPixmap tick(QString::fromLatin1(TICK_PICTURE));
    for (int i = 0; i < fileNames.size(); ++i) {
        Row row;
        row.widget = new QWidget(list);
        auto* layout = new QHBoxLayout(row.widget);
        layout->setContentsMargins(0, 2, 0, 2);
        auto* name = new QLabel(fileNames[i], row.widget);
        name->setObjectName(QStringLiteral("fileName%1").arg(i));
        row.status = new QLabel(QStringLiteral("Waiting..."), row.widget);
        row.status->setObjectName(QStringLiteral("status%1").arg(i));
        // This is 22 % of 460 in integer steps: 10120 / 100 = 101 pixels.
        row.status->setFixedWidth(DIALOG_WIDTH * 22 / 100);
        row.indicator = new QStackedWidget(row.widget);
        row.indicator->setFixedSize(20, 20);
        row.spinner = new QProgressIndicator(row.indicator);
        auto* done = new QLabel(row.indicator);
        if (!tick.isNull()) done->setPixmap(tick.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        else done->setText(QStringLiteral("\u2713"));
        row.indicator->addWidget(row.spinner);
        row.indicator->addWidget(done);
        layout->addWidget(name, 1);
        layout->addWidget(row.status);
        layout->addWidget(row.indicator);
        listLayout->addWidget(row.widget);
        rows_.push_back(row);
    }
    listLayout->addStretch(1);

    scroll_ = new QScrollArea(this);
    scroll_->setWidget(list);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport shows between one and six rows. With a row hint of 24 and spacing of 6, ten
    // files give 30 × 6 + 16 = 196 pixels, and no files give 24 + 16 = 40.
    const int rowHeight = rows_.empty() ? 24 : rows_.front().widget->sizeHint().height() + listLayout->spacing();
    scroll_->setFixedHeight(rowHeight * qMin<int>(ROWS_SHOWN, qMax<int>(1, static_cast<int>(rows_.size()))) + 16);

    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("counterLabel"));
    counter_->setText(QStringLiteral("0 / %1").arg(rows_.size()));
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    // Cancel goes to setCancel, not cancelExport, so clicking it neither hides the dialog nor
    // emits cancel.
    connect(cancelButton_, &QPushButton::clicked, this, &ProgressWidget::setCancel);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(counter_);
    bottom->addStretch(1);
    bottom->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll_);
    layout->addLayout(bottom);

    // With no file names, nothing is started and the counter stays at "0 / 0".
    if (!rows_.empty()) startRow(0);
}

QString ProgressWidget::rowStatus(std::size_t row) const
{
    return row < rows_.size() ? rows_[row].status->text() : QString();
}

bool ProgressWidget::rowSpinning(std::size_t row) const { return row < rows_.size() && rows_[row].spinner->isAnimated(); }

bool ProgressWidget::rowTicked(std::size_t row) const
{
    return row < rows_.size() && rows_[row].indicator->currentIndex() == 1;
}

QString ProgressWidget::counterText() const { return counter_->text(); }

void ProgressWidget::setSuccess(int success)
{
    // QDialog::reject is called by name because this class's reject only sets the cancel flag and
    // would leave the dialog open.
    if (success) accept();
    else QDialog::reject();
}

void ProgressWidget::cancelExport()
{
    hide();
    emit cancel();
}

void ProgressWidget::setCancel()
{
    // The flag is never cleared; disabling the button turns further clicks into no-ops.
    cancelled_ = true;
    cancelButton_->setEnabled(false);
}

// Escape and the window's close button cancel the export; the export closes the
// dialog once it has stopped.
void ProgressWidget::reject() { setCancel(); }

void ProgressWidget::onSetChecked(size_t row) { finishRow(row, QStringLiteral("Exported"), true); }

void ProgressWidget::onSetCanceled(size_t row) { finishRow(row, QStringLiteral("Skipped"), false); }

void ProgressWidget::finishRow(std::size_t row, const QString& status, bool ticked)
{
    // Out-of-range rows are ignored, so a report past the last file changes nothing.
    if (row >= rows_.size()) return;
    rows_[row].spinner->stopAnimation();
    // A skipped row stays on the spinner page, and a stopped spinner paints nothing, so its
    // indicator is blank.
    if (ticked) rows_[row].indicator->setCurrentIndex(1);
    rows_[row].status->setText(status);
    // The counter assumes rows finish in order: finishing row 1 of 5 shows "2 / 5" whatever the
    // earlier rows did.
    counter_->setText(QStringLiteral("%1 / %2").arg(row + 1).arg(rows_.size()));
    if (row + 1 < rows_.size()) startRow(row + 1);
}

void ProgressWidget::startRow(std::size_t row)
{
    rows_[row].status->setText(QStringLiteral("Exporting..."));
    rows_[row].indicator->setCurrentIndex(0);
    rows_[row].spinner->startAnimation();
    // A vertical margin of half the viewport scrolls the new row toward the middle rather than to
    // the edge.
    scroll_->ensureWidgetVisible(rows_[row].widget, 0, scroll_->viewport()->height() / 2);
}
