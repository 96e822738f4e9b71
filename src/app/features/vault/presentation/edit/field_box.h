#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

// A tappable box in the style of an input field: an icon, a small label above the shown value,
// and room for buttons at its end. Pressing it anywhere else emits clicked.
class FieldBox : public QWidget
{
    Q_OBJECT
public:
    FieldBox(const QString &icon, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setValue(const QString &text, bool muted = false, bool italic = false);
    QString text() const;
    void addTrailing(QWidget *widget);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_label;
    QLabel *m_value;
    QHBoxLayout *m_row;
};
