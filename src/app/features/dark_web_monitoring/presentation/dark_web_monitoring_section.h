#pragma once

#include "features/dark_web_monitoring/domain/dark_web_monitoring_report.h"
#include "foundation/state/async_value.h"

#include <functional>

class AppLocalizations;
class ExpandableCard;
class QWidget;

// The dark-web part of the password health page: the items whose addresses appear in breaches,
// each with its breaches, the check button, and the failure of the last check when it failed.
ExpandableCard *makeDarkWebMonitoringSection(const AsyncValue<DarkWebMonitoringReport> &state,
                                             const AppLocalizations &l, std::function<void()> check, QWidget *parent);
