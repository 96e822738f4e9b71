#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace SmallDialogs {

struct Choice
{
    QString icon; // glyph name, may be empty
    QString label;
};
// A simple choice dialog: one button per option, in order; onChoice gets the option's index.
QDialog *choose(QWidget *parent, const QString &title, const QList<Choice> &options,
                std::function<void(int index, QDialog *dialog)> onChoice, bool closeOnChoice = true);

} // namespace SmallDialogs
