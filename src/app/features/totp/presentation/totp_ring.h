#pragma once

#include <QColor>
#include <QWidget>

// The countdown ring of a one-time code: an arc filled to the share of the period left,
// with the seconds left in its centre.
class TotpRing : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDiameter = 34;

    explicit TotpRing(QWidget *parent = nullptr);

    void setValue(double fraction, const QString &text, const QColor &color);
    double fraction() const { return m_fraction; }
    QString text() const { return m_text; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
    QString m_text;
    QColor m_color;
};
