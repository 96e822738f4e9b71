#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

// A labelled text field of the item editor: the label above the text, no automatic correction,
// one or more lines. A required field fails its check for a blank text; checks run only when the
// form is validated, and the message shows under the field until the next check.
class EditField : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Text, Email, Phone, Url, Number, VisiblePassword };

    EditField(const QString &label, bool required = false, int lines = 1, Kind kind = Kind::Text,
              QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setLabel(const QString &label);
    QString label() const;
    void setHint(const QString &hint);
    void setMonospace(int pixelSize);

    // Masks the value: a single line shows bullets; several lines give way to a fixed mask while
    // they hold text, so that nothing of a key shows.
    void setMasked(bool masked);
    bool isMasked() const { return m_masked; }

    // Adds a button or other widget at the end of the text.
    void addTrailing(QWidget *widget);

    // Runs the field's check; shows or clears its message. True when the text passes.
    bool validate(const QString &requiredMessage);
    QString errorText() const;

    QLineEdit *lineEdit() const { return m_line; }
    void nameInput();
    QPlainTextEdit *textEdit() const { return m_multi; }

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    void applyMask();

    bool m_required;
    bool m_masked = false;
    QLabel *m_label;
    QLabel *m_error;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_maskLabel = nullptr;
    QHBoxLayout *m_row;
};
