#include "features/import/data/one_password_provider.h"

#include "core/errors.h"
#include "features/import/data/third_party_prompts.h"
#include "features/import/domain/third_party_vault_service.h"
#include "platform/clock/clock.h"
#include "platform/keychain/secret_service_keychain.h"
#include "platform/process/program_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kOp = QStringLiteral("op");

[[noreturn]] void badType(const QString &key)
{
    throw FormatError(QStringLiteral("1Password item list: \"%1\" has an unexpected type").arg(key));
}

// A text value: absent (or null) gives nothing; any other type fails the whole list.
std::optional<QString> textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        badType(key);
    return value.toString();
}

// An array of objects: absent (or null) gives an empty list.
QList<QJsonObject> objectsOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        badType(key);
    QList<QJsonObject> objects;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            badType(key);
        objects.append(element.toObject());
    }
    return objects;
}

// The value of the last field with the purpose; nothing when none has it.
std::optional<QString> fieldFor(const QList<QJsonObject> &fields, const QString &purpose)
{
    std::optional<std::optional<QString>> found;
    for (const QJsonObject &field : fields) {
        if (textOf(field, QStringLiteral("purpose")) == purpose)
            found = textOf(field, QStringLiteral("value"));
    }
    return found.value_or(std::nullopt);
}

VaultItem itemOf(const QJsonObject &object, const QDateTime &now)
{
    VaultItem item;
    item.id = textOf(object, QStringLiteral("id")).value_or(QString());
    item.type = CipherType::login;
    item.name = textOf(object, QStringLiteral("title")).value_or(QString());
    const QList<QJsonObject> fields = objectsOf(object, QStringLiteral("fields"));
    LoginDetails login;
    login.username = fieldFor(fields, QStringLiteral("USERNAME"));
    login.password = fieldFor(fields, QStringLiteral("PASSWORD"));
    const QList<QJsonObject> urls = objectsOf(object, QStringLiteral("urls"));
    if (!urls.isEmpty()) {
        const std::optional<QString> href = textOf(urls.first(), QStringLiteral("href"));
        if (href && !href->isEmpty())
            login.uris = {*href};
    }
    item.login = login;
    const std::optional<QString> notes = textOf(object, QStringLiteral("notes"));
    if (notes && !notes->isEmpty())
        item.notes = notes;
    item.revisionDate = now;
    return item;
}

QString trimmedText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

QList<VaultItem> onePasswordItemsFromJson(const QByteArray &json, const QDateTime &now)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("1Password item list: %1").arg(error.errorString()));
    if (!document.isArray())
        throw FormatError(QStringLiteral("1Password item list is not a JSON array"));
    QList<VaultItem> items;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            throw FormatError(QStringLiteral("1Password item list holds an element that is not an object"));
        items.append(itemOf(element.toObject(), now));
    }
    return items;
}

QCoro::Task<bool> OnePasswordProvider::isConnected()
{
    try {
        QCoro::Task<std::optional<QString>> reading = m_d.keychain->read(kOpSessionTokenKey);
        const std::optional<QString> token = co_await reading;
        if (!token || token->isEmpty())
            co_return false;
        QCoro::Task<ProgramResult> checking =
            m_d.runner->run(kOp, {QStringLiteral("whoami")}, {{QStringLiteral("OP_SESSION"), *token}}, m_d.signInLimit);
        const ProgramResult result = co_await checking;
        co_return result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> OnePasswordProvider::connect(QPointer<QObject> context)
{
    if (!context)
        co_return;
    QCoro::Task<std::optional<std::pair<QString, QString>>> asking = m_d.prompts->askOnePasswordAccount(context);
    const std::optional<std::pair<QString, QString>> account = co_await asking;
    if (!account)
        co_return;
    const QString url = account->first.trimmed();
    const QString email = account->second.trimmed();
    QCoro::Task<ProgramResult> signingIn =
        m_d.runner->run(kOp, {QStringLiteral("signin"), QStringLiteral("--account"), url, QStringLiteral("--raw")},
                        {{QStringLiteral("OP_ACCOUNT"), email}}, m_d.signInLimit);
    const ProgramResult result = co_await signingIn;
    if (result.exitCode != 0)
        throw CodedException(QStringLiteral("op signin failed: ") + trimmedText(result.standardError));
    const QString token = trimmedText(result.standardOutput);
    if (token.isEmpty())
        throw CodedException(QStringLiteral("op signin returned empty token"));
    QCoro::Task<> storingToken = m_d.keychain->write(kOpSessionTokenKey, token);
    co_await storingToken;
    QCoro::Task<> storingUrl = m_d.keychain->write(kOpAccountUrlKey, url);
    co_await storingUrl;
}

QCoro::Task<> OnePasswordProvider::disconnect()
{
    QCoro::Task<> removingToken = m_d.keychain->remove(kOpSessionTokenKey);
    co_await removingToken;
    QCoro::Task<> removingUrl = m_d.keychain->remove(kOpAccountUrlKey);
    co_await removingUrl;
}

QCoro::Task<QString> OnePasswordProvider::_sessionToken()
{
    QCoro::Task<std::optional<QString>> reading = m_d.keychain->read(kOpSessionTokenKey);
    const std::optional<QString> token = co_await reading;
    if (!token || token->isEmpty())
        throw StateError(QStringLiteral("1Password not connected"));
    co_return *token;
}

QCoro::Task<QList<VaultItem>> OnePasswordProvider::loadItems()
{
    QCoro::Task<QString> gettingToken = _sessionToken();
    const QString token = co_await gettingToken;
    QCoro::Task<ProgramResult> listing =
        m_d.runner->run(kOp, {QStringLiteral("item"), QStringLiteral("list"), QStringLiteral("--format=json")},
                        {{QStringLiteral("OP_SESSION"), token}}, m_d.listLimit);
    const ProgramResult result = co_await listing;
    if (result.exitCode != 0)
        throw CodedException(QStringLiteral("op item list failed: ") + trimmedText(result.standardError));
    co_return onePasswordItemsFromJson(result.standardOutput, m_d.clock->now());
}

const Provider<IThirdPartyVaultProvider> onePasswordProviderProvider{
    [](Ref &ref) -> std::shared_ptr<IThirdPartyVaultProvider> {
        OnePasswordProvider::Dependencies d;
        d.keychain = &ref.read(keychainProvider);
        d.runner = &ref.read(programRunnerProvider);
        d.prompts = &ref.read(thirdPartyPromptsProvider);
        d.clock = &ref.read(clockProvider);
        return std::make_shared<OnePasswordProvider>(d);
    }};
