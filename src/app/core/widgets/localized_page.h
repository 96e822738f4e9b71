#pragma once

#include "l10n/app_localizations.h"

#include <QWidget>

// A screen whose texts come from the catalogue of the localisation scope above it: retranslate
// runs once the screen is placed under a scope and again whenever that scope changes language
// (through bindLocalizations, like every other widget).
class LocalizedPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    virtual void retranslate(const AppLocalizations &l) = 0;
    // The catalogue in force, or null while the screen is not yet under a scope.
    const AppLocalizations *localizations() const;
    // Call at the end of the constructor, once retranslate can run.
    void bindScope();

private:
    bool m_bound = false;
};
