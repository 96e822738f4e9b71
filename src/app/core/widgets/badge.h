#pragma once

#include <QLabel>

// A small label with rounded corners: bold text in its colour on a faint tint of it.
class Badge : public QLabel
{
    Q_OBJECT
public:
    Badge(const QString &text, const QColor &color, bool dark, QWidget *parent = nullptr);
};
