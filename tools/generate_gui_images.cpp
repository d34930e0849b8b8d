// Draws every image of the self-drawn interface, for the light and the dark theme, at
// 1x ("name.png") and 2x ("name_2x.png"), with Qt's painter:
//   generate_gui_images OUTPUT_FOLDER   → OUTPUT_FOLDER/{light,dark}/<Folder>/<name>.png
//
// One look throughout: 1.5-pixel strokes, a 6-pixel corner radius for panels (5 for
// buttons), one accent colour per theme, icons drawn on a 24-unit grid.
#include <QColor>
#include <QConicalGradient>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// One theme's colours plus the name of the subfolder its images go to; drawing code reads them
// through Canvas::t, so one Draw renders both themes.
struct Theme {
    const char* folder;
    QColor panel, border, icon, muted, accent, accentSoft, hover, pressed, selected, track, field, fieldBorder,
        divider, onAccent;
};

// Values fill Theme's fields in declaration order, folder first; every field is a QColor, so a
// colour put out of order still compiles and lands in the wrong role.
const Theme LIGHT_THEME{"light",
                   QColor(0xF7, 0xF7, 0xF9), QColor(0xD4, 0xD6, 0xDB), QColor(0x46, 0x4A, 0x52),
                   QColor(0x8C, 0x91, 0x9A), QColor(0x2F, 0x7C, 0xF6), QColor(0xD9, 0xE6, 0xFD),
                   QColor(0xE8, 0xEA, 0xEE), QColor(0xDA, 0xDD, 0xE3), QColor(0xDC, 0xE8, 0xFD),
                   QColor(0xD9, 0xDC, 0xE1), QColor(0xFF, 0xFF, 0xFF), QColor(0xC8, 0xCB, 0xD1),
                   QColor(0xE1, 0xE3, 0xE7), QColor(0xFF, 0xFF, 0xFF)};
const Theme DARK_THEME{"dark",
                  QColor(0x2B, 0x2D, 0x31), QColor(0x40, 0x43, 0x49), QColor(0xDA, 0xDC, 0xE1),
                  QColor(0x8F, 0x94, 0x9C), QColor(0x5B, 0x9B, 0xFF), QColor(0x2E, 0x40, 0x5E),
                  QColor(0x39, 0x3C, 0x42), QColor(0x45, 0x48, 0x4F), QColor(0x2F, 0x41, 0x60),
                  QColor(0x47, 0x4A, 0x51), QColor(0x1F, 0x21, 0x24), QColor(0x4C, 0x4F, 0x56),
                  QColor(0x3B, 0x3E, 0x44), QColor(0xFF, 0xFF, 0xFF)};

constexpr double STROKE = 1.5;     // logical pixels, every icon and outline
// The panel radius applies to the 13 × 13 nine-slice source; panelPiece subtracts half a pixel
// because its outline is inset by 0.5.
constexpr double PANEL_RADIUS = 6;
constexpr double BUTTON_RADIUS = 5;

// Drawing context of one image: the painter works in logical units.
struct Canvas {
    // w and h are the job's logical size; render has already scaled the painter, so the same
    // numbers hold at 1x and 2x.
    QPainter& p;
    const Theme& t;
    double w;
    double h;
};
using Draw = std::function<void(Canvas&)>;

// Each job is rendered four times, once per theme and scale; name starts with a slash and is
// appended to OUTPUT_FOLDER/<theme>.
struct Job {
    std::string name;  // "/Folder/file.png"
    int width;
    int height;
    Draw draw;
};

// Round caps and joins keep stroke ends and corners soft at every scale.
QPen strokePen(const QColor& colour, double width = STROKE)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// ---- icons on a 24-unit grid, fitted into a box ------------------------------------------

using Icon = std::function<void(QPainter&, const QColor&)>;

// Draws `icon` in a square box of `side` logical pixels centred in the image.
Draw iconIn(double side, Icon icon, bool accent = false)
{
    // Everything is captured by value, since the returned Draw outlives iconIn's arguments.
    return [side, icon, accent](Canvas& c) {
        c.p.save();
        // Centres the box: a 20-pixel glyph in a 36 × 30 button is moved by (8, 5) and scaled by
        // 20 / 24 ≈ 0.833.
        c.p.translate((c.w - side) / 2, (c.h - side) / 2);
        c.p.scale(side / 24.0, side / 24.0);
        // The stroke stays 1.5 logical pixels whatever the box.
        QColor colour = accent ? c.t.accent : c.t.icon;
        // The pen is widened in grid units to undo the scale: for a 20-pixel box it is 1.5 × 24 /
        // 20 = 1.8 units, which the 0.833 scale brings back to 1.5 logical pixels.
        c.p.setPen(strokePen(colour, STROKE * 24.0 / side));
        c.p.setBrush(Qt::NoBrush);
        // The icon gets the colour so its fills can match its stroke.
        icon(c.p, colour);
        // Restoring undoes the box transform and pen, so a Draw that goes on after the icon starts
        // from the canvas's own state.
        c.p.restore();
    };
}

