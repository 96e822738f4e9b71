#pragma once

#include <QFrame>

class QLabel;

// A row of an icon and a short text in one colour, on a lightly tinted box with a border of
// that colour.
class InfoBanner : public QFrame
{
    Q_OBJECT
public:
    explicit InfoBanner(QWidget *parent = nullptr);

    // Shows the banner with this look and text.
    void present(const QString &icon, const QColor &color, const QString &text);
    QString text() const;

private:
    QLabel *m_icon;
    QLabel *m_text;
};
