// QProgressIndicator — a small spinner: twelve spokes turning while animated, drawn
// in the palette's text colour. Used by the export's progress rows.
#pragma once

#include <QWidget>

class QProgressIndicator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int delay READ animationDelay WRITE setAnimationDelay)

public:
    explicit QProgressIndicator(QWidget* parent = nullptr);

    int animationDelay() const { return delay_; }
    bool isAnimated() const { return timer_ != 0; }
    QSize sizeHint() const override { return {20, 20}; }

public slots:
    void startAnimation();
    void stopAnimation();
    // Milliseconds between two steps of the turn.
    void setAnimationDelay(int delay);

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int angle_ = 0;
    int timer_ = 0;
    int delay_ = 40;
};