// Two strokes back from tip, each 0.6 radians off the reverse direction; angles are in screen
// coordinates, so 0 points right and 90 down. Tip (20.5, 12), angle 0 and size 3.5 give ends near
// (17.6, 14.0) and (17.6, 10.0).
void arrowHead(QPainter& p, QPointF tip, double angleDegrees, double size = 4)
{
    const double a = angleDegrees * M_PI / 180.0;
    const QPointF back(std::cos(a + M_PI), std::sin(a + M_PI));
    const QPointF left = tip + QPointF(std::cos(a + M_PI - 0.6), std::sin(a + M_PI - 0.6)) * size;
    const QPointF right = tip + QPointF(std::cos(a + M_PI + 0.6), std::sin(a + M_PI + 0.6)) * size;
    (void)back;
    p.drawLine(tip, left);
    p.drawLine(tip, right);
}

void iconZoom(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
    p.drawLine(QPointF(15.5, 15.5), QPointF(20.5, 20.5));
}
void iconPan(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(12, 3.5), QPointF(12, 20.5));
    p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
    // Angles follow arrowHead's convention: −90 for the top end, 90 for the bottom, 180 for the
    // left.
    arrowHead(p, {12, 3.5}, -90, 3.5);
    arrowHead(p, {12, 20.5}, 90, 3.5);
    arrowHead(p, {3.5, 12}, 180, 3.5);
    arrowHead(p, {20.5, 12}, 0, 3.5);
}
void iconRotate(QPainter& p, const QColor&)
{
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock: this
    // starts at 60° and sweeps 290°.
    p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
    // The arc ends at 350°: an arrow along the circle there.
    arrowHead(p, QPointF(12 + 7.5 * std::cos(-60 * M_PI / 180), 12 + 7.5 * std::sin(-60 * M_PI / 180)), -150, 3.5);
}
void iconBrush(QPainter& p, const QColor&)
{
    QPainterPath body;
    body.moveTo(4.5, 19.5);
    body.lineTo(5.5, 15);
    body.lineTo(15.5, 5);
    body.lineTo(19, 8.5);
    body.lineTo(9, 18.5);
    body.closeSubpath();
    p.drawPath(body);
    p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
}
void iconEraser(QPainter& p, const QColor&)
{
    QPainterPath body;
    body.moveTo(8, 19);
    body.lineTo(3.5, 14.5);
    body.lineTo(13.5, 4.5);
    body.lineTo(19.5, 10.5);
    body.lineTo(11, 19);
    body.closeSubpath();
    p.drawPath(body);
    p.drawLine(QPointF(8.5, 9.5), QPointF(14.5, 15.5));
    // A base line runs from the eraser's lower corner out to the right.
    p.drawLine(QPointF(11, 19), QPointF(20, 19));
}
void iconPicker(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(4.5, 19.5), QPointF(6, 15.5));
    p.drawLine(QPointF(6, 15.5), QPointF(13.5, 8));
    p.drawLine(QPointF(8.5, 18), QPointF(16, 10.5));
    p.drawLine(QPointF(4.5, 19.5), QPointF(8.5, 18));
    p.drawLine(QPointF(12, 6.5), QPointF(17.5, 12));
    p.drawEllipse(QPointF(17, 7), 3.2, 3.2);
}
void iconShape(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(4, 4, 10, 10), 1.5, 1.5);
    p.drawEllipse(QPointF(15, 15), 5.5, 5.5);
}
void iconSelection(QPainter& p, const QColor& colour)
{
    QPen pen = p.pen();
    // Dash lengths are in units of the pen width, and flat caps keep the gaps from closing up; the
    // last line sets a solid round pen of the same width again.
    pen.setDashPattern({2.0, 1.6});
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawRect(QRectF(4.5, 5.5, 15, 13));
    p.setPen(strokePen(colour, pen.widthF()));
}
void iconOpacity(QPainter& p, const QColor& colour)
{
    p.drawEllipse(QPointF(12, 12), 7.5, 7.5);
    QPainterPath half;
    half.moveTo(12, 4.5);
    // From the top point the arc sweeps 180° counter-clockwise through the left side, so the
    // filled half is the left one.
    half.arcTo(QRectF(4.5, 4.5, 15, 15), 90, 180);
    half.closeSubpath();
    // The half is filled in the stroke colour, then the brush is cleared for whatever is drawn
    // next.
    p.setBrush(colour);
    p.drawPath(half);
    p.setBrush(Qt::NoBrush);
}
void iconUndo(QPainter& p, const QColor&)
{
    QPainterPath path;
    path.moveTo(5, 9.5);
    path.lineTo(14.5, 9.5);
    path.cubicTo(18, 9.5, 20, 12, 20, 14.5);
    path.cubicTo(20, 17, 18, 19, 14.5, 19);
    path.lineTo(10, 19);
    p.drawPath(path);
    arrowHead(p, {5, 9.5}, 180, 4);
}
void iconRedo(QPainter& p, const QColor& c)
{
    p.save();
    // Mirrors the undo glyph across the grid's centre, x → 24 − x: its arrow at x = 5 ends up at x
    // = 19.
    p.translate(24, 0);
    p.scale(-1, 1);
    iconUndo(p, c);
    p.restore();
}
void iconLine(QPainter& p, const QColor& colour)
{
    p.drawLine(QPointF(5.5, 18.5), QPointF(18.5, 5.5));
    p.setBrush(colour);
    // Filled dots mark both ends, then the brush is cleared again.
    p.drawEllipse(QPointF(5.5, 18.5), 1.2, 1.2);
    p.drawEllipse(QPointF(18.5, 5.5), 1.2, 1.2);
    p.setBrush(Qt::NoBrush);
}
void iconMultiLine(QPainter& p, const QColor&)
{
    QPolygonF line;
    line << QPointF(4, 18) << QPointF(9, 8) << QPointF(14.5, 15.5) << QPointF(20, 5.5);
    p.drawPolyline(line);
}
void iconPolygon(QPainter& p, const QColor&)
{
    QPolygonF shape;
    for (int i = 0; i < 5; ++i) {
        const double a = (-90 + i * 72) * M_PI / 180;
        // Five vertices 72° apart starting at the top; the centre is 12.8, not 12, because the
        // vertices then span y 4.8 to about 19.3, whose middle is about 12.
        shape << QPointF(12 + 8 * std::cos(a), 12.8 + 8 * std::sin(a));
    }
    p.drawPolygon(shape);
}
void iconSquare(QPainter& p, const QColor&) { p.drawRoundedRect(QRectF(5, 5, 14, 14), 1.5, 1.5); }
void iconCircle(QPainter& p, const QColor&) { p.drawEllipse(QPointF(12, 12), 7.5, 7.5); }
void iconLayers(QPainter& p, const QColor&)
{
    QPolygonF top;
    top << QPointF(12, 4) << QPointF(20, 8.5) << QPointF(12, 13) << QPointF(4, 8.5);
    p.drawPolygon(top);
    QPolygonF middle;
    middle << QPointF(4, 12.5) << QPointF(12, 17) << QPointF(20, 12.5);
    p.drawPolyline(middle);
    QPolygonF bottom;
    bottom << QPointF(4, 16.5) << QPointF(12, 21) << QPointF(20, 16.5);
    p.drawPolyline(bottom);
}
void iconPin(QPainter& p, const QColor&)
{
    QPainterPath pin;
    pin.moveTo(12, 21);
    pin.cubicTo(12, 21, 5.5, 14.5, 5.5, 10);
    // A teardrop: a curve from the tip at (12, 21) up the left side, over the top of the circle
    // clockwise from 180° to 0°, and back down to the tip.
    pin.arcTo(QRectF(5.5, 3.5, 13, 13), 180, -180);
    pin.cubicTo(18.5, 14.5, 12, 21, 12, 21);
    p.drawPath(pin);
    p.drawEllipse(QPointF(12, 10), 2.3, 2.3);
}
void iconPlus(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(12, 5.5), QPointF(12, 18.5));
    p.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
}
void iconBin(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(4.5, 7), QPointF(19.5, 7));
    p.drawLine(QPointF(9.5, 7), QPointF(10, 4.5));
    p.drawLine(QPointF(10, 4.5), QPointF(14, 4.5));
    p.drawLine(QPointF(14, 4.5), QPointF(14.5, 7));
    QPainterPath can;
    can.moveTo(6.5, 7);
    can.lineTo(7.5, 19.5);
    can.lineTo(16.5, 19.5);
    can.lineTo(17.5, 7);
    p.drawPath(can);
    p.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 16));
    p.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 16));
}
void iconScale(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(4.5, 10.5, 9, 9), 1.2, 1.2);
    p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
    p.drawLine(QPointF(19.5, 4.5), QPointF(14.5, 4.5));
    p.drawLine(QPointF(19.5, 4.5), QPointF(19.5, 9.5));
}
void iconMerge(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(7, 4.5), QPointF(7, 8));
    p.drawLine(QPointF(17, 4.5), QPointF(17, 8));
    QPainterPath join;
    join.moveTo(7, 8);
    join.cubicTo(7, 12, 12, 11, 12, 15);
    join.moveTo(17, 8);
    join.cubicTo(17, 12, 12, 11, 12, 15);
    p.drawPath(join);
    p.drawLine(QPointF(12, 15), QPointF(12, 19.5));
    arrowHead(p, {12, 19.5}, 90, 3.5);
}
void iconClear(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(4.5, 4.5, 15, 15), 2, 2);
    p.drawLine(QPointF(9, 9), QPointF(15, 15));
    p.drawLine(QPointF(15, 9), QPointF(9, 15));
}
void iconShowPins(QPainter& p, const QColor& c)
{
    p.save();
    // Translate then scale maps x to 0.8 x − 2.5 and y to 0.8 y − 1, so the pin's tip (12, 21)
    // lands at (7.1, 15.8), leaving the lower right for the small circle and its base line.
    p.translate(-2.5, -1);
    p.scale(0.8, 0.8);
    iconPin(p, c);
    p.restore();
    p.drawEllipse(QPointF(17, 16.5), 3.5, 3.5);
    p.drawLine(QPointF(14.5, 20.5), QPointF(20.5, 20.5));
}
// An open eye (a layer shown) and the same eye struck through (hidden).
void iconEye(QPainter& p, const QColor&)
{
    QPainterPath lids;
    lids.moveTo(3, 12);
    // Two quadratic curves through the grid's side points form the upper and lower lids.
    lids.quadTo(12, 3, 21, 12);
    lids.quadTo(12, 21, 3, 12);
    p.drawPath(lids);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}
