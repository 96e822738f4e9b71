#pragma once

#include <QPushButton>

// The button that starts a check: its label and icon, or, while the check runs, disabled with
// the busy text and a small spinner.
class CheckButton : public QPushButton
{
    Q_OBJECT
public:
    CheckButton(const QString &label, const QString &icon, bool busy, const QString &busyText,
                QWidget *parent = nullptr);
};
