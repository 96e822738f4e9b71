#pragma once

#include <QList>
#include <QString>

class AppLocalizations;
class QDialog;
class QWidget;

struct ShortcutHelpRow
{
    QString keys;        // the key cap's label, the same in every language
    QString description;
};

// The rows of the help dialog; `macOS` shows the Command sign in place of "Ctrl".
QList<ShortcutHelpRow> shortcutHelpRows(const AppLocalizations &l, bool macOS);

// "Keyboard shortcuts": the vault screen's keys with what they do, closed by "Cancel".
QDialog *showShortcutsHelpDialog(QWidget *parent);
