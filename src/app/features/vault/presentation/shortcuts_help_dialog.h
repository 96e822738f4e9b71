#pragma once

#include <QList>
#include <QString>

class AppLocalizations;
class QDialog;
class QWidget;

struct ShortcutHelpRow
{
    QString keys; // the key cap's label, with the key names of the current language
    QString description;
};

// The rows of the help dialog, with the platform's own key names ("Strg+F" in German).
QList<ShortcutHelpRow> shortcutHelpRows(const AppLocalizations &l);

// "Keyboard shortcuts": the vault screen's keys with what they do, closed by "Cancel".
QDialog *showShortcutsHelpDialog(QWidget *parent);
