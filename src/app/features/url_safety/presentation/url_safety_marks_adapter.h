#pragma once

#include "foundation/state/provider_container.h"

#include <memory>

class UrlSafetyMarks;

// The item detail's marks on flagged URIs, read from the URL-safety notifier's current report.
// The root container installs it in place of the vault screens' default (nothing flagged).
std::shared_ptr<UrlSafetyMarks> makeUrlSafetyMarks(Ref &ref);
