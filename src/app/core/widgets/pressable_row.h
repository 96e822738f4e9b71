#pragma once

#include <QWidget>

// A row drawn from labels that acts like a button: a left click, Space or Enter while it has
// the focus, and the accessibility "press" action all run press(). Assistive tools see it as a
// button named by accessibleText(), checked while it is the current choice.
class PressableRow : public QWidget
{
    Q_OBJECT
public:
    explicit PressableRow(QWidget *parent = nullptr);

    virtual void press() = 0;
    virtual QString accessibleText() const = 0;
    virtual bool isCurrent() const { return false; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Draws the keyboard focus ring; subclasses call it last in their paint event.
    void paintFocusRing();
    // Draws the whole row as a card (rounded, the container fill, a thin outline) with the focus
    // ring: for a paint event that draws nothing else.
    void paintAsCard();
};
