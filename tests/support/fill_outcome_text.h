#pragma once

#include "platform/autofill/auto_fill.h"

#include <QString>

// A fill's outcome as a test shows it on failure: the enumerator's name.
inline QString fillOutcomeText(FillOutcome outcome)
{
    switch (outcome) {
    case FillOutcome::Filled: return QStringLiteral("filled");
    case FillOutcome::NoTarget: return QStringLiteral("noTarget");
    case FillOutcome::NoPermission: return QStringLiteral("noPermission");
    case FillOutcome::NoFields: return QStringLiteral("noFields");
    case FillOutcome::Busy: return QStringLiteral("busy");
    case FillOutcome::FocusLost: return QStringLiteral("focusLost");
    case FillOutcome::Closed: return QStringLiteral("closed");
    }
    return QStringLiteral("<unknown>");
}
