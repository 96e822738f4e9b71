#pragma once

#include "features/audit_log/domain/audit_log_page_data.h"

#include <QHash>
#include <QString>

#include <optional>

class AppLocalizations;

// What a row of the audit log says, in the catalogue's language.
struct AuditEntryText
{
    QString title;
    QString time;
    // "Target: " and the name of what the entry concerned, when that is in the vault: an id
    // alone tells a reader nothing.
    std::optional<QString> target;
    // The address the server notes as "ip=…", labelled; no other note of the server is shown.
    std::optional<QString> detail;

    bool operator==(const AuditEntryText &) const = default;
};

// `namesById` holds the names of the vault's items and folders by id.
AuditEntryText auditEntryText(const AuditLogEntry &entry, const AppLocalizations &l,
                              const QHash<QString, QString> &namesById);
