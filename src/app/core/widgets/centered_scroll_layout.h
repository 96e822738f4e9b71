#pragma once

#include <QMargins>
#include <QScrollArea>

// A vertically scrolling column, centred horizontally and at most maxWidth wide (padding
// included), for forms and settings. Short content starts at the top. Content that cannot be
// narrower (a button's text in a long language) widens the column rather than being cut.
class CenteredScrollLayout : public QScrollArea
{
    Q_OBJECT
public:
    explicit CenteredScrollLayout(QWidget *child, QWidget *parent = nullptr, int maxWidth = 460,
                                  QMargins padding = QMargins(24, 32, 24, 32));

    QWidget *column() const { return m_column; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_column;
    int m_maxWidth;
};