void iconEyeClosed(QPainter& p, const QColor& c)
{
    iconEye(p, c);
    // The strike-through runs corner to corner over the open eye.
    p.drawLine(QPointF(5, 19), QPointF(19, 5));
}
void iconFirst(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(7, 6), QPointF(7, 18));
    QPolygonF t;
    t << QPointF(17, 6) << QPointF(10, 12) << QPointF(17, 18);
    p.drawPolyline(t);
}
void iconPrevious(QPainter& p, const QColor&)
{
    QPolygonF t;
    t << QPointF(15, 6) << QPointF(9, 12) << QPointF(15, 18);
    p.drawPolyline(t);
}
void iconNext(QPainter& p, const QColor&)
{
    QPolygonF t;
    t << QPointF(9, 6) << QPointF(15, 12) << QPointF(9, 18);
    p.drawPolyline(t);
}
void iconLast(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(17, 6), QPointF(17, 18));
    QPolygonF t;
    t << QPointF(7, 6) << QPointF(14, 12) << QPointF(7, 18);
    p.drawPolyline(t);
}
void iconClose(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(7.5, 7.5), QPointF(16.5, 16.5));
    p.drawLine(QPointF(16.5, 7.5), QPointF(7.5, 16.5));
}
// dir flips the shape for left, and twice draws two chevrons 2.5 units either side of the centre.
// For right and twice the first has points (7, 7), (12, 12), (7, 17) and the second (12, 7), (17,
// 12), (12, 17).
void iconChevron(QPainter& p, bool right, bool twice)
{
    const double dir = right ? 1 : -1;
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        const double x = 12 + dir * (twice ? (i == 0 ? -2.5 : 2.5) : 0);
        QPolygonF t;
        t << QPointF(x - dir * 2.5, 7) << QPointF(x + dir * 2.5, 12) << QPointF(x - dir * 2.5, 17);
        p.drawPolyline(t);
    }
}

