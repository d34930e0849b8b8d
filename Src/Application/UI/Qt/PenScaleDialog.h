// PenScaleDialog: "Global Pen Scale", a multiplier on every pen width from 0.2 to
// 5.0, set with a trackbar (0..100) or typed into a box that shows it as "%.2f".
// Every change goes to the caller's apply at once; "Cancel" leaves putting the first
// value back to the caller.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QSlider;

class PenScaleDialog : public QDialog {
public:
    static constexpr float SCALE_MIN = 0.2f;
    static constexpr float SCALE_MAX = 5.0f;
    static constexpr float SCALE_DEFAULT = 1.0f;

    PenScaleDialog(float current, std::function<void(float)> apply, QWidget* parent = nullptr);

    // Trackbar position = (s − 0.2) × 0.20833333 × 100, cut to a whole step (1.0 is 16).
    static int trackbarPosition(float scale);
    // s = position × 4.8 / 100 + 0.2.
    static float scaleAt(int position);
    // A typed value clamped to 0.2..5.0; nothing when it is not a number.
    static std::optional<float> typedScale(const QString& text);

    float scale() const { return scale_; }
    QSlider* trackbar() const { return trackbar_; }
    QLineEdit* valueBox() const { return box_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* defaultButton() const { return default_; }

private:
    // Shows `scale` in the box and on the trackbar (without echoing back) and applies it.
    void setScale(float scale, bool moveTrackbar);

    std::function<void(float)> apply_;
    float scale_;
    QSlider* trackbar_ = nullptr;
    QLineEdit* box_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* default_ = nullptr;
};
