#pragma once

#include <QDialog>

// Tells the user that filling needs the desktop's accessibility interface. Its two answers:
// "use copy instead" and "turn on"; closing it any other way is neither.
class AutoFillPermissionDialog : public QDialog
{
    Q_OBJECT
public:
    enum Answer { Neither = QDialog::Rejected, Grant = 1, UseCopy = 2 };

    explicit AutoFillPermissionDialog(QWidget *parent);
};
