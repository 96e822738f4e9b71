#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class AppLocalizations;
class QLabel;
class QToolButton;

// One value offered for copying: label over value, a show/hide button for a secret, a copy button.
class FillRow : public QWidget
{
    Q_OBJECT
public:
    FillRow(const QString &label, const QString &value, bool obscure, const AppLocalizations &l,
            std::function<void()> copy, QWidget *parent = nullptr);
    bool isHidden() const { return m_hidden; }

private:
    void render();

    QString m_value;
    bool m_hidden;
    QLabel *m_valueLabel;
    QToolButton *m_toggle = nullptr;
    QString m_showText;
    QString m_hideText;
};

// The quick-fill sheet: the login's username and password for copying when filling cannot
// be done. Copying closes it; the clipboard is emptied later by the copy action.
class QuickFillSheet : public QDialog
{
    Q_OBJECT
public:
    using CopyAction = std::function<void(QString value)>;

    QuickFillSheet(const std::optional<QString> &username, const std::optional<QString> &password, CopyAction copy,
                   QWidget *parent);
};
