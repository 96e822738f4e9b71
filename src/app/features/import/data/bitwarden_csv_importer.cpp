/*
 * Turns each content row of a Bitwarden-style CSV into a vault item. `parse` hands a header check
 * and `tryRowToItem` to the shared `parseCsvRows`, which splits the text and counts the rows that
 * give no item. A row's "type" word picks the kind of item, and that kind decides which group of
 * prefixed columns is read. Cells are looked up by header name, so the order of the columns does
 * not matter.
 */
#include "features/import/data/bitwarden_csv_importer.h"

#include "features/import/data/csv_format_error.h"
#include "features/import/data/csv_importer_frame.h"
#include "features/import/data/csv_parser.h"
#include "features/vault/domain/item_details_schema.h"

namespace {

// An integer with white space around its digits allowed; 0 for anything else.
int repromptOf(const QString &cell)
{
    // A number too large for an int also fails the conversion: " 1 " gives 1, while "1.0" and
    // "99999999999" give 0.
    bool ok = false;
    const int value = trimCsvWhiteSpace(cell).toInt(&ok);
    return ok ? value : 0;
}

// The columns are the exported ones, read in lower case: "login_", "card_" or "identity_" and the
// value's name.
std::optional<QString> columnValue(const CsvRow &row, const char *prefix, const char *name)
{
    // `csvHeaderIndex` stores header names in lower case, so a joined name with a capital in it
    // would not be found without `toLower`.
    return row.valueOrAbsent((QLatin1String(prefix) + QLatin1String(name)).toLower());
}

LoginDetails loginOf(const CsvRow &row)
{
    LoginDetails login;
    const QString uri = row.trimmed(QStringLiteral("login_uri"));
    // The URI is trimmed and the whole cell counts as one URI; a blank cell leaves the list as it
    // was. The text fields below keep their outer spaces.
    if (!uri.isEmpty())
        login.uris = {uri};
    for (const DetailsField<LoginDetails> &field : kLoginTextFields)
        login.*field.member = columnValue(row, "login_", field.name);
    return login;
}

CardDetails cardOf(const CsvRow &row)
{
    CardDetails card;
    for (const DetailsField<CardDetails> &field : kCardFields)
        card.*field.member = columnValue(row, "card_", field.name);
    return card;
}

IdentityDetails identityOf(const CsvRow &row)
{
    IdentityDetails identity;
    // The list supplies names only; `detailsField` finds the member for each, so the order here
    // has no effect on the result.
    for (const char *name : kIdentityCsvOrder)
        identity.*detailsField<IdentityDetails>(name).member = columnValue(row, "identity_", name);
    return identity;
}

SshKeyDetails sshKeyOf(const CsvRow &row)
{
    // The values are matched to the struct's members by position, so this order must follow their
    // declaration.
    return SshKeyDetails{row.valueOrAbsent(QStringLiteral("sshkey_privatekey")),
                         row.valueOrAbsent(QStringLiteral("sshkey_publickey")),
                         row.valueOrAbsent(QStringLiteral("sshkey_keyfingerprint"))};
}

} // namespace

CsvImportParseResult BitwardenCsvImporter::parse(const QString &text) const
{
    const auto require = [](const QHash<QString, int> &header) {
        // "type" is tested first, so a header lacking both columns is reported as
        // "csv_missing_column_type".
        for (const QString &column : {QStringLiteral("type"), QStringLiteral("name")}) {
            if (!header.contains(column))
                throw CsvFormatError(QStringLiteral("csv_missing_column_") + column);
        }
    };
    return parseCsvRows(text, require, &BitwardenCsvImporter::tryRowToItem);
}

CipherType BitwardenCsvImporter::parseType(const QString &word)
{
    const QString type = trimCsvWhiteSpace(word).toLower();
    if (type == u"note" || type == u"securenote" || type == u"secure_note")
        return CipherType::SecureNote;
    if (type == u"card")
        return CipherType::Card;
    if (type == u"identity")
        return CipherType::Identity;
    if (type == u"sshkey" || type == u"ssh_key" || type == u"ssh")
        return CipherType::SshKey;
    // An empty or unknown word counts as a login, so such a row is still imported, not skipped.
    return CipherType::Login;
}

std::optional<VaultItem> BitwardenCsvImporter::tryRowToItem(const CsvRow &row)
{
    const QString name = row.trimmed(QStringLiteral("name"));
    // The name is the one cell a row must fill; without it the row counts as skipped.
    if (name.isEmpty())
        return std::nullopt;
    VaultItem item = newImportedItem(parseType(row.cell(QStringLiteral("type"))), name);
    item.favorite = row.trimmed(QStringLiteral("favorite")) == u"1";
    item.reprompt = repromptOf(row.cell(QStringLiteral("reprompt")));
    item.notes = row.valueOrAbsent(QStringLiteral("notes"));
    switch (item.type) {
    case CipherType::Login: item.login = loginOf(row); break;
    case CipherType::Card: item.card = cardOf(row); break;
    case CipherType::Identity: item.identity = identityOf(row); break;
    case CipherType::SshKey: item.sshKey = sshKeyOf(row); break;
    // A secure note has no columns of its own: its text is already in `notes`.
    case CipherType::SecureNote: break;
    }
    return item;
}
