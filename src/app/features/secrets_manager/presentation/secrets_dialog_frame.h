#pragma once

class BusyIndicator;
class QDialog;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The body of the secrets manager's form dialogs: a scrolling column 480 pixels wide, then Cancel
// and the filled action, which a small progress ring replaces while a request runs.
struct SecretsDialogFrame
{
    QVBoxLayout *column = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *confirm = nullptr;

    // Adds the column and the buttons to `outer`, below what it holds already. Cancel rejects.
    static SecretsDialogFrame build(QDialog *dialog, QVBoxLayout *outer, const char *confirmName);
    // Shows the whole column up to `maxHeight` pixels; call once the column is filled.
    void fitHeight(int maxHeight);
    void setBusy(bool busy, bool confirmEnabled = true);

private:
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    BusyIndicator *m_busy = nullptr;
};
