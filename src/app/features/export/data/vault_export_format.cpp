/*
 * Turns vault items into two plain export formats: an ordered JSON object or a line of CSV for
 * each item. Both walk the field tables of the details schema and read values through member
 * pointers, so field names come from one place. For CSV, csvHeaderLine and csvLine must go through
 * the same columns in the same order, or values land under the wrong heading. The JSON carries
 * each login uri and the folder id, while the CSV has only the first uri and an empty folder.
 */
#include "features/export/data/vault_export_format.h"

#include "core/ordered_json.h"
#include "features/vault/domain/item_details_schema.h"

namespace VaultExportFormat {

namespace {

// CSV has no null here: an absent value and an empty one both become an empty field.
QString valueOf(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

QString csvTypeWord(CipherType type)
{
    switch (type) {
    case CipherType::Login: return QStringLiteral("login");
    case CipherType::SecureNote: return QStringLiteral("note");
    case CipherType::Card: return QStringLiteral("card");
    case CipherType::Identity: return QStringLiteral("identity");
    case CipherType::SshKey: return QStringLiteral("sshKey");
    }
    // Reached only by a value outside the cases above, which leaves the type column empty. Without
    // a default case, compilers that check enum switches can report a newly added type.
    return QString();
}

// Looks the field up by name, which lets a plain list of names set the column order. The result
// refers into `identity`, which must outlive it.
const std::optional<QString> &identityValue(const IdentityDetails &identity, const char *name)
{
    return identity.*detailsField<IdentityDetails>(name).member;
}

// Eight fixed columns come first, then the login, card and identity fields. A column added here
// needs its value at the same position in csvLine.
QByteArray csvHeaderLine()
{
    QByteArray line = "folder,favorite,type,name,notes,fields,reprompt,login_uri";
    for (const DetailsField<LoginDetails> &field : kLoginTextFields)
        line += ",login_" + QByteArray(field.name);
    for (const DetailsField<CardDetails> &field : kCardFields)
        line += ",card_" + QByteArray(field.name);
    for (const char *name : kIdentityCsvOrder)
        line += ",identity_" + QByteArray(name);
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
    // Each section is written only when the item has it; a login without uris still gets an empty
    // array.
    if (item.login) {
        OrderedJson uris = OrderedJson::array();
        for (const QString &uri : item.login->uris) {
            OrderedJson entry = OrderedJson::object();
            entry.insert(QStringLiteral("uri"), uri);
            // The item keeps its uris as plain strings, so there is no match value to write.
            entry.insert(QStringLiteral("match"), nullptr);
            uris.append(std::move(entry));
        }
        OrderedJson login = OrderedJson::object();
        login.insert(QStringLiteral("uris"), std::move(uris));
        for (const DetailsField<LoginDetails> &field : kLoginTextFields)
            login.insert(QLatin1String(field.name), (*item.login).*field.member);
        json.insert(QStringLiteral("login"), std::move(login));
    }
    if (item.card) {
        OrderedJson card = OrderedJson::object();
        for (const DetailsField<CardDetails> &field : kCardFields)
            card.insert(QLatin1String(field.name), (*item.card).*field.member);
        json.insert(QStringLiteral("card"), std::move(card));
    }
    if (item.identity) {
        OrderedJson identity = OrderedJson::object();
        for (const char *name : kIdentityJsonOrder)
            identity.insert(QLatin1String(name), identityValue(*item.identity, name));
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
    // Inner quotes are doubled before the outer pair is added, so the outer pair stays single: 5"
    // disk becomes "5"" disk".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray csvLine(const VaultItem &item)
{
    // Empty details stand in for missing ones, so a note still fills the login, card and identity
    // columns with empty fields and each line has as many as the header.
    const LoginDetails login = item.login.value_or(LoginDetails{});
    const CardDetails card = item.card.value_or(CardDetails{});
    const IdentityDetails identity = item.identity.value_or(IdentityDetails{});
    // These are the header's eight fixed columns in order; folder and fields are left empty.
    QStringList fields{QString(),
                       item.favorite ? QStringLiteral("1") : QStringLiteral("0"),
                       csvTypeWord(item.type),
                       item.name,
                       valueOf(item.notes),
                       QString(),
                       QString::number(item.reprompt),
                       login.uris.isEmpty() ? QString() : login.uris.first()};
    for (const DetailsField<LoginDetails> &field : kLoginTextFields)
        fields.append(valueOf(login.*field.member));
    for (const DetailsField<CardDetails> &field : kCardFields)
        fields.append(valueOf(card.*field.member));
    for (const char *name : kIdentityCsvOrder)
        fields.append(valueOf(identityValue(identity, name)));
    // Fields are escaped before joining, so the separating commas stay outside the quotes.
    for (QString &field : fields)
        field = csvField(field);
    return (fields.join(u',') + u'\n').toUtf8();
}

} // namespace VaultExportFormat
