#include "features/export/data/vault_export_format.h"

#include "features/vault/data/ordered_json.h"

namespace VaultExportFormat {

namespace {

QString valueOf(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

QString csvTypeWord(CipherType type)
{
    switch (type) {
    case CipherType::login: return QStringLiteral("login");
    case CipherType::secureNote: return QStringLiteral("note");
    case CipherType::card: return QStringLiteral("card");
    case CipherType::identity: return QStringLiteral("identity");
    case CipherType::sshKey: return QStringLiteral("sshKey");
    }
    return QString();
}

// The 17 identity values, each format in its own order: JSON puts e-mail and phone after the
// company, CSV after the country.
struct IdentityValue
{
    const char *key;
    std::optional<QString> IdentityDetails::*member;
};

constexpr IdentityValue kJsonIdentity[] = {
    {"title", &IdentityDetails::title},
    {"firstName", &IdentityDetails::firstName},
    {"middleName", &IdentityDetails::middleName},
    {"lastName", &IdentityDetails::lastName},
    {"company", &IdentityDetails::company},
    {"email", &IdentityDetails::email},
    {"phone", &IdentityDetails::phone},
    {"address1", &IdentityDetails::address1},
    {"address2", &IdentityDetails::address2},
    {"city", &IdentityDetails::city},
    {"state", &IdentityDetails::state},
    {"postalCode", &IdentityDetails::postalCode},
    {"country", &IdentityDetails::country},
    {"ssn", &IdentityDetails::ssn},
    {"username", &IdentityDetails::username},
    {"passportNumber", &IdentityDetails::passportNumber},
    {"licenseNumber", &IdentityDetails::licenseNumber},
};

constexpr IdentityValue kCsvIdentity[] = {
    {"identity_title", &IdentityDetails::title},
    {"identity_firstName", &IdentityDetails::firstName},
    {"identity_middleName", &IdentityDetails::middleName},
    {"identity_lastName", &IdentityDetails::lastName},
    {"identity_company", &IdentityDetails::company},
    {"identity_address1", &IdentityDetails::address1},
    {"identity_address2", &IdentityDetails::address2},
    {"identity_city", &IdentityDetails::city},
    {"identity_state", &IdentityDetails::state},
    {"identity_postalCode", &IdentityDetails::postalCode},
    {"identity_country", &IdentityDetails::country},
    {"identity_email", &IdentityDetails::email},
    {"identity_phone", &IdentityDetails::phone},
    {"identity_ssn", &IdentityDetails::ssn},
    {"identity_username", &IdentityDetails::username},
    {"identity_passportNumber", &IdentityDetails::passportNumber},
    {"identity_licenseNumber", &IdentityDetails::licenseNumber},
};

QByteArray csvHeaderLine()
{
    QByteArray line = "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,"
                      "login_totp,card_cardholderName,card_brand,card_number,card_expMonth,card_expYear,card_code";
    for (const IdentityValue &value : kCsvIdentity)
        line += ',' + QByteArray(value.key);
    return line + '\n';
}

} // namespace

const QByteArray kCsvHeader = csvHeaderLine();

OrderedJson itemToJson(const VaultItem &item)
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("id"), item.id);
    json.insert(QStringLiteral("type"), cipherTypeToWire(item.type));
    json.insert(QStringLiteral("name"), item.name);
    json.insert(QStringLiteral("notes"), item.notes);
    json.insert(QStringLiteral("favorite"), item.favorite);
    json.insert(QStringLiteral("reprompt"), item.reprompt);
    json.insert(QStringLiteral("folderId"), item.folderId);
    if (item.login) {
        OrderedJson uris = OrderedJson::array();
        for (const QString &uri : item.login->uris) {
            OrderedJson entry = OrderedJson::object();
            entry.insert(QStringLiteral("uri"), uri);
            entry.insert(QStringLiteral("match"), nullptr);
            uris.append(std::move(entry));
        }
        OrderedJson login = OrderedJson::object();
        login.insert(QStringLiteral("uris"), std::move(uris));
        login.insert(QStringLiteral("username"), item.login->username);
        login.insert(QStringLiteral("password"), item.login->password);
        login.insert(QStringLiteral("totp"), item.login->totp);
        json.insert(QStringLiteral("login"), std::move(login));
    }
    if (item.card) {
        OrderedJson card = OrderedJson::object();
        card.insert(QStringLiteral("cardholderName"), item.card->cardholderName);
        card.insert(QStringLiteral("brand"), item.card->brand);
        card.insert(QStringLiteral("number"), item.card->number);
        card.insert(QStringLiteral("expMonth"), item.card->expMonth);
        card.insert(QStringLiteral("expYear"), item.card->expYear);
        card.insert(QStringLiteral("code"), item.card->code);
        json.insert(QStringLiteral("card"), std::move(card));
    }
    if (item.identity) {
        OrderedJson identity = OrderedJson::object();
        for (const IdentityValue &value : kJsonIdentity)
            identity.insert(QLatin1String(value.key), (*item.identity).*value.member);
        json.insert(QStringLiteral("identity"), std::move(identity));
    }
    return json;
}

QString csvField(const QString &value)
{
    const bool needsQuotes = value.contains(u',') || value.contains(u'"') || value.contains(u'\n')
                             || value.contains(u'\r');
    if (!needsQuotes)
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray csvLine(const VaultItem &item)
{
    const LoginDetails login = item.login.value_or(LoginDetails{});
    const CardDetails card = item.card.value_or(CardDetails{});
    const IdentityDetails identity = item.identity.value_or(IdentityDetails{});
    QStringList fields{QString(),
                       item.favorite ? QStringLiteral("1") : QStringLiteral("0"),
                       csvTypeWord(item.type),
                       item.name,
                       valueOf(item.notes),
                       QString(),
                       QString::number(item.reprompt),
                       login.uris.isEmpty() ? QString() : login.uris.first(),
                       valueOf(login.username),
                       valueOf(login.password),
                       valueOf(login.totp),
                       valueOf(card.cardholderName),
                       valueOf(card.brand),
                       valueOf(card.number),
                       valueOf(card.expMonth),
                       valueOf(card.expYear),
                       valueOf(card.code)};
    for (const IdentityValue &value : kCsvIdentity)
        fields.append(valueOf(identity.*value.member));
    for (QString &field : fields)
        field = csvField(field);
    return (fields.join(u',') + u'\n').toUtf8();
}

} // namespace VaultExportFormat
