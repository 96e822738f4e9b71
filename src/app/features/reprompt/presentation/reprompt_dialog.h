#pragma once

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class BusyIndicator;

// Asks for the master password again. It answers once: Verified after a password that
// `verify` accepts, Cancelled through its Cancel button, Dismissed when it is closed any other
// way (Escape, the window's close button, a click outside it, its parent going away). A wrong
// password keeps it open with an error line, the field emptied and focused.
class RepromptDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Answer { Verified, Cancelled, Dismissed };
    using Verify = std::function<QCoro::Task<bool>(QString)>;

    // Opens over the window of `context`, in the language of the catalogue that holds `context`.
    RepromptDialog(QWidget *context, Verify verify);
    ~RepromptDialog() override;

    bool isBusy() const { return m_busy; }
    QLineEdit *field() const { return m_field; }

    // Runs one verification of the field's text; ignored while one runs.
    QCoro::Task<> submit();
    void done(int result) override;

Q_SIGNALS:
    void answered(RepromptDialog::Answer answer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void answer(Answer answer);
    void setBusy(bool busy);
    void renderObscured();
    // Grows the window to the height its content needs at its width.
    void fitHeight();

    Verify m_verify;
    bool m_busy = false;
    bool m_obscured = true;
    bool m_answered = false;
    QLineEdit *m_field;
    QAction *m_eye;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_verifyButton;
    BusyIndicator *m_spinner;
    QString m_verifyText;
    QString m_errorText;
};
