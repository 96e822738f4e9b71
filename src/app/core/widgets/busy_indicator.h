#pragma once

#include <QWidget>

class VisibleTicker;

// A circular, indeterminate progress indicator in the primary colour.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(int diameter = 40, QWidget *parent = nullptr);

    // A page whose only content is a centred indicator.
    static QWidget *centredPage(QWidget *parent = nullptr);

    // Whether it turns: only while it is shown.
    bool isMoving() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VisibleTicker *m_ticker;
};
