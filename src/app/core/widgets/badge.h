#pragma once

#include "core/theme/tone_colors.h"

#include <QLabel>

// A small label with rounded corners: bold text in a colour on a faint tint of it. The colour is
// a text role of core/theme/color_roles.h or a tone, which the application's style sheet turns
// into the text's colour and the tint.
class Badge : public QLabel
{
    Q_OBJECT
public:
    Badge(const QString &text, const char *colorRole, QWidget *parent = nullptr);
    Badge(const QString &text, Tone tone, QWidget *parent = nullptr);

private:
    explicit Badge(const QString &text, QWidget *parent);
};
