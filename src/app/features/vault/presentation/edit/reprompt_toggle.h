#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The item's master-password re-prompt switch, with its title and explanation.
class RepromptToggle : public QWidget
{
    Q_OBJECT
public:
    explicit RepromptToggle(QWidget *parent = nullptr);

    void setValue(bool on);
    bool value() const;
    void setTexts(const QString &title, const QString &subtitle);

Q_SIGNALS:
    void toggled(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCheckBox *m_switch;
    QLabel *m_title;
    QLabel *m_subtitle;
};
