#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLineEdit;

// Small dialogs of the vault page, shared by the pages opened around it. They open without blocking and call back only on the
// confirming choice; closing them any other way answers no.
namespace VaultDialogs {

QDialog *confirm(QWidget *parent, const QString &title, const QString &text, const QString &cancelText,
                 const QString &confirmText, bool destructive, std::function<void()> onYes);

struct Choice
{
    QString icon; // glyph name, may be empty
    QString label;
};
// A simple choice dialog: one button per option, in order; onChoice gets the option's index.
QDialog *choose(QWidget *parent, const QString &title, const QList<Choice> &options,
                std::function<void(int index, QDialog *dialog)> onChoice, bool closeOnChoice = true);

// One trimmed, non-empty text; an empty field keeps the dialog open.
QDialog *askText(QWidget *parent, const QString &title, const QString &label, const QString &initial,
                 const QString &cancelText, const QString &okText, std::function<void(QString)> onOk);

} // namespace VaultDialogs
