/*
 * Signs an account in and later re-derives its master key from what the sign-in stored. login
 * takes the parameters prelogin fetched, derives the key on a worker, installs it in
 * VaultCryptoService and sends the password grant. If a second factor is asked for, the exception
 * carries what loginWithTwoFactor needs to send the grant again with the code. Both steps end in
 * grantTokens, which sorts failures and stores tokens, e-mail, KDF parameters and protected user
 * key. verifyMasterPassword and rederiveMasterKey read the last three back through deriveFromStore
 * instead of asking the server for them.
 */
#include "features/auth/data/vaultwarden_auth_repository.h"

#include "core/config/server_config_notifier.h"
#include "core/crypto/crypto_primitives.h"
#include "core/crypto/kdf_bounds.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/network/server_http_client.h"
#include "features/auth/data/auth_exceptions.h"
#include "features/auth/data/current_device_display_name.h"
#include "foundation/worker/worker_runner.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>
#include <limits>

using Kind = HttpException::Kind;

namespace {

const QString kPreloginPath = QStringLiteral("/api/accounts/prelogin");
const QString kTokenPath = QStringLiteral("/identity/connect/token");
// The device table's entry for a Linux desktop application.
const QString kDeviceType = QStringLiteral("10");

// The UTF-8 of a secret, without leaving a copy in an ordinary buffer.
SecureBytes utf8Secret(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    SecureBytes bytes = SecureBytes::fromByteArray(utf8);
    std::memset(utf8.data(), 0, size_t(utf8.size()));
    return bytes;
}

// A failure before any answer other than a send or receive time-out, a refused certificate
// or a cancellation: the server is not where the configuration says.
bool isTransportFailure(const HttpException &error)
{
    switch (error.kind()) {
    case Kind::ConnectionError:
    case Kind::ConnectTimeout: return true;
    // With a response attached, something did answer at the address, so the failure is passed on
    // instead of being reported as a missing server.
    case Kind::Unknown: return !error.response();
    default: return false;
    }
}

// The two statuses read as the server turning the credentials down. What they mean in detail
// depends on the step: login looks into the body, loginWithTwoFactor does not.
bool isRefusal(const HttpException &error)
{
    return error.kind() == Kind::BadResponse && (error.status() == 400 || error.status() == 401);
}

// A 404 shows that a server answered but lacks the endpoint; prelogin and login report it with the
// full URL.
bool isNotFound(const HttpException &error)
{
    return error.kind() == Kind::BadResponse && error.status() == 404;
}

// Standard servers send the provider numbers as numbers or as digit strings.
QList<TwoFactorProvider> twoFactorProviders(const QJsonValue &value)
{
    if (!value.isArray())
        throw JsonTypeError(QStringLiteral("\"TwoFactorProviders\" is not a list"));
    QList<TwoFactorProvider> providers;
    for (const QJsonValue &item : value.toArray()) {
        int number = 0;
        bool ok = false;
        if (item.isDouble()) {
            const double d = item.toDouble();
            // The round trip through int refuses fractions: 1.5 becomes 1, which no longer equals
            // 1.5.
            ok = d == double(int(d));
            number = int(d);
        } else if (item.isString()) {
            // toInt reports through ok, so "1" passes while "1a" or an empty text ends in the
            // JsonTypeError below.
            number = item.toString().toInt(&ok);
        }
        if (!ok)
            throw JsonTypeError(QStringLiteral("\"TwoFactorProviders\" holds a value that is not an integer"));
        // Integers without a matching provider are dropped rather than refused: [0, "7", 5] gives
        // Authenticator and WebAuthn.
        if (const auto provider = twoFactorProviderFromValue(number))
            providers.append(*provider);
    }
    // An empty list, or one with unknown numbers only such as [5], still means that a second
    // factor is wanted, so the result is never empty.
    if (providers.isEmpty())
        providers.append(TwoFactorProvider::Authenticator);
    return providers;
}

QJsonDocument emailBody(const QString &email)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("email"), email}});
}

HttpRequestOptions authEmailHeader(const QString &email)
{
    // Current standard servers expect the account in this header as well.
    HttpRequestOptions options;
    options.headers.append(
        {"Auth-Email", email.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)});
    return options;
}