// ---- shapes ----------------------------------------------------------------------------

Draw fillRounded(QColor fill, double radius, double inset = 0, QColor border = QColor())
{
    return [=](Canvas& c) {
        c.p.setPen(border.isValid() ? QPen(border, 1.0) : QPen(Qt::NoPen));
        c.p.setBrush(fill);
        const double half = border.isValid() ? 0.5 : 0.0;
        c.p.drawRoundedRect(QRectF(inset + half, inset + half, c.w - 2 * inset - 2 * half, c.h - 2 * inset - 2 * half),
                            radius, radius);
    };
}
// The same, with its colours from the theme when drawn.
Draw themed(std::function<Draw(const Theme&)> make)
{
    // make runs on every draw, so each theme gets a Draw built with its own colours.
    return [make](Canvas& c) { make(c.t)(c); };
}
Draw solid(std::function<QColor(const Theme&)> colour)
{
    // Covers the whole canvas with one theme colour.
    return [colour](Canvas& c) { c.p.fillRect(QRectF(0, 0, c.w, c.h), colour(c.t)); };
}

// One piece of the panel's nine-slice: a 13 × 13 rounded panel cut at (sx, sy, sw, sh).
Draw panelPiece(double sx, double sy)
{
    return [sx, sy](Canvas& c) {
        c.p.translate(-sx, -sy);
        c.p.setPen(QPen(c.t.border, 1.0));
        c.p.setBrush(c.t.panel);
        // The outline is inset by half a pixel, so the radius shrinks by the same half pixel.
        c.p.drawRoundedRect(QRectF(0.5, 0.5, 12, 12), PANEL_RADIUS - 0.5, PANEL_RADIUS - 0.5);
    };
}

// A segmented control of two halves, the `active` half lit.
Draw segmented(int active)
{
    return [active](Canvas& c) {
        const QRectF whole(0.5, 0.5, c.w - 1, c.h - 1);
        c.p.setPen(QPen(c.t.fieldBorder, 1.0));
        c.p.setBrush(c.t.field);
        c.p.drawRoundedRect(whole, BUTTON_RADIUS, BUTTON_RADIUS);
        // The lit half sits 2 pixels inside the frame: for 70 × 35, half 0 is (2.5, 2.5, 32, 30)
        // and half 1 starts at x = 35.5.
        const QRectF half(active == 0 ? 2.5 : c.w / 2 + 0.5, 2.5, c.w / 2 - 3, c.h - 5);
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(c.t.accentSoft);
        c.p.drawRoundedRect(half, BUTTON_RADIUS - 1.5, BUTTON_RADIUS - 1.5);
        c.p.setPen(QPen(c.t.accent, STROKE));
        // An accent underline 6 pixels in from each end of the lit half and half a pixel above its
        // bottom: y = 32 for a 35-pixel control.
        c.p.drawLine(QPointF(half.left() + 6, half.bottom() - 0.5), QPointF(half.right() - 6, half.bottom() - 0.5));
    };
}

// The pin marker on the canvas: a filled pin, tip at the bottom centre.
Draw pinMarker(bool highlighted)
{
    return [highlighted](Canvas& c) {
        // A 24-unit pin scaled by 1.3 with its tip near the bottom centre: in 44 × 44 the offset
        // is (6.4, 11.8) and the tip (12, 23.5) lands at (22, 42.35).
        c.p.translate(c.w / 2 - 12 * 1.3, c.h - 24 * 1.3 - 1);
        c.p.scale(1.3, 1.3);
        QPainterPath pin;
        pin.moveTo(12, 23.5);
        pin.cubicTo(12, 23.5, 4, 15.5, 4, 10);
        pin.arcTo(QRectF(4, 2, 16, 16), 180, -180);
        pin.cubicTo(20, 15.5, 12, 23.5, 12, 23.5);
        QColor fill = c.t.accent;
        // The highlighted pin is lighter with a 1.6-pixel white outline; the normal one has a
        // 1-pixel outline darker than its fill.
        if (highlighted) fill = fill.lighter(120);
        c.p.setPen(QPen(highlighted ? QColor(255, 255, 255) : fill.darker(125), highlighted ? 1.6 : 1.0));
        c.p.setBrush(fill);
        c.p.drawPath(pin);
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(QColor(255, 255, 255));
        c.p.drawEllipse(QPointF(12, 10), 3, 3);
    };
}

