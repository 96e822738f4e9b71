#include "features/import/data/bitwarden_csv_importer.h"

#include "features/import/data/csv_format_error.h"
#include "features/import/data/csv_importer_frame.h"
#include "features/import/data/csv_parser.h"

namespace {

// An integer with white space around its digits allowed; 0 for anything else.
int repromptOf(const QString &cell)
{
    bool ok = false;
    const int value = trimCsvWhiteSpace(cell).toInt(&ok);
    return ok ? value : 0;
}

LoginDetails loginOf(const CsvRow &row)
{
    LoginDetails login;
    const QString uri = row.trimmed(QStringLiteral("login_uri"));
    if (!uri.isEmpty())
        login.uris = {uri};
    login.username = row.valueOrAbsent(QStringLiteral("login_username"));
    login.password = row.valueOrAbsent(QStringLiteral("login_password"));
    login.totp = row.valueOrAbsent(QStringLiteral("login_totp"));
    return login;
}

CardDetails cardOf(const CsvRow &row)
{
    return CardDetails{
        row.valueOrAbsent(QStringLiteral("card_cardholdername")), row.valueOrAbsent(QStringLiteral("card_brand")),
        row.valueOrAbsent(QStringLiteral("card_number")),         row.valueOrAbsent(QStringLiteral("card_expmonth")),
        row.valueOrAbsent(QStringLiteral("card_expyear")),        row.valueOrAbsent(QStringLiteral("card_code"))};
}

IdentityDetails identityOf(const CsvRow &row)
{
    const auto value = [&](const char *column) { return row.valueOrAbsent(QLatin1String(column)); };
    IdentityDetails identity;
    identity.title = value("identity_title");
    identity.firstName = value("identity_firstname");
    identity.middleName = value("identity_middlename");
    identity.lastName = value("identity_lastname");
    identity.company = value("identity_company");
    identity.address1 = value("identity_address1");
    identity.address2 = value("identity_address2");
    identity.city = value("identity_city");
    identity.state = value("identity_state");
    identity.postalCode = value("identity_postalcode");
    identity.country = value("identity_country");
    identity.email = value("identity_email");
    identity.phone = value("identity_phone");
    identity.ssn = value("identity_ssn");
    identity.username = value("identity_username");
    identity.passportNumber = value("identity_passportnumber");
    identity.licenseNumber = value("identity_licensenumber");
    return identity;
}

SshKeyDetails sshKeyOf(const CsvRow &row)
{
    return SshKeyDetails{row.valueOrAbsent(QStringLiteral("sshkey_privatekey")),
                         row.valueOrAbsent(QStringLiteral("sshkey_publickey")),
                         row.valueOrAbsent(QStringLiteral("sshkey_keyfingerprint"))};
}

} // namespace

CsvImportParseResult BitwardenCsvImporter::parse(const QString &text) const
{
    const auto require = [](const QHash<QString, int> &header) {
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
        return CipherType::secureNote;
    if (type == u"card")
        return CipherType::card;
    if (type == u"identity")
        return CipherType::identity;
    if (type == u"sshkey" || type == u"ssh_key" || type == u"ssh")
        return CipherType::sshKey;
    return CipherType::login;
}

std::optional<VaultItem> BitwardenCsvImporter::tryRowToItem(const CsvRow &row)
{
    const QString name = row.trimmed(QStringLiteral("name"));
    if (name.isEmpty())
        return std::nullopt;
    VaultItem item = newImportedItem(parseType(row.cell(QStringLiteral("type"))), name);
    item.favorite = row.trimmed(QStringLiteral("favorite")) == u"1";
    item.reprompt = repromptOf(row.cell(QStringLiteral("reprompt")));
    item.notes = row.valueOrAbsent(QStringLiteral("notes"));
    switch (item.type) {
    case CipherType::login: item.login = loginOf(row); break;
    case CipherType::card: item.card = cardOf(row); break;
    case CipherType::identity: item.identity = identityOf(row); break;
    case CipherType::sshKey: item.sshKey = sshKeyOf(row); break;
    case CipherType::secureNote: break;
    }
    return item;
}