// The password grant with the device fields, in the order the server documents them.
// Built outside the coroutines (docs/coroutines.md, rule 3).
QList<QPair<QString, QString>> passwordGrantFields(const QString &email, const QString &passwordHash,
                                                   const QString &deviceId)
{
    // The "password" field carries the derived hash, not the master password. The offline_access
    // scope asks for a refresh token, which LoginResponse::fromJson requires.
    return {
        {QStringLiteral("grant_type"), QStringLiteral("password")},
        {QStringLiteral("username"), email},
        {QStringLiteral("password"), passwordHash},
        {QStringLiteral("scope"), QStringLiteral("api offline_access")},
        {QStringLiteral("client_id"), QStringLiteral("mobile")},
        {QStringLiteral("deviceType"), kDeviceType},
        {QStringLiteral("deviceIdentifier"), deviceId},
        {QStringLiteral("deviceName"), currentDeviceDisplayName()},
    };
}

// Repeats the whole password grant and appends the second factor, because the second step is a
// complete request of its own and not a continuation of the refused one.
QList<QPair<QString, QString>> twoFactorFields(const QString &email, const QString &passwordHash,
                                               const QString &deviceId, const QString &code, TwoFactorProvider provider,
                                               bool rememberDevice)
{
    QList<QPair<QString, QString>> fields = passwordGrantFields(email, passwordHash, deviceId);
    fields.append({QStringLiteral("twoFactorToken"), code});
    fields.append({QStringLiteral("twoFactorProvider"), QString::number(twoFactorProviderWireNumber(provider))});
    fields.append({QStringLiteral("twoFactorRemember"), rememberDevice ? QStringLiteral("1") : QStringLiteral("0")});
    return fields;
}

// Picks the exception for a refused password grant. An empty body means wrong credentials, while a
// body that is not a JSON object is a JsonTypeError. In an object, "device_wiped" is looked for
// first, so it wins even when providers are listed too; an object with neither means wrong
// credentials.
[[noreturn]] void throwRefusedSignIn(const HttpException &error, const QString &email, const QString &passwordHash,
                                     const QString &deviceId)
{
    const QByteArray body = error.body().trimmed();
    if (body.isEmpty())
        throw InvalidCredentialsException();
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        throw JsonTypeError(QStringLiteral("refused token answer is not a JSON object"));
    const QJsonObject json = doc.object();
    if (json.value(QStringLiteral("error")).toString() == QLatin1String("device_wiped"))
        throw DeviceWipedException();
    const QJsonValue providers = json.value(QStringLiteral("TwoFactorProviders"));
    // Null counts as no request for a second factor, but an empty list counts as one. The e-mail,
    // hash and device id travel in the exception so that the second step needs neither the
    // password nor another derivation.
    if (!providers.isUndefined() && !providers.isNull())
        throw TwoFactorRequiredException(twoFactorProviders(providers), email, passwordHash, deviceId);
    throw InvalidCredentialsException();
}

} // namespace

// The container is held through a QPointer, which becomes null once the container is destroyed.
// The storage is a plain reference and must outlive this object and its running tasks.
VaultwardenAuthRepository::VaultwardenAuthRepository(ProviderContainer *container, SecureStorageService &storage)
    : m_container(container), m_storage(storage)
{
}