Draw hueBar()
{
    return [](Canvas& c) {
        QLinearGradient g(0, 0, c.w, 0);
        // Seven stops over six hues; the last stop's hue wraps to 0, so the bar ends on the hue it
        // starts with.
        for (int i = 0; i <= 6; ++i) g.setColorAt(i / 6.0, QColor::fromHsvF(i % 6 / 6.0, 1, 1));
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(g);
        // A radius of half the height gives round ends.
        c.p.drawRoundedRect(QRectF(0, 0, c.w, c.h), c.h / 2, c.h / 2);
    };
}

Draw hueRing(double inner, double outer)
{
    return [inner, outer](Canvas& c) {
        const QPointF centre(c.w / 2, c.h / 2);
        // The conical gradient's stops every 30°, the thirteenth wrapping to hue 0, close the ring
        // without a seam at angle 0.
        QConicalGradient g(centre, 0);
        // Qt's angles run counter-clockwise on screen; the image is stored as drawn.
        for (int i = 0; i <= 12; ++i) g.setColorAt(i / 12.0, QColor::fromHsvF((i % 12) / 12.0, 1, 1));
        // Two circles in one path; QPainterPath's default odd-even fill leaves the inner disc
        // empty, giving a ring 9 pixels wide for hueRing(45, 54).
        QPainterPath ring;
        ring.addEllipse(centre, outer, outer);
        ring.addEllipse(centre, inner, inner);
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(g);
        c.p.drawPath(ring);
    };
}

Draw thumbCircle(bool lower)
{
    return [lower](Canvas& c) {
        const QPointF centre(c.w / 2, c.h / 2);
        // The radius is one pixel inside half the width, 6 for a 14-pixel thumb, with a centre dot
        // 0.42 of that, about 2.5.
        const double r = c.w / 2 - 1;
        c.p.setPen(QPen(lower ? c.t.accent : c.t.border, 1.0));
        // lower gives an accent edge on the field colour; otherwise a border-coloured edge on
        // white.
        c.p.setBrush(lower ? c.t.field : QColor(255, 255, 255));
        c.p.drawEllipse(centre, r, r);
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(c.t.accent);
        c.p.drawEllipse(centre, r * 0.42, r * 0.42);
    };
}

// ---- the list of every image ------------------------------------------------------------

