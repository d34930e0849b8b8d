// Draws the pictures of the two image dialogs — the shortcut sheet and the about
// box — at normal and double size, and the export progress dialog's tick, and
// writes the resource list that puts them in the Qt resource bundle under the names
// the dialogs ask for:
//   :/img/hotkeys/win/free   :/img2x/hotkeys/win/free
//   :/img/about/free         :/img2x/about/free
//   :/img/tick               :/img2x/tick
// Run by the build: generate_dialog_pictures <qrc folder>. The shortcut sheet is
// drawn from the program's own default bindings; a bound command the sheet does not
// describe stops the build.
#include "Commands/KeyBindings.h"
#include "Commands/CommandRegistry.h"
#include "Commands/ShortcutSheet.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#ifndef VELLUMIN_VERSION
#define VELLUMIN_VERSION "2.1.0.0"
#endif

namespace {

// Both faces are looked up by file name in this folder; if neither registers, loadFonts falls back
// to the application's default family.
const char* const FONT_FOLDER = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/";

// Every picture drawn through drawPicture starts filled with PAPER; the inks colour the text,
// ACCENT the group titles, KEY_FACE and KEY_EDGE the key caps, and RULE the divider lines.
const QColor PAPER(0xFF, 0xFF, 0xFF);
const QColor INK(0x2B, 0x2B, 0x2B);
const QColor SOFT_INK(0x6B, 0x6B, 0x6B);
const QColor ACCENT(0x2D, 0x6C, 0xDF);
const QColor KEY_FACE(0xEE, 0xF0, 0xF3);
const QColor KEY_EDGE(0xC4, 0xC9, 0xD1);
const QColor RULE(0xE3, 0xE6, 0xEA);

// Overwritten by loadFonts and read by every font() call, so loadFonts must run before layOutSheet
// measures text for the measured and the drawn text to use the registered face.
QString family = QStringLiteral("Roboto");

// Roboto as the interface uses it; Qt's default face when the package is missing.
void loadFonts()
{
    bool any = false;
    for (const char* face : {"Roboto-Regular.ttf", "Roboto-Medium.ttf"}) {
        // addApplicationFont returns -1 when the file is missing or unreadable, which the id check
        // catches.
        const int id = QFontDatabase::addApplicationFont(QString(FONT_FOLDER) + face);
        if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty()) {
            // When both files load, the family reported by the later file is the one kept.
            family = QFontDatabase::applicationFontFamilies(id).front();
            any = true;
        }
    }
    if (!any) {
        std::fprintf(stderr, "generate_dialog_pictures: Roboto not found in %s; using the default face\n", FONT_FOLDER);
        // QGuiApplication::font() needs the application object, which main creates before calling
        // this.
        family = QGuiApplication::font().family();
    }
}

// Sizes are in pixels so text matches the layout constants in logical units; the painter's scale
// then doubles glyphs at 2x like everything else.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

// A picture drawn in logical units at `scale` device pixels per unit.
QImage drawPicture(int width, int height, int scale, const std::function<void(QPainter&)>& draw)
{
    // The pixel size is the logical size times scale: the 460 × 250 about box becomes 920 × 500 at
    // scale 2. Filling with PAPER makes the picture opaque.
    QImage image(width * scale, height * scale, QImage::Format_ARGB32);
    image.fill(PAPER);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // After this the draw callback works only in logical units, so one drawing routine serves both
    // sizes.
    painter.scale(scale, scale);
    draw(painter);
    painter.end();
    return image;
}

// ---- the shortcut sheet ----------------------------------------------------------

constexpr int SHEET_MARGIN = 28;
// The title band holds 30 pixels of title text, the rule at 40, and the rest is a gap before the
// first group.
constexpr int SHEET_TITLE_HEIGHT = 52;
constexpr int COLUMN_GAP = 28;
constexpr int GROUP_TITLE_HEIGHT = 26;
constexpr int GROUP_GAP = 14;
constexpr int ROW_HEIGHT = 24;
constexpr int KEY_PADDING = 6;
constexpr int KEY_TO_TEXT = 10;
// An upper limit: layOutSheet opens fewer columns when the groups fit in fewer.
constexpr int COLUMNS = 3;

