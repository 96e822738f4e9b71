#include "features/audit_log/presentation/audit_entry_text.h"

#include "core/l10n/locale_format.h"
#include "features/audit_log/presentation/audit_action_style.h"
#include "l10n/app_localizations.h"

#include <QRegularExpression>

namespace {

// Only a detail the app can label in the reader's language: any other note is the server's own
// wording, in its language and format, and tells a reader of this page nothing they can act on.
std::optional<QString> detailText(const QString &detail, const AppLocalizations &l)
{
    static const QRegularExpression address(QStringLiteral("^\\s*ip\\s*=\\s*(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = address.match(detail);
    if (!match.hasMatch())
        return std::nullopt;
    return l.auditLogIpAddress(match.captured(1));
}

} // namespace

AuditEntryText auditEntryText(const AuditLogEntry &entry, const AppLocalizations &l,
                              const QHash<QString, QString> &namesById)
{
    AuditEntryText text;
    text.title = localizedAuditAction(l, entry.action);
    text.time = LocaleFormat::dateTimeWithSeconds(l, entry.timestamp);
    if (entry.targetId && !entry.targetId->isEmpty()) {
        const QString name = namesById.value(*entry.targetId);
        if (!name.isEmpty())
            text.target = l.auditLogTarget(name);
    }
    if (entry.detail)
        text.detail = detailText(*entry.detail, l);
    return text;
}
