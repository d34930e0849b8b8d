// PreferencesDialog: Edit > "Preferences...", a modal dialog of seven groups of
// choices with "OK", "Cancel" and "Defaults". It only edits PreferenceChoices; the
// program applies them after "OK".
#pragma once

#include "WindowLayer.h"

#include <QDialog>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QPushButton;

class PreferencesDialog : public QDialog {
public:
    explicit PreferencesDialog(const PreferenceChoices& current, QWidget* parent = nullptr);

    // What "Defaults" checks: System, Default, Off, On (usage data), On (splash),
    // On (touch), Auto.
    static PreferenceChoices defaults();

    // The choices checked now.
    PreferenceChoices choices() const;
    void check(const PreferenceChoices& choices);

    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* defaultsButton() const { return defaults_; }
    // The radio button of `group` (0 "Cursor" .. 6 "UI Scaling") with caption `caption`.
    QAbstractButton* choice(int group, const QString& caption) const;

private:
    std::vector<QButtonGroup*> groups_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* defaults_ = nullptr;
};
