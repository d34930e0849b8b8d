// ProgressWidget — the export's progress dialog: one row per file (its name, a status
// of 22 % of the dialog's width, a spinner that becomes a tick), a counter of the rows
// done ("2 / 5") and Cancel.
//
// Rows start "Waiting..."; the first one "Exporting..." with its spinner turning.
// onSetChecked(r): row r "Exported" with the tick, the next row starts and is
// scrolled into view. onSetCanceled(r): row r "Skipped", the next row starts.
// Cancel (or closing the window) only sets the flag the export polls; the export
// closes the dialog with setSuccess when it has stopped.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QProgressIndicator;

class ProgressWidget : public QDialog {
    Q_OBJECT

public:
    explicit ProgressWidget(const QStringList& fileNames, QWidget* parent = nullptr);

    bool cancelRequested() const { return cancelled_; }
    std::size_t rowCount() const { return rows_.size(); }
    QString rowStatus(std::size_t row) const;
    bool rowSpinning(std::size_t row) const;
    bool rowTicked(std::size_t row) const;
    QString counterText() const;

    // The tick's picture in the resource bundle.
    static constexpr const char* TICK_PICTURE = ":/img/tick";

signals:
    void cancel();

public slots:
    // Closes the dialog: accepted when the export succeeded.
    void setSuccess(int success);
    // Hides the dialog and tells the listeners.
    void cancelExport();
    // The Cancel button: the export stops at its next poll.
    void setCancel();
    void onSetChecked(size_t row);
    void onSetCanceled(size_t row);

protected:
    void reject() override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QLabel* status = nullptr;
        QStackedWidget* indicator = nullptr;
        QProgressIndicator* spinner = nullptr;
    };
    void finishRow(std::size_t row, const QString& status, bool ticked);
    void startRow(std::size_t row);

    std::vector<Row> rows_;
    QLabel* counter_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool cancelled_ = false;
};
