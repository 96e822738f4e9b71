#pragma once

#include <QToolButton>

// An icon button that is on or off (a favourite's star). A screen reader hears its state, and
// its press and toggle actions click it as the mouse does: the toolkit's own tool button offers
// only a toggle action when checkable, and does not carry that out.
class ToggleToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit ToggleToolButton(QWidget *parent = nullptr);
};
