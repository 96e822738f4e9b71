#pragma once

#include <QTimer>
#include <QWidget>

// A circular, indeterminate progress indicator in the primary colour.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(int diameter = 40, QWidget *parent = nullptr);

    // A page whose only content is a centred indicator.
    static QWidget *centredPage(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};
