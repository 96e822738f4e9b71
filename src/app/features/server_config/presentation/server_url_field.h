#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// A server address field: its label, a single-line field with a link icon in front and a URL
// keyboard, and the message shown under it after a validation found the text invalid.
// Object names: "<name>Field" for the field and "<name>Error" for the message.
class ServerUrlField : public QWidget
{
    Q_OBJECT
public:
    ServerUrlField(const QString &name, QWidget *parent = nullptr);

    void setTexts(const QString &label, const QString &hint);
    // Checks the text as typed (empty or a URI with a scheme) and shows or clears the message.
    bool validate(const QString &invalidMessage);
    QString text() const;
    QString trimmedText() const;
    void setText(const QString &text);
    QLineEdit *edit() const { return m_edit; }

private:
    QLabel *m_label;
    QLineEdit *m_edit;
    QLabel *m_error;
};