// Computed once in logical units and shared by both scales. columns points into the
// ShortcutSheet's groups, so the sheet must outlive the layout, as it does in main.
struct SheetLayout {
    int keyWidth = 0;
    int columnWidth = 0;
    std::vector<std::vector<const ShortcutGroup*>> columns;
    int height = 0;
    int width = 0;
};

// The height a group takes in a column, its trailing gap included: a group of 5 rows needs 26 + 5
// × 24 + 14 = 160.
int groupHeight(const ShortcutGroup& group)
{
    return GROUP_TITLE_HEIGHT + static_cast<int>(group.rows.size()) * ROW_HEIGHT + GROUP_GAP;
}

// Every column gets the same width, from the widest key label and the widest description anywhere
// in the sheet, measured with the fonts drawSheet uses.
SheetLayout layOutSheet(const ShortcutSheet& sheet)
{
    SheetLayout layout;
    const QFontMetrics keyMetrics(font(12, QFont::Medium));
    const QFontMetrics textMetrics(font(13));
    int textWidth = 0;
    int total = 0;
    for (const ShortcutGroup& group : sheet.groups) {
        total += groupHeight(group);
        for (const ShortcutRow& row : group.rows) {
            // Padding on both sides of the label: a 40-pixel label gives a 52-pixel key.
            layout.keyWidth = std::max(layout.keyWidth, keyMetrics.horizontalAdvance(text(row.keys)) + 2 * KEY_PADDING);
            textWidth = std::max(textWidth, textMetrics.horizontalAdvance(text(row.description)));
        }
    }
    // A 52-pixel key, the 10-pixel gap and a 180-pixel description give 242.
    layout.columnWidth = layout.keyWidth + KEY_TO_TEXT + textWidth;
    // Groups keep their order, filling the columns top to bottom to about equal heights.
    const int target = (total + COLUMNS - 1) / COLUMNS;
    layout.columns.resize(1);
    int columnHeight = 0, tallest = 0;
    for (const ShortcutGroup& group : sheet.groups) {
        const int h = groupHeight(group);
        // A group opens a new column when the current one already holds something, half the group
        // would pass the target, and fewer than COLUMNS are open: at 200 with an 80-pixel group,
        // 200 + 40 = 240 > 234. Once the third column opens, every later group lands there.
        if (columnHeight > 0 && columnHeight + h / 2 > target && static_cast<int>(layout.columns.size()) < COLUMNS) {
            layout.columns.emplace_back();
            columnHeight = 0;
        }
        layout.columns.back().push_back(&group);
        columnHeight += h;
        // An empty sheet leaves one empty column with tallest at 0.
        tallest = std::max(tallest, columnHeight);
    }
    const int columns = static_cast<int>(layout.columns.size());
    // Three 242-pixel columns: 56 + 726 + 2 × 28 = 838.
    layout.width = 2 * SHEET_MARGIN + columns * layout.columnWidth + (columns - 1) * COLUMN_GAP;
    // The last group's trailing GROUP_GAP is dropped: tallest 400 gives 56 + 52 + 400 − 14 = 494.
    layout.height = 2 * SHEET_MARGIN + SHEET_TITLE_HEIGHT + tallest - GROUP_GAP;
    return layout;
}

