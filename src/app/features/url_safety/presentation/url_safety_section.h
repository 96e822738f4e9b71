#pragma once

#include "features/url_safety/domain/url_safety_report.h"
#include "foundation/state/async_value.h"

#include <functional>

class AppLocalizations;
class ExpandableCard;
class QWidget;

// The URL-safety part of the password health page: the last report's flagged URIs with their
// threats, the check button, and the failure of the last check when it failed.
ExpandableCard *makeUrlSafetySection(const AsyncValue<UrlSafetyReport> &state, const AppLocalizations &l,
                                     std::function<void()> check, QWidget *parent);
