#pragma once

#include <QMargins>
#include <QScrollArea>

// A vertically scrolling column, centred horizontally and at most maxWidth wide (padding
// included), for forms and settings. Short content starts at the top.
class CenteredScrollLayout : public QScrollArea
{
    Q_OBJECT
public:
    explicit CenteredScrollLayout(QWidget *child, QWidget *parent = nullptr, int maxWidth = 460,
                                  QMargins padding = QMargins(24, 32, 24, 32));

    QWidget *column() const { return m_column; }

private:
    QWidget *m_column;
};
