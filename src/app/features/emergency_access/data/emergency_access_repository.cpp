/*
 * Sends the emergency-access requests and turns the JSON answers into domain records. Each request
 * first awaits the account options built from the secure storage, then awaits the HTTP call and
 * reads the body. Confirming, approving and rejecting share one POST helper, because the server
 * answers each of them with the changed contact. Listing accepts an answer without data as an
 * empty list, whereas the other requests pass the response through ApiAnswer::required().
 */
#include "features/emergency_access/data/emergency_access_repository.h"

#include "core/network/account_auth.h"
#include "core/network/api_answer.h"
#include "core/network/json_read.h"

#include <QJsonArray>

namespace {

const QString kBase = QStringLiteral("/api/emergency-access");

// Keeps an id within one path segment: "a/b" becomes "a%2Fb". The encoded bytes are plain ASCII,
// so the Latin-1 conversion loses nothing.
QString encodedId(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace

EmergencyAccessRepository::EmergencyAccessRepository(std::shared_ptr<HttpClient> client, SecureStorageService &storage)
    : m_client(std::move(client)), m_storage(storage)
{
}

QCoro::Task<QList<EmergencyContact>> EmergencyAccessRepository::listContacts()
{
    // The coroutine's own shared pointer keeps the client alive across the awaits, even if the
    // repository is destroyed meanwhile.
    auto client = m_client;
    const HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    const HttpResponse response = co_await client->get(kBase, options);
    QList<EmergencyContact> contacts;
    // An empty body, a body that is not a JSON object, and a missing or null Data all give an
    // empty list.
    if (response.body.trimmed().isEmpty())
        co_return contacts;
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    if (!document.isObject())
        co_return contacts;
    const QJsonValue list = JsonRead::pascalOrCamel(document.object(), QStringLiteral("Data"));
    if (list.isUndefined() || list.isNull())
        co_return contacts;
    // Data of another kind throws, and so does a single bad record below: the caller gets the
    // whole list or a failure, not a part of it.
    if (!list.isArray())
        throw JsonTypeError(QStringLiteral("Data is not a list"));
    for (const QJsonValue &record : list.toArray()) {
        if (!record.isObject())
            throw JsonTypeError(QStringLiteral("contact record is not an object"));
        contacts.append(EmergencyContact::fromJson(record.toObject()));
    }
    co_return contacts;
}

QCoro::Task<EmergencyInvitationResult> EmergencyAccessRepository::invite(EmergencyAccessType type, QString email,
                                                                         QString name, int waitDays)
{
    auto client = m_client;
    const HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    const QJsonObject body{{QStringLiteral("GranteeName"), name},
                           {QStringLiteral("GranteeEmail"), email},
                           {QStringLiteral("AccessType"), emergencyAccessTypeWireText(type)},
                           {QStringLiteral("WaitTimeDays"), waitDays}};
    const HttpResponse response = co_await client->postJson(kBase, QJsonDocument(body), options);
    const QJsonObject answer = ApiAnswer::required(response, "an emergency contact's invitation").jsonObject();
    // Both Token and Access must be present with the right kind, otherwise the call throws even
    // though the server has already answered the invitation.
    const QJsonValue token = JsonRead::pascalOrCamel(answer, QStringLiteral("Token"));
    if (!token.isString())
        throw JsonTypeError(QStringLiteral("Token is not a text"));
    const QJsonValue access = JsonRead::pascalOrCamel(answer, QStringLiteral("Access"));
    if (!access.isObject())
        throw JsonTypeError(QStringLiteral("Access is not an object"));
    EmergencyContact::fromJson(access.toObject()); // must be a valid record; not kept
    co_return EmergencyInvitationResult{token.toString()};
}

// Path and body are taken by value because they are used only after the first await, when the
// caller's temporaries may be gone.
QCoro::Task<EmergencyContact> EmergencyAccessRepository::postForContact(QString path, QJsonDocument body)
{
    auto client = m_client;
    const HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    const HttpResponse response = co_await client->postJson(path, body, options);
    co_return EmergencyContact::fromJson(ApiAnswer::required(response, "an emergency contact's change").jsonObject());
}

QCoro::Task<EmergencyContact> EmergencyAccessRepository::confirm(QString id, QString keyEnvelope)
{
    return postForContact(kBase + QLatin1Char('/') + encodedId(id) + QStringLiteral("/confirm"),
                          QJsonDocument(QJsonObject{{QStringLiteral("KeyEnvelope"), keyEnvelope}}));
}

QCoro::Task<EmergencyContact> EmergencyAccessRepository::approve(QString id)
{
    // The empty braces pass a null JSON document, as approving needs nothing beyond the id in the
    // path.
    return postForContact(kBase + QLatin1Char('/') + encodedId(id) + QStringLiteral("/approve"), {});
}

QCoro::Task<EmergencyContact> EmergencyAccessRepository::reject(QString id)
{
    return postForContact(kBase + QLatin1Char('/') + encodedId(id) + QStringLiteral("/reject"), {});
}

QCoro::Task<> EmergencyAccessRepository::remove(QString id)
{
    auto client = m_client;
    const HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    const HttpResponse response = co_await client->deleteJson(kBase + QLatin1Char('/') + encodedId(id), {}, options);
    ApiAnswer::required(response, "removing an emergency contact");
}
