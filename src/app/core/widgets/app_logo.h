#pragma once

#include <QWidget>

// The product's logo block: a tinted circle with the shield, the name, and the maker's mark.
class AppLogo : public QWidget
{
    Q_OBJECT
public:
    explicit AppLogo(double size, bool showMakerMark = true, QWidget *parent = nullptr);

    double logoSize() const { return m_size; }
    static QString makerMarkAssetFor(bool dark);

private:
    void rebuild();

    double m_size;
    bool m_showMakerMark;
};

// The circle with the shield alone; the icon is 0.52 of the circle.
class LogoBadge : public QWidget
{
    Q_OBJECT
public:
    explicit LogoBadge(double size, QWidget *parent = nullptr);
    double iconSize() const { return m_size * 0.52; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
};
