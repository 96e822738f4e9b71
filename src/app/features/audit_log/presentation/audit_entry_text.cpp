#include "features/audit_log/presentation/audit_entry_text.h"

#include "core/l10n/locale_format.h"
#include "features/audit_log/presentation/audit_action_style.h"
#include "l10n/app_localizations.h"

#include <QRegularExpression>

namespace {

std::optional<QString> detailText(const QString &detail, const AppLocalizations &l)
{
    static const QRegularExpression address(QStringLiteral("^\\s*ip\\s*=\\s*(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (detail.trimmed().isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch match = address.match(detail);
    return match.hasMatch() ? l.auditLogIpAddress(match.captured(1)) : detail;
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
