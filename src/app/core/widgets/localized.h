#pragma once

#include "l10n/app_localizations.h"

#include <functional>

class QWidget;

// Runs render with the catalogue of the widget's localisation scope as soon as the widget is
// placed under one, and again whenever that scope switches language, so that texts follow a
// language change at once.
void bindLocalizations(QWidget *widget, std::function<void(const AppLocalizations &)> render);
