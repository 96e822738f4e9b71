#pragma once

#include <QLabel>

// A short message at the bottom of the window that goes away by itself. An error message
// takes the theme's error colours. A new message replaces the one still shown. In a dialog it
// takes a row of its own under the dialog's content, so that it never covers a field.
class SnackBar : public QLabel
{
    Q_OBJECT
public:
    static SnackBar *show(QWidget *context, const QString &text, bool error = false, int durationMs = 4000);
    bool isError() const { return m_error; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBar(QWidget *window, const QString &text, bool error, bool floating);
    void place();

    bool m_error;
    bool m_floating;
};
