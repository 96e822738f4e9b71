#pragma once

#include "l10n/app_localizations.h"

#include <QPointer>
#include <QWidget>

class LocalizationScope;

// A screen whose texts come from the catalogue of the localisation scope above it: retranslate
// runs once the screen is placed under a scope and again whenever that scope changes language.
class LocalizedPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    virtual void retranslate(const AppLocalizations &l) = 0;
    // The catalogue in force, or null while the screen is not yet under a scope.
    const AppLocalizations *localizations() const;
    bool event(QEvent *event) override;
    // Call at the end of the constructor: a screen built under its scope renders at once.
    void bindScope();

private:
    QPointer<LocalizationScope> m_scope;
};
