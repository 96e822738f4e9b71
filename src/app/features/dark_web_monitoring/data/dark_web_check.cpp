/*
 * Turns vault items into addresses to ask about, and the answers back into affected items, in
 * three steps that share no data of their own. collectAddresses groups the items by username,
 * readEmailResults reads the answers into verdicts, and breachedItems joins the two by address.
 * The results are lists that keep their order; the hashes beside them serve only for lookup.
 * Exceptions are not caught here, so an answer of the wrong shape ends the reading.
 */
#include "features/dark_web_monitoring/data/dark_web_check.h"

#include "core/network/json_read.h"
#include "core/network/product_api.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace {

const QRegularExpression &emailPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// A data class in its text form, whatever its JSON type.
QString dataClassText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers below 1e15 are written in full: 3.0 becomes 3, and 1234567 stays as it is,
        // where QString::number of the double would give 1.23457e+06. The size is tested before
        // the cast, which keeps the value within the range of qint64.
        return std::abs(d) < 1e15 && d == std::trunc(d) ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default: return QStringLiteral("null");
    }
}

} // namespace

BreachInfo BreachInfo::fromJson(const QJsonObject &json)
{
    BreachInfo breach;
    breach.name = JsonRead::text(json, "name");
    breach.title = JsonRead::text(json, "title");
    breach.breachDate = JsonRead::text(json, "breachDate");
    breach.pwnCount = truncatedInt(json.value(QLatin1String("pwnCount")), "pwnCount").value_or(0);
    for (const QJsonValue &dataClass : JsonRead::list(json, "dataClasses"))
        breach.dataClasses.append(dataClassText(dataClass));
    breach.isSensitive = JsonRead::flag(json, "isSensitive", false);
    // Read for their type only.
    JsonRead::text(json, "domain");
    JsonRead::text(json, "description");
    JsonRead::flag(json, "isVerified", false);
    return breach;
}

AddressItems collectAddresses(const QList<VaultItem> &items)
{
    AddressItems addresses;
    // Holds positions in the list rather than pointers, because an append may move the elements.
    QHash<QString, qsizetype> index;
    for (const VaultItem &item : items) {
        if (item.type != CipherType::Login || !item.login || !item.login->username)
            continue;
        const QString address = item.login->username->trimmed().toLower();
        if (!emailPattern().match(address).hasMatch())
            continue;
        const auto it = index.constFind(address);
        if (it == index.cend()) {
            index.insert(address, addresses.size());
            addresses.append({address, {item}});
        } else {
            addresses[*it].second.append(item);
        }
    }
    return addresses;
}

QList<std::pair<QString, EmailCheckEntry>> readEmailResults(const QList<QJsonArray> &results)
{
    QList<std::pair<QString, EmailCheckEntry>> verdicts;
    QHash<QString, qsizetype> index;
    for (const QJsonArray &list : results) {
        for (const QJsonValue &value : list) {
            const QJsonObject result = JsonRead::object(value, "result");
            EmailCheckEntry entry;
            entry.isCompromised = JsonRead::flag(result, "isCompromised", false);
            for (const QJsonValue &breach : JsonRead::list(result, "breaches"))
                entry.breaches.append(BreachInfo::fromJson(JsonRead::object(breach, "breach")));
            const QString email = JsonRead::text(result, "email");
            if (const auto it = index.constFind(email); it != index.cend()) {
                // Replaces the verdict but keeps its place: for answers a, b, a the list is a with
                // the third verdict, then b.
                verdicts[*it].second = entry;
            } else {
                index.insert(email, verdicts.size());
                verdicts.append({email, entry});
            }
        }
    }
    return verdicts;
}

QList<DarkWebMonitoringVaultItem> breachedItems(const AddressItems &addresses,
                                                const QList<std::pair<QString, EmailCheckEntry>> &verdicts)
{
    // Points into addresses, which does not change during this call, so the item lists need not be
    // copied for the lookup.
    QHash<QString, const QList<VaultItem> *> itemsOf;
    for (const auto &[address, items] : addresses)
        itemsOf.insert(address, &items);
    QList<DarkWebMonitoringVaultItem> found;
    for (const auto &[email, entry] : verdicts) {
        if (!entry.isCompromised || entry.breaches.isEmpty())
            continue;
        const auto it = itemsOf.constFind(email);
        if (it == itemsOf.cend())
            continue;
        // Two logins under an address with three breaches give two entries, each with all three
        // breaches.
        for (const VaultItem &item : **it)
            found.append({item, email, entry.breaches});
    }
    return found;
}
