#pragma once

#include <QVariantAnimation>
#include <QWidget>

// One dot per page; the current one is wide and in the primary colour. Changes animate.
class PageDots : public QWidget
{
    Q_OBJECT
public:
    explicit PageDots(int count, QWidget *parent = nullptr);
    void setCurrent(int index);
    int current() const { return m_current; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    int m_current = 0;
    int m_previous = 0;
    double m_progress = 1; // 0 → 1 from previous to current
    QVariantAnimation m_animation;
};
