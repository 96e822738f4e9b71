#pragma once

#include "l10n/app_localizations.h"

#include <QPointer>
#include <QWidget>

class LocalizationScope;
class QLabel;
class QVBoxLayout;

// Common frame of the local vault's entry screens: the themed background and a centred
// column, re-rendered whenever the catalogue's language changes.
class LocalPageBase : public QWidget
{
    Q_OBJECT
public:
    explicit LocalPageBase(int maxWidth, QWidget *parent = nullptr);

protected:
    // Puts the texts of the current language on the widgets.
    virtual void retranslate(const AppLocalizations &l10n) = 0;
    bool event(QEvent *event) override;
    QVBoxLayout *column() const { return m_column; }
    // A centred label; `muted` uses the secondary text colour.
    QLabel *addCentredLabel(int pointSizeDelta, bool bold, bool muted);
    // The logo, a title and a muted subtitle, then a card whose form layout is returned.
    QVBoxLayout *addHeaderAndCard(QLabel **title, QLabel **subtitle);
    // A hidden, wrapping label in the theme's error colour.
    static QLabel *errorLabel(const QString &objectName, int pixelSize = 12);
    void retranslateNow();

private:
    QVBoxLayout *m_column;
    QPointer<LocalizationScope> m_scope;
};

// A password line edit with an eye button that shows or hides its text.
class LocalPasswordField : public QWidget
{
    Q_OBJECT
public:
    explicit LocalPasswordField(QWidget *parent = nullptr);
    class QLineEdit *edit() const { return m_edit; }
    class QToolButton *eyeButton() const { return m_eye; }
    bool isHidden() const;
    void setTextHidden(bool hidden);
    // Names the field and its eye button in the current language.
    void setTexts(const QString &label, const AppLocalizations &l10n);

Q_SIGNALS:
    void eyePressed();

private:
    void nameEye();

    QLineEdit *m_edit;
    QToolButton *m_eye;
    QString m_showText;
    QString m_hideText;
};

// A small indeterminate progress ring standing in for a button's text while it works.
void setButtonBusy(class QPushButton *button, bool busy, const QString &text);
