/*
 * Talks to the server's secrets endpoints and turns its JSON into secrets, projects and machine
 * accounts. Creating and updating go through send(), listing goes through fetchList(), and
 * deletions make their own request. Secret fields and project names are encrypted before they
 * leave and decrypted from the answer, so a caller gets back what the server stored rather than
 * what it passed in. Calls suspend several times, so m_lifetime serves as a token by which a
 * resumed coroutine can tell that the repository has been destroyed.
 */
#include "features/secrets_manager/data/secrets_repository.h"

#include "core/errors.h"
#include "core/network/account_auth.h"
#include "core/network/api_answer.h"

#include <QJsonArray>

namespace {

const QString kSecrets = QStringLiteral("/api/secrets/items");
const QString kProjects = QStringLiteral("/api/secrets/projects");
const QString kAccounts = QStringLiteral("/api/secrets/machine-accounts");

// The id is escaped to remain one path segment: "a/b" under the secrets path becomes
// "/api/secrets/items/a%2Fb".
QString itemPath(const QString &base, const QString &id)
{
    return base + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Throws instead of skipping, so a single malformed element fails the whole list and no entry goes
// missing unnoticed.
QJsonObject requireObject(const QJsonValue &value)
{
    if (!value.isObject())
        throw JsonTypeError(QStringLiteral("list element is not an object"));
    return value.toObject();
}

} // namespace

SecretsRepository::SecretsRepository(std::shared_ptr<HttpClient> client, SecureStorageService &storage,
                                     VaultCryptoService &crypto, Clock &clock)
    : m_client(std::move(client)), m_storage(storage), m_crypto(crypto), m_clock(clock)
{
}

// The "Z" is appended as text, so the time must be converted to UTC first. 02:00 at offset +02:00
// on 1 January 2030 gives "2030-01-01T00:00:00.000Z".
QString SecretsRepository::expiryText(const QDateTime &expiry)
{
    return expiry.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

namespace {

// Takes the caller's local weak pointer, not the member, because after a wait the member itself
// may be gone.
void requireAlive(const std::weak_ptr<char> &lifetime)
{
    if (lifetime.expired())
        throw StateError(QStringLiteral("secrets_repository_closed"));
}

} // namespace

QCoro::Task<QJsonObject> SecretsRepository::send(QByteArray method, QString path, QJsonObject body)
{
    // Both copies are made before the first wait. The shared client keeps the connection object
    // alive for the request even if the repository goes, and the weak pointer does not prolong the
    // repository's life.
    auto client = m_client;
    const std::weak_ptr<char> lifetime = m_lifetime;
    HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    requireAlive(lifetime);
    const QJsonDocument document(body);
    HttpResponse response;
    // Any method other than "POST" is sent as a PUT, so a new verb needs its own branch here.
    if (method == "POST")
        response = co_await client->postJson(path, document, options);
    else
        response = co_await client->putJson(path, document, options);
    // Checked again for the callers' sake: they go straight on to decrypt the answer with
    // m_crypto.
    requireAlive(lifetime);
    co_return ApiAnswer::required(response, "a secrets manager change").jsonObject(); // an empty answer is a failure
}

QCoro::Task<QJsonArray> SecretsRepository::fetchList(QString path, QUrlQuery query)
{
    auto client = m_client;
    const std::weak_ptr<char> lifetime = m_lifetime;
    HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    requireAlive(lifetime);
    // Set after the account options arrive, since those are what the query is added to.
    options.query = query;
    const HttpResponse response = co_await client->get(path, options);
    requireAlive(lifetime);
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    // A body that is not an object, or whose "Data" is not an array, reads as an empty list and
    // not as an error.
    if (!document.isObject())
        co_return QJsonArray();
    const QJsonValue list = secretsField(document.object(), "Data");
    co_return list.isArray() ? list.toArray() : QJsonArray();
}

QCoro::Task<Secret> SecretsRepository::decryptSecret(QJsonObject json)
{
    Secret secret;
    secret.id = secretsId(json);
    secret.projectId = secretsText(json, "ProjectId");
    const std::optional<QString> key = secretsText(json, "Key");
    const std::optional<QString> value = secretsText(json, "Value");
    const std::optional<QString> note = secretsText(json, "Note");
    // A missing field is passed on as empty text, and a result of none also becomes empty, so the
    // secret stays in the list with a blank key or value.
    const std::optional<QString> plainKey = co_await m_crypto.decryptString(key.value_or(QString()));
    const std::optional<QString> plainValue = co_await m_crypto.decryptString(value.value_or(QString()));
    secret.key = plainKey.value_or(QString());
    secret.value = plainValue.value_or(QString());
    // The note differs from key and value: absent, undecryptable and empty all end as none, so
    // callers have just one form of "no note" to handle.
    if (note) {
        std::optional<QString> plainNote = co_await m_crypto.decryptString(*note);
        if (plainNote && !plainNote->isEmpty())
            secret.note = plainNote;
    }
    co_return secret;
}

QCoro::Task<SecretsProject> SecretsRepository::decryptProject(QJsonObject json)
{
    SecretsProject project;
    project.id = secretsId(json);
    const std::optional<QString> name = secretsText(json, "Name");
    const std::optional<QString> plainName = co_await m_crypto.decryptString(name.value_or(QString()));
    project.name = plainName.value_or(QString());
    // A project without a readable date counts as updated now, taken from the injected clock so
    // that the time can be controlled.
    project.updatedAt = secretsDate(json, "UpdatedAt").value_or(m_clock.now().toUTC());
    co_return project;
}

QCoro::Task<QJsonObject> SecretsRepository::encryptSecret(QString key, QString value, std::optional<QString> note)
{
    QJsonObject body;
    const QString keyCipher = co_await m_crypto.encryptString(key);
    body.insert(QStringLiteral("Key"), keyCipher);
    const QString valueCipher = co_await m_crypto.encryptString(value);
    body.insert(QStringLiteral("Value"), valueCipher);
    // An empty note is left out altogether. The two callers then fill the gap differently, so
    // "Note" must not be given a default here.
    if (note && !note->isEmpty()) {
        const QString noteCipher = co_await m_crypto.encryptString(*note);
        body.insert(QStringLiteral("Note"), noteCipher);
    }
    co_return body;
}

QCoro::Task<QList<Secret>> SecretsRepository::listSecrets(std::optional<QString> projectId)
{
    QUrlQuery query;
    // Without a project the query stays empty and the request names no filter.
    if (projectId)
        query.addQueryItem(QStringLiteral("projectId"), *projectId);
    const QJsonArray list = co_await fetchList(kSecrets, query);
    QList<Secret> secrets;
    for (const QJsonValue &element : list) {
        // Decrypted one after the other, which keeps the server's order.
        Secret secret = co_await decryptSecret(requireObject(element));
        secrets << secret;
    }
    co_return secrets;
}

QCoro::Task<Secret> SecretsRepository::createSecret(QString key, std::optional<QString> note,
                                                    std::optional<QString> projectId, QString value)
{
    QJsonObject body = co_await encryptSecret(key, value, note);
    // A new secret without a note says so with an explicit null, and the project below does the
    // same.
    if (!body.contains(QStringLiteral("Note")))
        body.insert(QStringLiteral("Note"), QJsonValue::Null);
    body.insert(QStringLiteral("ProjectId"), projectId ? QJsonValue(*projectId) : QJsonValue(QJsonValue::Null));
    const QJsonObject answer = co_await send("POST", kSecrets, body);
    co_return co_await decryptSecret(answer);
}

QCoro::Task<Secret> SecretsRepository::updateSecret(QString id, QString key, std::optional<QString> note,
                                                    std::optional<QString> projectId, QString value)
{
    // The server keeps the project when the key is left out, and clears the note on "".
    QJsonObject body = co_await encryptSecret(key, value, note);
    // This is a bare empty string, not the cipher of one, because it is an instruction to the
    // server and not content.
    if (!body.contains(QStringLiteral("Note")))
        body.insert(QStringLiteral("Note"), QString());
    // A `projectId` of none therefore means "leave as it is"; this call cannot take a secret out
    // of its project.
    if (projectId)
        body.insert(QStringLiteral("ProjectId"), *projectId);
    const QJsonObject answer = co_await send("PUT", itemPath(kSecrets, id), body);
    co_return co_await decryptSecret(answer);
}

QCoro::Task<> SecretsRepository::deleteSecret(QString id)
{
    auto client = m_client;
    const std::weak_ptr<char> lifetime = m_lifetime;
    const HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    requireAlive(lifetime);
    const HttpResponse response = co_await client->deleteJson(itemPath(kSecrets, id), {}, options);
    // Nothing is returned to the caller, so the answer is only checked.
    ApiAnswer::required(response, "deleting a secret");
}

QCoro::Task<QList<SecretsProject>> SecretsRepository::listProjects()
{
    const QJsonArray list = co_await fetchList(kProjects);
    QList<SecretsProject> projects;
    for (const QJsonValue &element : list) {
        SecretsProject project = co_await decryptProject(requireObject(element));
        projects << project;
    }
    co_return projects;
}

QCoro::Task<SecretsProject> SecretsRepository::createProject(QString name)
{
    // Awaited before the braces (docs/coroutines.md, rule 1).
    const QString cipher = co_await m_crypto.encryptString(name);
    const QJsonObject body{{QStringLiteral("Name"), cipher}};
    const QJsonObject answer = co_await send("POST", kProjects, body);
    // Decrypting the answer also supplies the id and date, which the request did not contain.
    co_return co_await decryptProject(answer);
}

QCoro::Task<SecretsProject> SecretsRepository::updateProject(QString id, QString name)
{
    // Awaited before the braces (docs/coroutines.md, rule 1).
    const QString cipher = co_await m_crypto.encryptString(name);
    const QJsonObject body{{QStringLiteral("Name"), cipher}};
    // The name is the only field sent; the id travels in the path.
    const QJsonObject answer = co_await send("PUT", itemPath(kProjects, id), body);
    co_return co_await decryptProject(answer);
}

QCoro::Task<> SecretsRepository::deleteProject(QString id)
{
    // Held locally so the client outlives the wait for the account options and the request.
    auto client = m_client;
    const HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    const HttpResponse response = co_await client->deleteJson(itemPath(kProjects, id), {}, options);
    ApiAnswer::required(response, "deleting a project");
}

QCoro::Task<QList<MachineAccount>> SecretsRepository::listMachineAccounts()
{
    const QJsonArray list = co_await fetchList(kAccounts);
    QList<MachineAccount> accounts;
    // Machine accounts are read directly from the JSON with no decryption step, unlike secrets and
    // projects.
    for (const QJsonValue &element : list)
        accounts << MachineAccount::fromJson(requireObject(element));
    co_return accounts;
}

QCoro::Task<MachineAccountWithToken> SecretsRepository::createMachineAccount(std::optional<QDateTime> expiry,
                                                                             QString name, QStringList projectIds)
{
    // The name goes out as given, not encrypted. An account without an expiry sends an explicit
    // null.
    const QJsonObject body{
        {QStringLiteral("Name"), name},
        {QStringLiteral("ProjectIds"), QJsonArray::fromStringList(projectIds)},
        {QStringLiteral("ExpiresAt"), expiry ? QJsonValue(expiryText(*expiry)) : QJsonValue(QJsonValue::Null)}};
    const QJsonObject answer = co_await send("POST", kAccounts, body);
    MachineAccount::fromJson(answer); // the new account must read; only its token is returned
    const QJsonValue token = secretsField(answer, "Token");
    if (!token.isString()) {
        // An account whose token nobody can ever see is only a risk: take it back at once.
        const QString id = secretsId(answer);
        // Without an id there is nothing to address the deletion to, but the call still fails
        // below. The deletion is awaited first, so if it throws, that error reaches the caller in
        // place of the missing token's.
        if (!id.isEmpty())
            co_await deleteMachineAccount(id);
        throw CodedException(QStringLiteral("machine_account_token_missing"));
    }
    co_return MachineAccountWithToken{token.toString()};
}

QCoro::Task<MachineAccount> SecretsRepository::updateMachineAccount(bool disabled, QString id)
{
    const QJsonObject body{{QStringLiteral("Disabled"), disabled}};
    const QJsonObject answer = co_await send("PUT", itemPath(kAccounts, id), body);
    co_return MachineAccount::fromJson(answer);
}

QCoro::Task<> SecretsRepository::deleteMachineAccount(QString id)
{
    auto client = m_client;
    const HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    const HttpResponse response = co_await client->deleteJson(itemPath(kAccounts, id), {}, options);
    ApiAnswer::required(response, "deleting a machine account");
}
