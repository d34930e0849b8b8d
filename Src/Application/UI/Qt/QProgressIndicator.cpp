/*
 * A timer-driven spinner: each tick turns it 30 degrees and repaints. Painting draws only while a
 * timer runs, so a non-zero timer id decides both isAnimated and visibility.
 */
#include "QProgressIndicator.h"

#include <QPainter>

QProgressIndicator::QProgressIndicator(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void QProgressIndicator::startAnimation()
{
    angle_ = 0;
    // A running timer is kept, so repeated starts never stack timers; they only reset the angle.
    if (timer_ == 0) timer_ = startTimer(delay_);
}

void QProgressIndicator::stopAnimation()
{
    if (timer_ != 0) killTimer(timer_);
    timer_ = 0;
    update();
}

void QProgressIndicator::setAnimationDelay(int delay)
{
    delay_ = delay > 0 ? delay : 1;
    if (timer_ != 0) {
        killTimer(timer_);
        timer_ = startTimer(delay_);
    }
}

void QProgressIndicator::timerEvent(QTimerEvent*)
{
    // The spinner moves one spoke per tick; at the default 40 ms, a full turn takes 12 × 40 = 480
    // ms.
    angle_ = (angle_ + 30) % 360;
    update();
}

void QProgressIndicator::paintEvent(QPaintEvent*)
{
    if (!isAnimated()) return;  // a stopped spinner shows nothing
    const int side = qMin(width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal outer = side * 0.5;
    // For a 20-pixel widget, the spokes run from radius 3.8 to 10 and are 2.4 wide.
    const qreal inner = outer * 0.38;
    const qreal capsuleWidth = outer * 0.24;
    const qreal capsuleHeight = outer - inner;
    QColor colour = palette().color(QPalette::WindowText);
    painter.translate(rect().center());
    for (int spoke = 0; spoke < 12; ++spoke) {
        colour.setAlphaF(1.0 - spoke / 12.0);
        painter.save();
        painter.rotate(angle_ - spoke * 30.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(-capsuleWidth / 2, -(inner + capsuleHeight), capsuleWidth, capsuleHeight),
                                capsuleWidth / 2, capsuleWidth / 2);
        painter.restore();
    }
}