// Static and fed by its arguments alone, because derive runs it on a worker thread. The e-mail
// acts as the salt, so callers must pass the same spelling each time: "Bob@x" and "bob@x" lead to
// different keys. Both algorithms give 32 bytes.
SecureBytes VaultwardenAuthRepository::deriveMasterKey(const QByteArray &emailBytes, const PreloginResponse &params,
                                                       const SecureBytes &passwordBytes)
{
    // Checked again although prelogin has done so, because the parameters may also come from the
    // settings store. An unknown kdf passes this check and is refused by the default branch below.
    if (!params.isWithinBounds())
        throw KdfOutOfRangeException();
    switch (params.kdf) {
    case PreloginResponse::kKdfPbkdf2Sha256:
        return pbkdf2Sha256(passwordBytes.view(), emailBytes, params.kdfIterations, 32);
    case PreloginResponse::kKdfArgon2id: {
        // The parameter is in MiB and the derivation takes KiB: an absent value gives 64 * 1024 =
        // 65536. Multiplying in 64 bits keeps a large int from overflowing before the range is
        // checked.
        const qint64 memoryKiB = qint64(params.kdfMemory.value_or(PreloginResponse::kDefaultArgon2MemoryMiB)) * 1024;
        const int parallelism = params.kdfParallelism.value_or(PreloginResponse::kDefaultArgon2Parallelism);
        // Guards the unsigned casts below, where -1 would turn into 4294967295.
        if (params.kdfIterations < 1 || memoryKiB < 1 || memoryKiB > std::numeric_limits<std::uint32_t>::max()
            || parallelism < 1)
            throw CryptoError(QStringLiteral("invalid Argon2id parameters"));
        // Hashing the e-mail gives a salt of 32 bytes for an address of any length; Argon2 needs
        // at least 8, which a very short address would not reach.
        return argon2id(passwordBytes.view(), sha256(emailBytes), std::uint32_t(params.kdfIterations),
                        std::uint32_t(memoryKiB), std::uint32_t(parallelism), 32);
    }
    default: throw UnsupportedOperationError(QStringLiteral("KDF type %1 non supportato").arg(params.kdf));
    }
}

// Swaps the usual roles: the master key is the PBKDF2 password and the master password is the
// salt, for a single round. The 32 bytes become 44 Base64 characters, the form in which the token
// request carries them.
QString VaultwardenAuthRepository::deriveMasterPasswordHash(const SecureBytes &masterKey,
                                                            const SecureBytes &passwordBytes)
{
    const SecureBytes hash = pbkdf2Sha256(masterKey.view(), passwordBytes.view(), 1, 32);
    return QString::fromLatin1(hash.toByteArray().toBase64());
}

