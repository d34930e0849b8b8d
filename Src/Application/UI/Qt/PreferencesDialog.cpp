/*
 * Builds seven exclusive radio groups from a table in which each choice carries the number used as
 * its button id. Because of this, check selects buttons by value and choices reads the values back
 * with checkedId. GroupIndex names the table's rows in the same order, and groups_, the values
 * array in check and the reads in choices all rely on that order.
 */
#include "PreferencesDialog.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Dialog units of the dialog's font: a quarter of the average character width, an
// eighth of the line height.
constexpr int WIDTH_UNITS = 300;
constexpr int HEIGHT_UNITS = 145;

struct Choice {
    const char* caption;
    int value;
};
struct Group {
    const char* title;
    std::vector<Choice> choices;
};

// The groups in order; On/Off switches take 1 and 0.
const std::vector<Group>& groupTable()
{
    // The table is built once, on the first call; its row order must match GroupIndex.
    static const std::vector<Group> table = {
        {"Cursor", {{"Pen", 15}, {"Crosshair", 2}, {"None", 0}, {"System", 1}}},
        {"Freehand Curve Smoothing", {{"Default", 0}, {"Smooth", 1}, {"Smoother", 2}, {"Smoothest", 3}}},
        {"Scale Pen Width With Canvas Zoom", {{"On", 1}, {"Off", 0}}},
        {"Collect usage and performance data", {{"On", 1}, {"Off", 0}}},
        {"Show splash screen on launch", {{"On", 1}, {"Off", 0}}},
        {"Enable touch input", {{"On", 1}, {"Off", 0}}},
        {"UI Scaling", {{"Auto", 1}, {"Use 1x", 0}, {"Use 2x", 2}}},
    };
    return table;
}

enum GroupIndex { CURSOR, SMOOTHING, PEN_SCALE, USAGE, SPLASH, TOUCH, SCALING };

}  // namespace

PreferencesDialog::PreferencesDialog(const PreferenceChoices& current, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    setFont(font);

    auto* grid = new QGridLayout;
    int index = 0;
    int gridRow = 0;
    // Layout trace: Cursor fills row 0 and smoothing fills row 1. Pen scale and usage share row 2,
    // and splash and touch share row 3. UI scaling fills row 4.
    for (const Group& group : groupTable()) {
        auto* box = new QGroupBox(QString::fromUtf8(group.title), this);
        auto* row = new QHBoxLayout(box);
        // The button group is parented to the dialog, not the box. Its ids are the table values,
        // not positions, so Crosshair is id 2.
        auto* buttons = new QButtonGroup(this);
        for (const Choice& choice : group.choices) {
            auto* radio = new QRadioButton(QString::fromUtf8(choice.caption), box);
            buttons->addButton(radio, choice.value);
            row->addWidget(radio);
        }
        row->addStretch(1);
        groups_.push_back(buttons);
        // The two long groups take a row each; the On/Off switches go two to a row.
        const bool wide = index == CURSOR || index == SMOOTHING || index == SCALING;
        if (wide) {
            grid->addWidget(box, gridRow++, 0, 1, 2);
        } else {
            // A left switch leaves gridRow where it is, so the next switch lands beside it in
            // column 1; that switch then advances the row.
            const bool left = index == PEN_SCALE || index == SPLASH;
            grid->addWidget(box, gridRow, left ? 0 : 1);
            if (!left) ++gridRow;
        }
        ++index;
    }

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    defaults_ = new QPushButton(QStringLiteral("Defaults"), this);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(defaults_, &QPushButton::clicked, this, [this] { check(defaults()); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaults_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The metrics come from the 8-point font just set, so the size follows that font rather than
    // the parent's.
    const QFontMetrics metrics(font);
    resize(WIDTH_UNITS * metrics.averageCharWidth() / 4, HEIGHT_UNITS * metrics.height() / 8);
    // Every value that check can produce has a button, so after this call each group has one
    // checked button and choices never reads an id of -1.
    check(current);
}

PreferenceChoices PreferencesDialog::defaults()
{
    PreferenceChoices d;
    d.cursor = 1;
    d.smoothing = 0;
    d.penScaleWithZoom = false;
    d.usageData = true;
    d.splash = true;
    d.touchInput = true;
    d.scaling = 1;
    return d;
}

void PreferencesDialog::check(const PreferenceChoices& c)
{
    // A cursor mode the group does not list shows as "System".
    const int cursor = c.cursor == 15 || c.cursor == 2 || c.cursor == 0 ? c.cursor : 1;
    // Out-of-range smoothing and scaling fall back to 0 and 1. The values array must stay in group
    // order.
    const int smoothing = c.smoothing >= 0 && c.smoothing <= 3 ? c.smoothing : 0;
    const int scaling = c.scaling >= 0 && c.scaling <= 2 ? c.scaling : 1;
    const int values[] = {cursor, smoothing, c.penScaleWithZoom ? 1 : 0, c.usageData ? 1 : 0, c.splash ? 1 : 0,
                          c.touchInput ? 1 : 0, scaling};
    // button(id) returns null for an id the group lacks, which would leave that group as it was.
    // With the normalising above, every id is present.
    for (size_t i = 0; i < groups_.size(); ++i)
        if (QAbstractButton* b = groups_[i]->button(values[i])) b->setChecked(true);
}

PreferenceChoices PreferencesDialog::choices() const
{
    PreferenceChoices c;
    c.cursor = groups_[CURSOR]->checkedId();
    c.smoothing = groups_[SMOOTHING]->checkedId();
    // Switch groups store 1 for On, so any other id reads as false.
    c.penScaleWithZoom = groups_[PEN_SCALE]->checkedId() == 1;
    c.usageData = groups_[USAGE]->checkedId() == 1;
    c.splash = groups_[SPLASH]->checkedId() == 1;
    c.touchInput = groups_[TOUCH]->checkedId() == 1;
    c.scaling = groups_[SCALING]->checkedId();
    return c;
}

QAbstractButton* PreferencesDialog::choice(int group, const QString& caption) const
{
    // Captions repeat across groups (each switch has On and Off), so the group index picks the
    // set. An out-of-range group or an unmatched caption gives null.
    if (group < 0 || group >= static_cast<int>(groups_.size())) return nullptr;
    for (QAbstractButton* b : groups_[static_cast<size_t>(group)]->buttons())
        if (b->text() == caption) return b;
    return nullptr;
}
