#include "features/audit_log/presentation/audit_action_style.h"

#include "l10n/app_localizations.h"

#include <QHash>

namespace {

using Name = QString (AppLocalizations::*)() const;

const QList<std::pair<QString, Name>> &actionNames()
{
    static const QList<std::pair<QString, Name>> names{
        {QStringLiteral("auth.login"), &AppLocalizations::auditLogActionAuthLogin},
        {QStringLiteral("auth.logout"), &AppLocalizations::auditLogActionAuthLogout},
        {QStringLiteral("auth.register"), &AppLocalizations::auditLogActionAuthRegister},
        {QStringLiteral("vault.sync"), &AppLocalizations::auditLogActionVaultSync},
        {QStringLiteral("vault.cipher.create"), &AppLocalizations::auditLogActionCipherCreate},
        {QStringLiteral("vault.cipher.update"), &AppLocalizations::auditLogActionCipherUpdate},
        {QStringLiteral("vault.cipher.delete"), &AppLocalizations::auditLogActionCipherDelete},
        {QStringLiteral("vault.cipher.softdelete"), &AppLocalizations::auditLogActionCipherSoftDelete},
        {QStringLiteral("vault.cipher.restore"), &AppLocalizations::auditLogActionCipherRestore},
        {QStringLiteral("vault.cipher.restore_snapshot"), &AppLocalizations::auditLogActionCipherRestoreSnapshot},
        {QStringLiteral("vault.cipher.bulk_softdelete"), &AppLocalizations::auditLogActionCipherBulkSoftDelete},
        {QStringLiteral("vault.cipher.bulk_delete"), &AppLocalizations::auditLogActionCipherBulkDelete},
        {QStringLiteral("vault.folder.create"), &AppLocalizations::auditLogActionFolderCreate},
        {QStringLiteral("vault.folder.delete"), &AppLocalizations::auditLogActionFolderDelete},
        {QStringLiteral("vault.collection.delete"), &AppLocalizations::auditLogActionCollectionDelete},
        {QStringLiteral("send.create"), &AppLocalizations::auditLogActionSendCreate},
        {QStringLiteral("send.delete"), &AppLocalizations::auditLogActionSendDelete},
    };
    return names;
}

} // namespace

const QStringList &knownAuditActions()
{
    static const QStringList codes = [] {
        QStringList list;
        for (const auto &entry : actionNames())
            list << entry.first;
        return list;
    }();
    return codes;
}

QString localizedAuditAction(const AppLocalizations &l, const QString &code)
{
    for (const auto &[known, name] : actionNames()) {
        if (known == code)
            return (l.*name)();
    }
    return l.auditLogActionOther();
}

AuditActionStyle auditActionStyle(const QString &code)
{
    const auto starts = [&](const char *prefix) { return code.startsWith(QLatin1String(prefix)); };
    const auto has = [&](const char *part) { return code.contains(QLatin1String(part)); };
    if (starts("auth.login"))
        return {QStringLiteral("login"), Tone::green};
    if (starts("auth.logout"))
        return {QStringLiteral("logout"), Tone::grey};
    if (starts("auth.register"))
        return {QStringLiteral("person-add"), Tone::teal};
    if (starts("vault.sync"))
        return {QStringLiteral("sync"), Tone::blue};
    if (has(".create"))
        return {QStringLiteral("plus-circle"), Tone::green};
    if (has(".update"))
        return {QStringLiteral("pencil"), Tone::amber};
    if (has(".bulk_delete"))
        return {QStringLiteral("delete-forever"), Tone::red};
    if (has(".delete"))
        return {QStringLiteral("trash"), Tone::red};
    if (has(".softdelete"))
        return {QStringLiteral("trash-sweep"), Tone::orange};
    if (has(".restore_snapshot"))
        return {QStringLiteral("history"), Tone::purple};
    if (has(".restore"))
        return {QStringLiteral("restore"), Tone::purple};
    if (starts("send."))
        return {QStringLiteral("send"), Tone::indigo};
    return {QStringLiteral("receipt"), std::nullopt};
}
