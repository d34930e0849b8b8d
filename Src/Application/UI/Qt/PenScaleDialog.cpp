/*
 * Keeps one pen-scale value and mirrors it in a 0..100 slider and a text box, passing every change
 * straight to the caller's apply function. The static helpers convert between scale and slider
 * step and check typed text. setScale is the one place a new value is stored, shown and applied.
 */
#include "PenScaleDialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int WIDTH_UNITS = 230;
constexpr int HEIGHT_UNITS = 80;
constexpr int TRACKBAR_STEPS = 100;
constexpr double POSITION_PER_SCALE = 0.20833333;
// A float's rounding must not drop 5.0 to step 99: a whole step less this is still the step.
constexpr double STEP_TOLERANCE = 1e-4;

QString shown(float scale) { return QString::asprintf("%.2f", static_cast<double>(scale)); }

}  // namespace

int PenScaleDialog::trackbarPosition(float scale)
{
    const double position = (static_cast<double>(scale) - SCALE_MIN) * POSITION_PER_SCALE * TRACKBAR_STEPS;
    // The tolerance lets 5.0 reach the last step: 4.8 × 20.833333 is 99.9999984, and adding 1e-4
    // floors it to 100 rather than 99. The clamp keeps out-of-range scales on 0..100.
    return std::clamp(static_cast<int>(std::floor(position + STEP_TOLERANCE)), 0, TRACKBAR_STEPS);
}

float PenScaleDialog::scaleAt(int position)
{
    // This is not an exact inverse of trackbarPosition: 1.0 goes to step 16, and step 16 comes
    // back as 16 × 4.8 / 100 + 0.2 = 0.968.
    return static_cast<float>(position * 4.8 / TRACKBAR_STEPS + SCALE_MIN);
}

std::optional<float> PenScaleDialog::typedScale(const QString& text)
{
    bool number = false;
    const double value = text.trimmed().toDouble(&number);
    // Surrounding spaces are ignored. Text that is not a number, or is infinite or NaN, yields
    // nothing. An out-of-range number is pulled to the nearer end, so "9" gives 5.0.
    if (!number || !std::isfinite(value)) return std::nullopt;
    return static_cast<float>(std::clamp(value, static_cast<double>(SCALE_MIN), static_cast<double>(SCALE_MAX)));
}

PenScaleDialog::PenScaleDialog(float current, std::function<void(float)> apply, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      apply_(std::move(apply)),
      scale_(std::clamp(current, SCALE_MIN, SCALE_MAX))
{
    setWindowTitle(QStringLiteral("Global Pen Scale"));
    setModal(true);

    trackbar_ = new QSlider(Qt::Horizontal, this);
    trackbar_->setRange(0, TRACKBAR_STEPS);
    trackbar_->setValue(trackbarPosition(scale_));
    box_ = new QLineEdit(shown(scale_), this);
    box_->setMaxLength(8);
    box_->setFixedWidth(QFontMetrics(box_->font()).horizontalAdvance(QStringLiteral("00.000")) + 12);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    default_ = new QPushButton(QStringLiteral("Default"), this);
    // Return in the box takes the typed value; it does not close the dialog.
    for (QPushButton* button : {ok_, cancel_, default_}) button->setAutoDefault(false);

    // The slider is the source here, so setScale is told not to move it. The stored scale becomes
    // the step's value, replacing any earlier typed one.
    connect(trackbar_, &QSlider::valueChanged, this, [this](int position) { setScale(scaleAt(position), false); });
    // An unusable entry puts the current value back in the box and applies nothing.
    connect(box_, &QLineEdit::editingFinished, this, [this] {
        if (std::optional<float> typed = typedScale(box_->text())) setScale(*typed, true);
        else box_->setText(shown(scale_));
    });
    connect(default_, &QPushButton::clicked, this, [this] { setScale(SCALE_DEFAULT, true); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(trackbar_, 1);
    top->addWidget(box_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(default_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    const QFontMetrics metrics(font());
    // The size is in dialog units of the font: with an average character width of 6 and a line
    // height of 13 pixels, this is 345 × 130.
    resize(WIDTH_UNITS * metrics.averageCharWidth() / 4, HEIGHT_UNITS * metrics.height() / 8);
}

void PenScaleDialog::setScale(float scale, bool moveTrackbar)
{
    scale_ = std::clamp(scale, SCALE_MIN, SCALE_MAX);
    box_->setText(shown(scale_));
    if (moveTrackbar) {
        // Without the blocker, the slider's valueChanged would call setScale again with the step's
        // value, turning a typed 1.0 into 0.968.
        const QSignalBlocker quiet(trackbar_);
        trackbar_->setValue(trackbarPosition(scale_));
    }
    if (apply_) apply_(scale_);
}