QString VaultwardenAuthRepository::generateUuidV4()
{
    QByteArray bytes = randomBytes(16);
    // Random bits give way to the version in the upper half of byte 6 and to the variant in the
    // top two bits of byte 8: 0xAB becomes 0x4B in the first, 0xFF becomes 0xBF in the second.
    bytes[6] = char((uchar(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((uchar(bytes[8]) & 0x3F) | 0x80);
    const QByteArray hex = bytes.toHex();
    // The 32 hex digits are cut at 8, 12, 16 and 20 into the groups 8-4-4-4-12.
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20));
}

// Runs the derivation on the worker and hands back its result. login also asks for the password
// hash; deriveFromStore passes false, since no token request follows, and passwordHash then stays
// empty.
QCoro::Task<VaultwardenAuthRepository::Derived> VaultwardenAuthRepository::derive(QString email,
                                                                                  PreloginResponse params,
                                                                                  QString password, bool withHash)
{
    // Copies go to the worker; the derivation may take seconds and must not block the UI.
    WorkerRunner &worker = m_container->read(workerRunnerProvider);
    // The job owns all it uses and captures neither this object nor the container, as it runs on
    // another thread. The password crosses over as SecureBytes, not as a QString.
    auto job = [emailBytes = email.toUtf8(), params, passwordBytes = utf8Secret(password), withHash]() {
        Derived derived;
        derived.masterKey = deriveMasterKey(emailBytes, params, passwordBytes);
        if (withHash)
            derived.passwordHash = deriveMasterPasswordHash(derived.masterKey, passwordBytes);
        return derived;
    };
    co_return co_await worker.run(std::move(job));
}

// Takes the first address that is not blank, in the order active, internal, external. Without a
// configuration, or with all three blank, it throws, so callers need no check for a missing
// address.
QString VaultwardenAuthRepository::resolveBaseUrl() const
{
    const std::optional<ServerConfig> config = m_container ? m_container->read(serverConfigProvider).valueOrNull()
                                                           : std::nullopt;
    if (config) {
        for (const std::optional<QString> &candidate :
             {config->activeUrl(), config->internalUrl(), config->externalUrl()}) {
            if (!candidate || candidate->trimmed().isEmpty())
                continue;
            QString url = candidate->trimmed();
            // The request paths begin with a slash, so one left here would be doubled: "
            // host/base// " is returned as "host/base".
            while (url.endsWith(QLatin1Char('/')))
                url.chop(1);
            return url;
        }
    }
    throw NoServerConfiguredException();
}

std::shared_ptr<HttpClient> VaultwardenAuthRepository::buildHttpClient(const QString &baseUrl) const
{
    const std::optional<ServerConfig> config = m_container ? m_container->read(serverConfigProvider).valueOrNull()
                                                           : std::nullopt;
    // Without a loaded configuration a default ServerConfig supplies the time-outs. They are held
    // in seconds and the client takes milliseconds, so 10 becomes 10000.
    const ServerConfig effective = config.value_or(ServerConfig());
    // No failover: the sign-in goes to the address it resolved.
    return createServerHttpClient(config, {.baseUrl = baseUrl,
                                           .connectTimeoutMs = 1000 * effective.connectTimeoutSeconds(),
                                           .receiveTimeoutMs = 1000 * effective.receiveTimeoutSeconds(),
                                           .headers = {{"Content-Type", "application/json"}}});
}

// An id once stored is used again, so the server sees the same device at the next sign-in. A new
// one is saved before it is returned; if saving throws, the sign-in ends before an id that was not
// kept has been sent.
QCoro::Task<QString> VaultwardenAuthRepository::getOrCreateDeviceId()
{
    if (const std::optional<QString> stored = co_await m_storage.getDeviceIdentifier())
        co_return *stored;
    const QString created = generateUuidV4();
    co_await m_storage.saveDeviceIdentifier(created);
    co_return created;
}

// First step of a sign-in: fetches the KDF parameters that login needs for deriving the key. The
// address is normalized as in login, so both steps ask about the same account.
QCoro::Task<PreloginResponse> VaultwardenAuthRepository::prelogin(QString email)
{
    const QString normalized = normalizeEmail(email);
    const QString baseUrl = resolveBaseUrl();
    const auto client = buildHttpClient(baseUrl);

    std::optional<HttpResponse> response;
    std::optional<HttpException> failure;
    try {
        response = co_await client->postJson(kPreloginPath, emailBody(normalized));
    } catch (const HttpException &error) {
        failure = error;
    }
    // Three cases are told apart: no server at the address, a server without this endpoint, and
    // anything else, which is thrown on as it came.
    if (failure) {
        if (isTransportFailure(*failure))
            throw NoServerConfiguredException();
        if (isNotFound(*failure))
            throw ServerEndpointNotFoundException(baseUrl + kPreloginPath);
        throw *failure;
    }
    const PreloginResponse params = PreloginResponse::fromJson(response->jsonObject());
    // Costs outside the bounds end the sign-in here, before the caller starts a derivation with
    // them.
    if (!params.isWithinBounds())
        throw KdfOutOfRangeException();
    co_return params;
}

// Awaits the request here instead of returning its task, so that the client, a local of this
// coroutine, lives until the answer has arrived.
QCoro::Task<HttpResponse> VaultwardenAuthRepository::postToken(QString baseUrl, QString email,
                                                               QList<QPair<QString, QString>> fields)
{
    const auto client = buildHttpClient(baseUrl);
    co_return co_await client->postForm(kTokenPath, fields, authEmailHeader(email));
}

// Installs the master key before asking for the tokens. When the server then wants a second
// factor, the key is already in VaultCryptoService, and loginWithTwoFactor can finish without the
// password.
QCoro::Task<LoginResponse> VaultwardenAuthRepository::login(QString email, QString masterPassword,
                                                            PreloginResponse prelogin)
{
    // One spelling serves as salt, user name, header and stored e-mail; a later unlock derives the
    // same key only because of that.
    const QString normalized = normalizeEmail(email);
    VaultCryptoService &crypto = m_container->read(vaultCryptoServiceProvider);
    // Read before the first suspension. Taken any later, a lock during the derivation would go
    // unnoticed by the comparison below.
    const quint64 session = crypto.session();
    Derived derived = co_await derive(normalized, prelogin, masterPassword, true);
    // A sign-out or lock while the key was derived wins: the key is not installed.
    if (crypto.session() != session)
        throw StateError(QStringLiteral("Session ended during sign-in"));
    crypto.setMasterKey(derived.masterKey);
    // This coroutine stays suspended through the token request, so its own key is cleared now;
    // from here on only the password hash is needed.
    derived.masterKey.clear();

    const QString deviceId = co_await getOrCreateDeviceId();
    // Named locals, not converted temporaries (docs/coroutines.md, rule 3).
    QList<QPair<QString, QString>> fields = passwordGrantFields(normalized, derived.passwordHash, deviceId);
    // Holds its own copies, since it is called after the request has come back. Time-outs and
    // statuses other than 400, 401 and 404 fall through without an exception.
    std::function<void(const HttpException &)> throwMapped = [normalized, passwordHash = derived.passwordHash,
                                                              deviceId](const HttpException &failure) {
        if (isRefusal(failure))
            throwRefusedSignIn(failure, normalized, passwordHash, deviceId);
        if (isNotFound(failure))
            throw ServerEndpointNotFoundException(failure.request().url().toString());
    };
    LoginResponse answer = co_await grantTokens(normalized, std::move(fields), prelogin, std::move(throwMapped));
    co_return answer;
}

// Sends the grant again with the code, using the values from the TwoFactorRequiredException. The
// e-mail must be the normalized one: it is sent and stored as given, and deriveFromStore later
// uses it as the salt. No key is derived or installed here; that was done by the login before it.
QCoro::Task<LoginResponse> VaultwardenAuthRepository::loginWithTwoFactor(QString code, QString deviceIdentifier,
                                                                         QString email, QString passwordHash,
                                                                         TwoFactorProvider provider,
                                                                         bool rememberDevice, PreloginResponse prelogin)
{
    QList<QPair<QString, QString>> fields = twoFactorFields(email, passwordHash, deviceIdentifier, code, provider,
                                                            rememberDevice);
    std::function<void(const HttpException &)> throwMapped = [](const HttpException &failure) {
        // Unlike in login, a refusal is not looked into: 400 and 401 both become
        // InvalidCredentialsException, and a 404 stays the HttpException it was.
        if (isRefusal(failure))
            throw InvalidCredentialsException();
    };
    LoginResponse answer = co_await grantTokens(email, std::move(fields), prelogin, std::move(throwMapped));
    co_return answer;
}

QCoro::Task<LoginResponse> VaultwardenAuthRepository::grantTokens(
    QString email, QList<QPair<QString, QString>> fields, PreloginResponse prelogin,
    std::function<void(const HttpException &)> throwMapped)
{
    // Resolved outside the try block; a missing configuration leaves directly as
    // NoServerConfiguredException.
    const QString baseUrl = resolveBaseUrl();
    std::optional<HttpResponse> response;
    std::optional<HttpException> failure;
    try {
        response = co_await postToken(baseUrl, email, fields);
    } catch (const HttpException &error) {
        failure = error;
    }
    if (failure) {
        if (isTransportFailure(*failure))
            throw NoServerConfiguredException();
        // Transport failures are already gone at this point. If the mapper returns without
        // throwing, the next line throws the original exception.
        throwMapped(*failure);
        throw *failure;
    }
    const LoginResponse answer = LoginResponse::fromJson(response->jsonObject());
    // A sign-in counts as done only once its data are stored: a failed write is thrown from here
    // although the server has granted the tokens.
    co_await storeSignIn(answer, email, prelogin);
    co_return answer;
}

QCoro::Task<> VaultwardenAuthRepository::storeSignIn(LoginResponse response, QString email, PreloginResponse prelogin)
{
    // Started together; every store is awaited, so one failing leaves the others done.
    std::vector<QCoro::Task<>> writes;
    writes.push_back(m_storage.saveTokens(response.accessToken, response.refreshToken));
    writes.push_back(m_storage.saveUserEmail(email));
    writes.push_back(m_storage.saveKdfInfo(QString::fromUtf8(prelogin.toJsonText())));
    // An answer may come without a key; nothing is then written for it.
    if (response.vaultKey)
        writes.push_back(m_storage.saveVaultProfileKey(*response.vaultKey));
    std::exception_ptr firstFailure;
    // Each await has its own try block, so a failure does not skip the tasks after it. The
    // exception kept is the first in list order, not in time: if the e-mail and the KDF writes
    // both fail, the one for the e-mail is thrown.
    for (auto &write : writes) {
        try {
            co_await std::move(write);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

// Asks the store to delete the tokens and does nothing else: it sends no request to the server and
// does not itself clear the key in VaultCryptoService.
QCoro::Task<> VaultwardenAuthRepository::logout()
{
    co_await m_storage.deleteTokens();
}

// Rebuilds the master key from the entries storeSignIn wrote. A missing entry or unfit KDF text
// gives no value; numbers out of range and failed derivations throw, and both callers turn either
// outcome into false. protectedUserKey is written after several suspensions, so it must point to
// something that lives until the task ends, such as a local of the awaiting coroutine.
QCoro::Task<std::optional<SecureBytes>> VaultwardenAuthRepository::deriveFromStore(QString masterPassword,
                                                                                   QString *protectedUserKey)
{
    const std::optional<QString> kdfInfo = co_await m_storage.getKdfInfo();
    const std::optional<QString> userKey = co_await m_storage.getVaultProfileKey();
    const std::optional<QString> email = co_await m_storage.getUserEmail();
    if (!kdfInfo || !userKey || !email)
        co_return std::nullopt;

    const QJsonDocument doc = QJsonDocument::fromJson(kdfInfo->toUtf8());
    if (!doc.isObject())
        co_return std::nullopt;
    const QJsonObject json = doc.object();
    // Compared without a conversion: a huge double does not fit any integer type.
    auto isInt = [](const QJsonValue &v) { return v.isDouble() && v.toDouble() == std::trunc(v.toDouble()); };
    // toJsonText writes absent values as null, so null is accepted. A key left out altogether is
    // not, because an undefined value is neither null nor a number.
    auto intOrNull = [&](const QString &key) { return json.value(key).isNull() || isInt(json.value(key)); };
    if (!isInt(json.value(QStringLiteral("kdf"))) || !isInt(json.value(QStringLiteral("kdfIterations")))
        || !intOrNull(QStringLiteral("kdfMemory")) || !intOrNull(QStringLiteral("kdfParallelism")))
        co_return std::nullopt;
    // The checks above let any whole number through; 3000000000 passes them but exceeds int, and
    // fromJson throws KdfOutOfRangeException for it.
    const PreloginResponse params = PreloginResponse::fromJson(json);

    *protectedUserKey = *userKey;
    Derived derived = co_await derive(*email, params, masterPassword, false);
    // A member of a local is not moved by co_return on its own, hence the explicit move.
    co_return std::move(derived.masterKey);
}

QCoro::Task<bool> VaultwardenAuthRepository::verifyMasterPassword(QString masterPassword)
{
    try {
        QString userKey;
        std::optional<SecureBytes> masterKey = co_await deriveFromStore(masterPassword, &userKey);
        if (!masterKey)
            co_return false;
        // The derived key is moved into the check and, unlike in rederiveMasterKey, never passed
        // to setMasterKey.
        co_return co_await m_container->read(vaultCryptoServiceProvider)
            .verifyMasterKey(std::move(*masterKey), userKey);
    } catch (const std::exception &) {
        // A password that does not open the stored key data fails the same way as any other
        // failure of the check: false, and nothing changes.
        co_return false;
    }
}

// Unlocks without a new sign-in. False covers missing store data, a wrong password, a lock in the
// meantime and any other standard exception, so the caller cannot tell these apart.
QCoro::Task<bool> VaultwardenAuthRepository::rederiveMasterKey(QString masterPassword)
{
    try {
        QString userKey;
        VaultCryptoService &crypto = m_container->read(vaultCryptoServiceProvider);
        // Taken before the derivation starts, for the same reason as in login.
        const quint64 session = crypto.session();
        std::optional<SecureBytes> masterKey = co_await deriveFromStore(masterPassword, &userKey);
        // A lock while the key was derived wins: the key is not installed.
        if (!masterKey || crypto.session() != session)
            co_return false;
        // unlockVault is given only the protected user key, so the master key that opens it has to
        // be installed first. An exception from unlocking ends in false.
        crypto.setMasterKey(*masterKey);
        masterKey->clear();
        co_await crypto.unlockVault(userKey);
        co_return true;
    } catch (const std::exception &) {
        // A password that does not open the stored key data fails the same way as any other
        // failure of the check: false, and nothing changes.
        co_return false;
    }
}
