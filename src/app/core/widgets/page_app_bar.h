#pragma once

#include <QWidget>

class OverlayPage;
class QHBoxLayout;
class QLabel;
class QShortcut;
class QToolButton;

// The bar of a page opened over another: a back arrow that closes the page (Escape does too),
// the title, and icon actions at the end.
class PageAppBar : public QWidget
{
    Q_OBJECT
public:
    explicit PageAppBar(OverlayPage *page);
    // For a page that another one shows and closes: the back arrow and Escape only ask for it.
    explicit PageAppBar(QWidget *page);

    // The texts of the current language: the title and the back arrow's name.
    void setTexts(const QString &title, const QString &backName);
    // An icon button at the end; its tooltip and accessible name are set with setActionText.
    QToolButton *addAction(const QString &icon, const QString &objectName);
    static void setActionText(QToolButton *action, const QString &text);
    // Another widget at the end (a busy indicator, a text button).
    void addWidget(QWidget *widget);
    // Escape goes back unless switched off: for good on a form that would lose what was typed,
    // or while the page is at work.
    void setEscapeGoesBack(bool on);
    QToolButton *backButton() const { return m_back; }

Q_SIGNALS:
    void backRequested();

private:
    // The actions' glyphs in the text colour of the theme in force.
    void tintActions();

    QHBoxLayout *m_row;
    QToolButton *m_back;
    QLabel *m_title;
    QShortcut *m_escape;
};
