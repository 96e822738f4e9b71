#pragma once

#include "l10n/app_localizations.h"

#include <functional>

class QWidget;

// Runs render with the catalogue of the widget's localisation scope as soon as the widget is
// placed under one, and again whenever that scope switches language, so that texts follow a
// language change at once.
void bindLocalizations(QWidget *widget, std::function<void(const AppLocalizations &)> render);
// The same for a window that stands outside the scope's widget tree (a dialog parented to the
// top-level window that holds the scope's root): the scope is the one that holds `source`.
void bindLocalizations(QWidget *widget, const QWidget *source, std::function<void(const AppLocalizations &)> render);
