#pragma once

#include <QDialog>

class AppLocalizations;
class QLabel;
class QScrollArea;

// Lists the URL formats a login's URIs may use, with every template's scheme.
class UriHelpDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UriHelpDialog(QWidget *parent = nullptr);

    // Opens over parent without blocking.
    static UriHelpDialog *showOver(QWidget *parent);

private:
    void renderTexts(const AppLocalizations &l);

    QLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
};
