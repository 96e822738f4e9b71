#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QWidget;

namespace SmallDialogs {

// One trimmed, non-empty text; an empty field keeps the dialog open.
QDialog *askText(QWidget *parent, const QString &title, const QString &label, const QString &initial,
                 const QString &cancelText, const QString &okText, std::function<void(QString)> onOk);

} // namespace SmallDialogs
