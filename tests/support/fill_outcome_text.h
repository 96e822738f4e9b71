#pragma once

#include "platform/autofill/auto_fill.h"

#include <QString>

// A fill's outcome as a test shows it on failure: the enumerator's name.
inline QString fillOutcomeText(FillOutcome outcome)
{
    switch (outcome) {
    case FillOutcome::filled: return QStringLiteral("filled");
    case FillOutcome::noTarget: return QStringLiteral("noTarget");
    case FillOutcome::noPermission: return QStringLiteral("noPermission");
    case FillOutcome::noFields: return QStringLiteral("noFields");
    case FillOutcome::busy: return QStringLiteral("busy");
    case FillOutcome::focusLost: return QStringLiteral("focusLost");
    case FillOutcome::closed: return QStringLiteral("closed");
    }
    return QStringLiteral("<unknown>");
}
