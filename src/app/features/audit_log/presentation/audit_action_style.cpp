/*
 * Gives audit action codes their names, icons and colours. One ordered table pairs each known code
 * with the method that returns its translated name; both the list of known codes and the name
 * lookup are made from it, so a code offered as a choice has a name too. The style does not use
 * the table: it tests prefixes and parts of the code, so codes missing from the table can still
 * get a fitting icon.
 */
#include "features/audit_log/presentation/audit_action_style.h"

#include "l10n/app_localizations.h"

#include <QHash>

namespace {

using Name = QString (AppLocalizations::*)() const;

// Holds pointers to the catalogue's methods instead of finished texts, so the table is built once
// and still follows a change of language. The order of the rows is the order in which
// knownAuditActions() lists the codes.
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
    // Only an exact match counts, capitals included: "vault.cipher" does not find
    // "vault.cipher.create" and gets the name for other activity.
    for (const auto &[known, name] : actionNames()) {
        if (known == code)
            return (l.*name)();
    }
    return l.auditLogActionOther();
}

// The first matching rule wins, so the order of the tests is part of the result. "send.create"
// contains ".create" and gets the green plus; it never reaches the "send." rule further down.
AuditActionStyle auditActionStyle(const QString &code)
{
    const auto starts = [&](const char *prefix) { return code.startsWith(QLatin1String(prefix)); };
    const auto has = [&](const char *part) { return code.contains(QLatin1String(part)); };
    if (starts("auth.login"))
        return {QStringLiteral("login"), Tone::Green};
    if (starts("auth.logout"))
        return {QStringLiteral("logout"), Tone::Grey};
    if (starts("auth.register"))
        return {QStringLiteral("person-add"), Tone::Teal};
    if (starts("vault.sync"))
        return {QStringLiteral("sync"), Tone::Blue};
    if (has(".create"))
        return {QStringLiteral("plus-circle"), Tone::Green};
    if (has(".update"))
        return {QStringLiteral("pencil"), Tone::Amber};
    if (has(".bulk_delete"))
        return {QStringLiteral("delete-forever"), Tone::Red};
    // The dot is part of the test: "vault.cipher.softdelete" ends in "delete" but does not contain
    // ".delete", so it passes on to its own rule below.
    if (has(".delete"))
        return {QStringLiteral("trash"), Tone::Red};
    if (has(".softdelete"))
        return {QStringLiteral("trash-sweep"), Tone::Orange};
    // Has to stand before ".restore", which is contained in this longer part and would take its
    // codes.
    if (has(".restore_snapshot"))
        return {QStringLiteral("history"), Tone::Purple};
    if (has(".restore"))
        return {QStringLiteral("restore"), Tone::Purple};
    // Reached only by "send." codes that none of the parts above matched.
    if (starts("send."))
        return {QStringLiteral("send"), Tone::Indigo};
    return {QStringLiteral("receipt"), std::nullopt};
}