void drawSheet(QPainter& painter, const SheetLayout& layout)
{
    painter.setPen(INK);
    painter.setFont(font(22, QFont::Medium));
    painter.drawText(QRect(SHEET_MARGIN, SHEET_MARGIN, layout.width, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Vellumin Shortcut Keys"));
    painter.setPen(RULE);
    // The rule sits 40 pixels below the margin, under the 30-pixel title and inside the title
    // band.
    painter.drawLine(SHEET_MARGIN, SHEET_MARGIN + 40, layout.width - SHEET_MARGIN, SHEET_MARGIN + 40);

    for (size_t c = 0; c < layout.columns.size(); ++c) {
        // Column c starts one column width plus a gap after the previous one: column 1 is at 28 +
        // 242 + 28 = 298.
        const int x = SHEET_MARGIN + static_cast<int>(c) * (layout.columnWidth + COLUMN_GAP);
        int y = SHEET_MARGIN + SHEET_TITLE_HEIGHT;
        for (const ShortcutGroup* group : layout.columns[c]) {
            painter.setPen(ACCENT);
            painter.setFont(font(14, QFont::Medium));
            painter.drawText(QRect(x, y, layout.columnWidth, GROUP_TITLE_HEIGHT - 6), Qt::AlignLeft | Qt::AlignVCenter,
                             text(group->title));
            y += GROUP_TITLE_HEIGHT;
            for (const ShortcutRow& row : group->rows) {
                // Half-pixel offsets put the 1-pixel key edge on pixel centres at scale 1; the cap
                // is 18 tall inside the 24-pixel row.
                const QRectF key(x + 0.5, y + 2.5, layout.keyWidth - 1, ROW_HEIGHT - 6);
                painter.setPen(KEY_EDGE);
                painter.setBrush(KEY_FACE);
                painter.drawRoundedRect(key, 4, 4);
                painter.setBrush(Qt::NoBrush);
                painter.setPen(INK);
                painter.setFont(font(12, QFont::Medium));
                painter.drawText(key, Qt::AlignCenter, text(row.keys));
                painter.setFont(font(13));
                // Descriptions in a column all start at one x, after the widest key and the gap.
                painter.drawText(QRect(x + layout.keyWidth + KEY_TO_TEXT, y, layout.columnWidth, ROW_HEIGHT - 2),
                                 Qt::AlignLeft | Qt::AlignVCenter, text(row.description));
                y += ROW_HEIGHT;
            }
            y += GROUP_GAP;
        }
    }
}

// ---- the about box ---------------------------------------------------------------

constexpr int ABOUT_WIDTH = 460;
constexpr int ABOUT_HEIGHT = 250;

// The program's mark: a pencil stroke on a sheet.
void drawMark(QPainter& painter, const QRectF& box)
{
    painter.setPen(QPen(KEY_EDGE, 1));
    painter.setBrush(QColor(0xFA, 0xF8, 0xF0));
    painter.drawRoundedRect(box, 6, 6);
    QPainterPath stroke;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        // u runs across the middle 70 % of the box and v follows a sine of amplitude 0.22 around
        // the centre: at i = 0, u = 0.15 and v = 0.5 − 0.22 × sin(0.942) ≈ 0.322, which in the
        // about box's 112 × 136 mark is (48.8, 83.8).
        const double u = 0.15 + 0.7 * i / steps;
        const double v = 0.5 - 0.22 * std::sin(u * 6.2831853);
        const QPointF p(box.left() + u * box.width(), box.top() + v * box.height());
        if (i == 0) stroke.moveTo(p);
        else stroke.lineTo(p);
    }
    // The stroke width follows the box: 7 % of 112 is about 7.8 pixels, with round ends.
    painter.setPen(QPen(QColor(0x28, 0x28, 0x3C), box.width() * 0.07, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stroke);
}

void drawAbout(QPainter& painter)
{
    drawMark(painter, QRectF(32, 40, 112, 136));
    // The text column sits right of the mark; each line is 460 − 172 − 24 = 264 wide.
    const int x = 172;
    painter.setPen(INK);
    painter.setFont(font(28, QFont::Medium));
    painter.drawText(QRect(x, 48, ABOUT_WIDTH - x - 24, 40), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Vellumin Free"));
    painter.setFont(font(14));
    painter.setPen(SOFT_INK);
    painter.drawText(QRect(x, 92, ABOUT_WIDTH - x - 24, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Version %1").arg(QStringLiteral(VELLUMIN_VERSION)));
    painter.setPen(INK);
    // Word wrap in a 44-pixel box leaves room for a second line.
    painter.drawText(QRect(x, 124, ABOUT_WIDTH - x - 24, 44), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QStringLiteral("Drawing on an unbounded canvas, stroke by stroke."));
    painter.setPen(RULE);
    // A footer rule 44 pixels above the bottom edge, with the footer text in the 24 pixels below
    // it.
    painter.drawLine(24, ABOUT_HEIGHT - 44, ABOUT_WIDTH - 24, ABOUT_HEIGHT - 44);
    painter.setPen(SOFT_INK);
    painter.setFont(font(12));
    painter.drawText(QRect(24, ABOUT_HEIGHT - 38, ABOUT_WIDTH - 48, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("\u00A9 Tessavo. All rights reserved."));
}

// ---- output ------------------------------------------------------------------------

// The export progress dialog's tick: a green check mark on a transparent square.
constexpr int TICK_SIDE = 16;
// Not drawn through drawPicture, which fills with opaque PAPER, because the tick keeps a
// transparent background. At scale 2 it is 32 × 32 with a 4.8-pixel stroke.
QImage drawTick(int scale)
{
    QImage image(TICK_SIDE * scale, TICK_SIDE * scale, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    QPen pen(QColor(0x2E, 0x9E, 0x4F), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath check;
    // In 16-unit coordinates the check runs down-right from (3, 8.5) to (6.5, 12), then up to (13,
    // 4).
    check.moveTo(3.0, 8.5);
    check.lineTo(6.5, 12.0);
    check.lineTo(13.0, 4.0);
    painter.drawPath(check);
    painter.end();
    return image;
}

// One entry of the resource list: the written file name and the resource name the dialogs ask for.
struct Picture {
    const char* file;
    const char* alias;
};

// Saves as PNG whatever the file name says; a failed save is reported with its full path and
// returns false.
bool writePicture(const QString& folder, const char* file, const QImage& image)
{
    if (image.save(folder + "/" + file, "PNG")) return true;
    std::fprintf(stderr, "generate_dialog_pictures: cannot write %s/%s\n", qPrintable(folder), file);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Usage errors exit with 2, drawing or writing failures with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <qrc folder>\n", argv[0]);
        return 2;
    }
    // No display is needed to draw into images.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    loadFonts();
    const QString folder = QString::fromLocal8Bit(argv[1]);

    CommandRegistry registry;
    KeyBindings bindings(registry);
    addDefaultBindings(bindings);
    // The sheet is built from the default bindings the program installs; unlisted names the bound
    // commands that have no row.
    const ShortcutSheet sheet = makeShortcutSheet(bindings);
    // Each such command is reported and the run stops before any picture or list is written.
    if (!sheet.unlisted.empty()) {
        for (const std::string& command : sheet.unlisted)
            std::fprintf(stderr, "generate_dialog_pictures: the shortcut sheet has no row for the bound command %s\n",
                         command.c_str());
        return 1;
    }
    // One layout serves both scales, so the 2x sheet is the 1x sheet at exactly twice the pixels.
    const SheetLayout layout = layOutSheet(sheet);

    bool ok = true;
    for (int scale : {1, 2}) {
        // Only the file name carries @2x; the resource names come from the table below.
        const char* suffix = scale == 1 ? "" : "@2x";
        // ok && ... short-circuits: after the first failed write nothing further is drawn or
        // saved.
        ok = ok && writePicture(folder, (std::string("hotkeys_free") + suffix + ".png").c_str(),
                                drawPicture(layout.width, layout.height, scale,
                                            [&](QPainter& painter) { drawSheet(painter, layout); }));
        ok = ok && writePicture(folder, (std::string("about_free") + suffix + ".png").c_str(),
                                drawPicture(ABOUT_WIDTH, ABOUT_HEIGHT, scale, drawAbout));
        ok = ok && writePicture(folder, (std::string("tick") + suffix + ".png").c_str(), drawTick(scale));
    }
    // These file names must match the ones written above, and the aliases must match the names the
    // dialogs load.
    const Picture pictures[] = {
        {"hotkeys_free.png", "img/hotkeys/win/free"},
        {"hotkeys_free@2x.png", "img2x/hotkeys/win/free"},
        {"about_free.png", "img/about/free"},
        {"about_free@2x.png", "img2x/about/free"},
        {"tick.png", "img/tick"},
        {"tick@2x.png", "img2x/tick"},
    };
    QFile list(folder + "/DialogPictures.qrc");
    // The list is written only when every picture was saved; Truncate replaces any older list.
    if (!ok || !list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "generate_dialog_pictures: cannot write the pictures' resource list in %s\n", argv[1]);
        return 1;
    }
    QTextStream out(&list);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    // With prefix "/" each alias becomes a resource path such as :/img/tick.
    for (const Picture& picture : pictures) out << "  <file alias=\"" << picture.alias << "\">" << picture.file << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    // Flushed before the check, so a failed write shows up in list.error().
    out.flush();
    return list.error() == QFile::NoError ? 0 : 1;
}
