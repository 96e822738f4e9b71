#pragma once

#include <QLineEdit>

class QAction;

// A master-password field: hidden text with a trailing button that shows or hides it.
class PasswordField : public QLineEdit
{
    Q_OBJECT
public:
    explicit PasswordField(QWidget *parent = nullptr);

    bool isObscured() const { return echoMode() == QLineEdit::Password; }
    void setObscured(bool obscured);
    QAction *toggleAction() const { return m_toggle; }

private:
    void updateIcon();

    QAction *m_toggle;
    QString m_showText;
    QString m_hideText;
};