std::vector<Job> allJobs()
{
    // Every entry is rendered for both themes at both scales, four files each.
    std::vector<Job> jobs;
    auto add = [&](std::string name, int w, int h, Draw d) { jobs.push_back({std::move(name), w, h, std::move(d)}); };

    // Panel frame: 6-pixel corners and edges of a 13 × 13 rounded panel, the middle a point.
    add("/Panel/panel_top_left_corner.png", 6, 6, panelPiece(0, 0));
    // Corners at offsets 0 and 7 and edges at 6 cover 6 + 1 + 6 = 13, the whole source panel.
    add("/Panel/panel_bottom_left_corner.png", 6, 6, panelPiece(0, 7));
    add("/Panel/panel_top_right_corner.png", 6, 6, panelPiece(7, 0));
    add("/Panel/panel_bottom_right_corner.png", 6, 6, panelPiece(7, 7));
    add("/Panel/panel_left_mid.png", 6, 1, panelPiece(0, 6));
    add("/Panel/panel_right_mid.png", 6, 1, panelPiece(7, 6));
    add("/Panel/panel_top_mid.png", 1, 6, panelPiece(6, 0));
    add("/Panel/panel_bottom_mid.png", 1, 6, panelPiece(6, 7));
    add("/Panel/panel_mid_point.png", 1, 1, panelPiece(6, 6));
    add("/Panel/panel_drag_handle.png", 10, 4, [](Canvas& c) {
        c.p.setPen(strokePen(c.t.muted, 1.0));
        c.p.drawLine(QPointF(1, 0.5), QPointF(9, 0.5));
        c.p.drawLine(QPointF(1, 3.5), QPointF(9, 3.5));
    });
    // A 13-pixel chevron box in 15 × 14 is offset by 1 and 0.5.
    const double chevron = 13;
    add("/Panel/panel_expand_left.png", 15, 14, iconIn(chevron, [](QPainter& p, const QColor&) { iconChevron(p, false, true); }));
    add("/Panel/panel_expand_right.png", 15, 14, iconIn(chevron, [](QPainter& p, const QColor&) { iconChevron(p, true, true); }));
    add("/Panel/panel_shrink_left.png", 15, 14, iconIn(chevron, [](QPainter& p, const QColor&) { iconChevron(p, false, false); }));
    add("/Panel/panel_shrink_right.png", 15, 14, iconIn(chevron, [](QPainter& p, const QColor&) { iconChevron(p, true, false); }));
    add("/Panel/panel_button_hover.png", 15, 14, themed([](const Theme& t) { return fillRounded(t.hover, 3, 0.5); }));
    add("/Panel/panel_button_pressed.png", 15, 14, themed([](const Theme& t) { return fillRounded(t.pressed, 3, 0.5); }));

    // Tool buttons (navigation, shape, mini strips): 36 × 30 with a 20-pixel glyph.
    add("/Widget/tool_button_hover.png", 36, 30, themed([](const Theme& t) { return fillRounded(t.hover, BUTTON_RADIUS, 3); }));
    // Inset 3 leaves a 30 × 24 plate in the 36 × 30 button.
    add("/Widget/tool_button_pressed.png", 36, 30, themed([](const Theme& t) { return fillRounded(t.pressed, BUTTON_RADIUS, 3); }));
    add("/Widget/tool_button_selected.png", 36, 30, themed([](const Theme& t) { return fillRounded(t.selected, BUTTON_RADIUS, 3); }));
    const double glyph = 20;
    const std::pair<const char*, Icon> navigation[] = {
        {"button_zoom", iconZoom},         {"button_pan", iconPan},       {"button_rotate", iconRotate},
        {"button_brush", iconBrush},       {"button_eraser", iconEraser}, {"button_color_picker", iconPicker},
        {"button_shape", iconShape},       {"button_selection", iconSelection},
        {"button_window_opacity", iconOpacity}, {"button_undo", iconUndo}, {"button_redo", iconRedo},
    };
    // Each glyph goes in its own file under /NavigationPanel, 36 × 30 with a 20-pixel box.
    for (const auto& [name, icon] : navigation) add(std::string("/NavigationPanel/") + name + ".png", 36, 30, iconIn(glyph, icon));
    const std::pair<const char*, Icon> shapes[] = {{"shape_line", iconLine},       {"shape_multi_line", iconMultiLine},
                                                   {"shape_polygon", iconPolygon}, {"shape_square", iconSquare},
                                                   {"shape_circle", iconCircle}};
    for (const auto& [name, icon] : shapes) add(std::string("/ShapePanel/") + name + ".png", 36, 30, iconIn(glyph, icon));

    // Brush panel.
    add("/BrushPanel/brush.png", 22, 22, iconIn(18, iconBrush));
    add("/BrushPanel/eraser.png", 22, 22, iconIn(18, iconEraser));
    // The paired segmented images differ only in which half is lit.
    add("/BrushPanel/tab_brush_on.png", 70, 35, segmented(0));
    add("/BrushPanel/tab_eraser_on.png", 70, 35, segmented(1));
    add("/BrushPanel/rich_brushes_tab_on.png", 188, 30, segmented(0));
    add("/BrushPanel/rich_erasers_tab_on.png", 188, 30, segmented(1));
    add("/BrushPanel/button_attr_brush_bg.png", 54, 20, themed([](const Theme& t) { return fillRounded(t.field, 4, 0, t.fieldBorder); }));
    add("/BrushPanel/button_attr_brush_hover.png", 54, 20, themed([](const Theme& t) { return fillRounded(t.hover, 4, 0, t.fieldBorder); }));
    // The selected state swaps the field border for the accent.
    add("/BrushPanel/button_attr_brush_selected.png", 54, 20, themed([](const Theme& t) { return fillRounded(t.selected, 4, 0, t.accent); }));

    // Colour panel.
    add("/ColorPanel/bin_small.png", 14, 14, iconIn(14, iconBin));
    // The circle and plus are drawn in the accent; with a 16-pixel box the pen is 1.5 × 24 / 16 =
    // 2.25 grid units.
    add("/ColorPanel/button_add_color_palette.png", 16, 16, iconIn(16, [](QPainter& p, const QColor& c) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        iconPlus(p, c);
    }, true));
    add("/ColorPanel/color_presets_swatch.png", 18, 18, [](Canvas& c) {
        c.p.setPen(QPen(c.t.fieldBorder, 1.0));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawRoundedRect(QRectF(1.5, 1.5, 15, 15), 3, 3);
    });
    add("/ColorPanel/item_color_indicator.png", 18, 18, [](Canvas& c) {
        c.p.setPen(QPen(c.t.accent, STROKE));
        c.p.setBrush(Qt::NoBrush);
        // A 1.5-pixel ring at 0.75 inset keeps the whole stroke inside the 18 × 18 image.
        c.p.drawRoundedRect(QRectF(0.75, 0.75, 16.5, 16.5), 3.5, 3.5);
    });
    add("/ColorPanel/color_preview_current.png", 40, 24, [](Canvas& c) {
        c.p.setPen(QPen(c.t.border, 1.0));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawRoundedRect(QRectF(0.5, 0.5, 39, 23), 4, 4);
    });
    // The outer radius 54 is half of 108, so the ring touches the image edge.
    add("/ColorPanel/colour_wheel_spectrum.png", 108, 108, hueRing(45, 54));
    add("/ColorPanel/slider_color_hue.png", 160, 8, hueBar());
    add("/ColorPanel/slider_color_thumb.png", 12, 12, [](Canvas& c) {
        // A white ring with a translucent dark ring just outside it; these colours are fixed, not
        // themed.
        c.p.setPen(QPen(QColor(255, 255, 255), 2.0));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawEllipse(QPointF(6, 6), 4.5, 4.5);
        c.p.setPen(QPen(QColor(0, 0, 0, 110), 1.0));
        c.p.drawEllipse(QPointF(6, 6), 5.5, 5.5);
    });
    add("/ColorPanel/rich_color_swatches.png", 200, 20, themed([](const Theme& t) { return fillRounded(t.hover, 4); }));
    add("/ColorPanel/palette_header_selected_bg.png", 200, 20, themed([](const Theme& t) { return fillRounded(t.selected, 4); }));

    // Layers and pins panel.
    add("/LayersPanel/LayersTab_open.png", 208, 28, segmented(0));
    add("/LayersPanel/PinsTab_open.png", 208, 28, segmented(1));
    add("/LayersPanel/Layers_icon.png", 22, 22, iconIn(18, iconLayers));
    add("/LayersPanel/Pin_icon.png", 22, 22, iconIn(18, iconPin));
    add("/LayersPanel/Pin_icon_highlighted.png", 22, 22, iconIn(18, iconPin, true));
    add("/LayersPanel/Layers_miniicon.png", 36, 30, iconIn(glyph, iconLayers));
    add("/LayersPanel/Pins_miniicon.png", 36, 30, iconIn(glyph, iconPin));
    const std::pair<const char*, Icon> layerTools[] = {
        {"pin_add_icon", iconPlus},         {"button_scale_layer", iconScale}, {"button_pan_layer", iconPan},
        {"button_rotate_layer", iconRotate}, {"button_merge_layer", iconMerge}, {"button_clear_layer", iconClear},
        {"button_delete_layer", iconBin},    {"button_show_pins", iconShowPins}, {"last_icon", iconFirst},
        {"previous_icon", iconPrevious},     {"next_icon", iconNext},          {"latest_icon", iconLast},
    };
    // Each is 24 × 24 with an 18-pixel box, so the pen is 2 grid units.
    for (const auto& [name, icon] : layerTools) add(std::string("/LayersPanel/") + name + ".png", 24, 24, iconIn(18, icon));
    add("/LayersPanel/layer_visible.png", 22, 22, iconIn(18, iconEye));
    add("/LayersPanel/layer_hidden.png", 22, 22, [](Canvas& c) {
        // Muted: the layer is out of the picture.
        Canvas muted{c.p, c.t, c.w, c.h};
        c.p.save();
        // The opacity applies to everything drawn until the restore.
        c.p.setOpacity(0.55);
        iconIn(18, iconEyeClosed)(muted);
        c.p.restore();
    });
    add("/LayersPanel/layer_bg_normal.png", 202, 36, themed([](const Theme& t) { return fillRounded(t.field, 4, 0.5, t.divider); }));
    add("/LayersPanel/rich_layer_bg_normal.png", 202, 44, themed([](const Theme& t) { return fillRounded(t.field, 4, 0.5, t.divider); }));
    add("/LayersPanel/highlight_list_hoverstate.png", 202, 28, themed([](const Theme& t) { return fillRounded(t.hover, 4); }));
    add("/LayersPanel/layer_preview_box.png", 40, 30, [](Canvas& c) {
        // A checkerboard behind the preview shows transparency.
        for (int y = 0; y < 30; y += 5)
            for (int x = 0; x < 40; x += 5)
                c.p.fillRect(QRectF(x, y, 5, 5), ((x + y) / 5) % 2 ? QColor(0xE4, 0xE5, 0xE8) : QColor(0xFF, 0xFF, 0xFF));
        // The checkerboard above alternates its 5-pixel squares by ((x + y) / 5) % 2, row plus
        // column, 8 across and 6 down in fixed colours; the border goes over it.
        c.p.setPen(QPen(c.t.fieldBorder, 1.0));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawRect(QRectF(0.5, 0.5, 39, 29));
    });
    add("/LayersPanel/layer_drag_handle.png", 10, 14, [](Canvas& c) {
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(c.t.muted);
        // Two columns by three rows of dots, centred at x 3 and 7, y 3, 7 and 11.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column) c.p.drawEllipse(QPointF(3 + column * 4, 3 + row * 4), 1.1, 1.1);
    });
    add("/LayersPanel/pin_separator.png", 202, 1, solid([](const Theme& t) { return t.divider; }));
    add("/LayersPanel/pin_hud.png", 44, 44, pinMarker(false));
    add("/LayersPanel/pin_hud_highlighted.png", 44, 44, pinMarker(true));

    // Paper panel.
    add("/PaperPanel/button_close.png", 20, 14, iconIn(12, iconClose));
    add("/PaperPanel/paper_hover.png", 44, 44, [](Canvas& c) {
        c.p.setPen(QPen(c.t.muted, 1.0));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawRoundedRect(QRectF(0.5, 0.5, 43, 43), 4, 4);
    });
    add("/PaperPanel/paper_selected.png", 44, 44, [](Canvas& c) {
        c.p.setPen(QPen(c.t.accent, 2.0));
        c.p.setBrush(Qt::NoBrush);
        // A 2-pixel pen on a rectangle inset by 1 keeps the stroke within the image.
        c.p.drawRoundedRect(QRectF(1, 1, 42, 42), 4, 4);
    });
    add("/PaperPanel/papers_bg.png", 198, 140, themed([](const Theme& t) { return fillRounded(t.field, 4, 0.5, t.divider); }));

    // Sliders.
    add("/SliderPanel/sliderbar_bg.png", 120, 4, themed([](const Theme& t) { return fillRounded(t.track, 2); }));
    add("/SliderPanel/slider_tracker_fill.png", 120, 4, themed([](const Theme& t) { return fillRounded(t.accent, 2); }));
    add("/SliderPanel/slider_thumb_right.png", 14, 14, thumbCircle(false));
    add("/SliderPanel/slider_thumb_left.png", 14, 14, thumbCircle(true));
    add("/SliderPanel/slider_thumb_shadow.png", 18, 18, [](Canvas& c) {
        // The shadow's centre sits half a pixel low; alpha 60 holds out to 0.6 of the radius, 5.4
        // pixels, then fades to 0 at 9.
        QRadialGradient g(QPointF(9, 9.5), 9);
        g.setColorAt(0.6, QColor(0, 0, 0, 60));
        g.setColorAt(1.0, QColor(0, 0, 0, 0));
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(g);
        c.p.drawEllipse(QPointF(9, 9.5), 9, 9);
    });
    add("/SliderPanel/slider_increment.png", 10, 10, [](Canvas& c) {
        c.p.setPen(strokePen(c.t.muted, 1.0));
        c.p.drawLine(QPointF(5, 1.5), QPointF(5, 8.5));
    });

    // Widgets: dividers, scroll bar, text field.
    auto dividerEnd = [](bool left, double thickness) {
        return [left, thickness](Canvas& c) {
            QLinearGradient g(0, 0, c.w, 0);
            QColor clear = c.t.divider;
            clear.setAlpha(0);
            g.setColorAt(left ? 0 : 1, clear);
            g.setColorAt(left ? 1 : 0, c.t.divider);
            c.p.fillRect(QRectF(0, (c.h - thickness) / 2, c.w, thickness), g);
        };
    };
    add("/Widget/divider_left_edge.png", 8, 2, dividerEnd(true, 2));
    add("/Widget/divider_centre.png", 1, 2, solid([](const Theme& t) { return t.divider; }));
    add("/Widget/divider_right_edge.png", 8, 2, dividerEnd(false, 2));
    add("/Widget/divider_left_edge_thin.png", 8, 1, dividerEnd(true, 1));
    add("/Widget/divider_centre_thin.png", 1, 1, solid([](const Theme& t) { return t.divider; }));
    add("/Widget/divider_right_edge_thin.png", 8, 1, dividerEnd(false, 1));
    add("/Widget/divider_solid.png", 1, 1, solid([](const Theme& t) { return t.divider; }));
    add("/Widget/scrollbar_bg_slice.png", 10, 1, [](Canvas& c) {
        QColor track = c.t.track;
        // Alpha 120 of 255 softens the track; the 3-pixel band sits near the middle of the
        // 10-pixel slice.
        track.setAlpha(120);
        c.p.fillRect(QRectF(3.5, 0, 3, 1), track);
    });
    auto thumbCap = [](bool top) {
        return [top](Canvas& c) {
            c.p.setPen(Qt::NoPen);
            c.p.setBrush(c.t.muted);
            // A 9.5-tall cap clipped to the 5-pixel image: the top piece keeps the rounded upper
            // end from y 0.5, the bottom piece is shifted up to keep the rounded lower end; both
            // are 6 wide from x = 2, like the mid slice.
            c.p.drawRoundedRect(QRectF(2, top ? 0.5 : -5, 6, 9.5), 3, 3);
        };
    };
    add("/Widget/scroll_thumb_top.png", 10, 5, thumbCap(true));
    add("/Widget/scroll_thumb_mid_slice.png", 10, 1, [](Canvas& c) { c.p.fillRect(QRectF(2, 0, 6, 1), c.t.muted); });
    add("/Widget/scroll_thumb_bottom.png", 10, 5, thumbCap(false));
    auto fieldPiece = [](double sx) {
        return [sx](Canvas& c) {
            c.p.translate(-sx, 0);
            c.p.setPen(QPen(c.t.fieldBorder, 1.0));
            c.p.setBrush(c.t.field);
            // A 9-pixel field: left 4, middle 1 at x = 4 and right 4 at x = 5 add up to 9.
            c.p.drawRoundedRect(QRectF(0.5, 0.5, 8, 17), 4, 4);
        };
    };
    add("/Widget/textbox_left_field.png", 4, 18, fieldPiece(0));
    add("/Widget/textbox_mid_field.png", 1, 18, fieldPiece(4));
    add("/Widget/textbox_right_field.png", 4, 18, fieldPiece(5));
    return jobs;
}

