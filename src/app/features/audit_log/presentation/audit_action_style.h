#pragma once

#include "core/theme/tone_colors.h"

#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

// The action codes the audit log names, in the order of the filter's choices.
const QStringList &knownAuditActions();

// The name of an action in the current language; any other code, the empty one too, reads as
// other activity (the code itself is for the tooltip only).
QString localizedAuditAction(const AppLocalizations &l, const QString &code);

// The icon and colour of an entry by the first rule its code matches; no tone means the
// theme's primary colour.
struct AuditActionStyle
{
    QString icon;
    std::optional<Tone> tone;
};
AuditActionStyle auditActionStyle(const QString &code);
