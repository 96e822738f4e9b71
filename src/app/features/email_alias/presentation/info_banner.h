#pragma once

#include <QFrame>

class QLabel;

// A row of an icon and a short text on a rounded box filled in a container colour role.
class InfoBanner : public QFrame
{
    Q_OBJECT
public:
    explicit InfoBanner(QWidget *parent = nullptr);

    // Shows the banner with this icon, colour role (a container's, of core/theme/color_roles.h)
    // and text.
    void present(const QString &icon, const char *colorRole, const QString &text);
    QString text() const;

private:
    QLabel *m_icon;
    QLabel *m_text;
};