bool render(const Job& job, const Theme& theme, int scale, const QString& root)
{
    // Painted premultiplied, then converted to plain ARGB32 for the PNG.
    QImage image(job.width * scale, job.height * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in this block, so it has finished with the image before it is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(scale, scale);
        Canvas canvas{painter, theme, static_cast<double>(job.width), static_cast<double>(job.height)};
        job.draw(canvas);
    }
    QString name = QString::fromStdString(job.name);
    // /Panel/panel_mid_point.png becomes /Panel/panel_mid_point_2x.png.
    if (scale == 2) name.insert(name.lastIndexOf('.'), "_2x");
    const QString path = root + "/" + theme.folder + name;
    // Creates the theme and panel folders as needed, such as OUTPUT_FOLDER/dark/Panel.
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    // Returns the save result; render reports nothing itself.
    return image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv)
{
    // Usage errors exit with 2, a failed write with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate_gui_images OUTPUT_FOLDER\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    int written = 0;
    // Jobs are the outer loop; the first failed write stops the run, leaving the files written
    // before it.
    for (const Job& job : allJobs())
        for (const Theme* theme : {&LIGHT_THEME, &DARK_THEME})
            for (int scale : {1, 2}) {
                if (!render(job, *theme, scale, root)) {
                    std::fprintf(stderr, "could not write %s\n", job.name.c_str());
                    return 1;
                }
                ++written;
            }
    // When all succeed, written is four times the number of jobs.
    std::printf("%d interface images\n", written);
    return 0;
}
