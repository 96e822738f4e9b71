#pragma once

#include <QObject>

class QLineEdit;
class QWidget;
class VaultPageBackend;

// The vault screen's keys, active while the focus is anywhere inside it: Ctrl+F (or Meta+F)
// moves the focus to the search field, Escape ends the multi-selection.
class VaultShortcutsWrapper : public QObject
{
    Q_OBJECT
public:
    VaultShortcutsWrapper(QWidget *screen, QLineEdit *searchField, VaultPageBackend &backend);
};
