#pragma once

#include <QVariantAnimation>
#include <QWidget>

// Pages laid side by side; shows one at a time, slides between them with an animation, and
// follows horizontal drags of the pointer (a swipe) in both directions.
class SlidePager : public QWidget
{
    Q_OBJECT
public:
    explicit SlidePager(QWidget *parent = nullptr);

    void addPage(QWidget *page);
    int count() const { return int(m_pages.size()); }
    int currentIndex() const { return m_current; }
    void animateTo(int index, int durationMs = 320);
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setOffset(double offset);
    void layoutPages();

    QList<QWidget *> m_pages;
    double m_offset = 0; // in pages
    int m_current = 0;
    QVariantAnimation m_animation;
    std::optional<QPointF> m_dragStart;
    double m_dragStartOffset = 0;
};
