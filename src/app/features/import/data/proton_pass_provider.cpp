/*
 * Signs in to a Proton account with SRP, keeps what the sign-in yields in the keychain, and later
 * turns the account's shares into vault items. connect() hands the account to srpAuth(), which
 * checks the server's group and proof before it stores tokens and then has setupUserKey() store
 * the private key and its passphrase. loadItems() takes its secrets from those keychain entries
 * alone: the passphrase unlocks the private key, that opens the share keys, and those open the
 * items. The group check, the passphrase derivation and the decryption run on the worker while the
 * coroutine waits.
 */
#include "features/import/data/proton_pass_provider.h"

#include "core/coded_failures.h"
#include "core/crypto/crypto_primitives.h"
#include "core/crypto/srp6a.h"
#include "core/network/json_read.h"
#include "core/network/service_http_client.h"
#include "features/import/data/openpgp/pgp_message.h"
#include "features/import/data/openpgp/pgp_secret_key.h"
#include "core/storage/owned_storage_registry.h"
#include "features/import/data/proton_key_passphrase.h"
#include "features/import/data/proton_pass_answers.h"
#include "features/import/data/third_party_prompts.h"
#include "features/import/domain/third_party_vault_service.h"
#include "foundation/worker/worker_runner.h"
#include "platform/clock/clock.h"
#include "platform/keychain/secret_service_keychain.h"

#include <QUrl>

namespace {

// Erased with everything else of this device when a remote wipe comes.
const OwnedStorageRegistration ownedByProtonPass({.keychainKeys = {kProtonAccessTokenKey, kProtonRefreshTokenKey,
                                                                   kProtonKeyPassphraseKey, kProtonPrivateKeyKey},
                                                  .preferenceKeys = {}});

// Below this a modulus no longer keeps the password from an offline search.
constexpr int kProtonMinimumModulusBits = 2048;
// Fixed here and not taken from the server's answer; the group check and the proof must use the
// same value, or the check would vouch for another group than the one used.
constexpr unsigned kProtonSrpGenerator = 2;

// The token travels with each request and not in the client, so the one cached client also serves
// the sign-in calls, which have no token yet.
HttpRequestOptions protonBearer(const QString &accessToken)
{
    HttpRequestOptions options;
    options.headers = {{"Authorization", "Bearer " + accessToken.toUtf8()}};
    return options;
}

// An id "a/b" with the tail "/keys" gives "/pass/v1/share/a%2Fb/keys". The tail is appended as it
// stands, so it brings its own leading slash.
QString protonSharePath(const QString &shareId, const char *tail)
{
    // The id comes from the service: encoded so that it names one path segment and nothing more.
    return QStringLiteral("/pass/v1/share/") + QString::fromLatin1(QUrl::toPercentEncoding(shareId))
           + QLatin1String(tail);
}

} // namespace

ProtonPassProvider::ProtonPassProvider(Dependencies dependencies) : m_d(std::move(dependencies)) {}

ProtonPassProvider::~ProtonPassProvider() = default;

// Built on first use and then shared by every call, so the root address and the limits are read
// only once. Limits has no separate bound for sending: the receive bound serves both directions.
std::shared_ptr<HttpClient> ProtonPassProvider::httpClient()
{
    if (!m_client)
        m_client = createServiceHttpClient({.baseUrl = m_d.apiRoot,
                                            .connectTimeoutMs = m_d.limits.connectMs,
                                            .sendTimeoutMs = m_d.limits.receiveMs,
                                            .receiveTimeoutMs = m_d.limits.receiveMs,
                                            .maxBodyBytes = m_d.limits.maxBodyBytes,
                                            .totalTimeoutMs = m_d.limits.totalMs});
    return m_client;
}

// Looks only at the stored access token and asks the service nothing, so a token the service no
// longer accepts still counts as connected. An empty entry counts as none, the same test as in
// validAccessToken().
QCoro::Task<bool> ProtonPassProvider::isConnected()
{
    QCoro::Task<std::optional<QString>> reading = m_d.keychain->read(kProtonAccessTokenKey);
    const std::optional<QString> token = co_await reading;
    co_return token && !token->isEmpty();
}

// The page is needed only for the dialog: once the account is given, the sign-in goes on without
// looking at `context` again. A failure of srpAuth() passes through to the caller.
QCoro::Task<> ProtonPassProvider::connect(QPointer<QObject> context)
{
    if (!context)
        co_return;
    QCoro::Task<std::optional<std::pair<QString, QString>>> asking = m_d.prompts->askProtonPassAccount(context);
    const std::optional<std::pair<QString, QString>> account = co_await asking;
    if (!account)
        co_return;
    QCoro::Task<> signingIn = srpAuth(account->first, account->second);
    co_await signingIn;
}

// Removes the same four entries that are registered above for the remote wipe; an entry added to
// one list belongs in the other too. The access token goes first, so isConnected() already answers
// false if a later removal throws.
QCoro::Task<> ProtonPassProvider::disconnect()
{
    for (const QString &key :
         {kProtonAccessTokenKey, kProtonRefreshTokenKey, kProtonKeyPassphraseKey, kProtonPrivateKeyKey}) {
        QCoro::Task<> removing = m_d.keychain->remove(key);
        co_await removing;
    }
}

// Two exchanges: /auth/info answers with the challenge (modulus, salt, server ephemeral, session),
// and /auth takes the client's ephemeral and proof and answers with the tokens and the server's
// own proof. The password itself is in neither request.
QCoro::Task<> ProtonPassProvider::srpAuth(QString email, QString password)
{
    const std::shared_ptr<HttpClient> client = httpClient();
    QCoro::Task<HttpResponse> asking = client->postJson(
        QStringLiteral("/auth/info"), QJsonDocument(QJsonObject{{QStringLiteral("Username"), email}}));
    const HttpResponse info = co_await asking;
    const ProtonSrpChallenge challenge = protonSrpChallenge(info.jsonObject());
    // The cheap size test comes before the costly group test: a 2047-bit modulus is refused at
    // once, a 2048-bit one goes on to the worker.
    if (srpModulusBits(challenge.modulus) < kProtonMinimumModulusBits)
        throw DetailedException(QStringLiteral("proton_sign_in_unverified"), QStringLiteral("SRP modulus too small"));
    // The server picks the group: in one that is not a safe prime, a proof computed from the
    // password could be searched offline through the group's small factors.
    const QByteArray modulus = challenge.modulus;
    QCoro::Task<bool> checkingGroup = m_d.worker->run(
        [modulus] { return srpIsSafeGroup(modulus, kProtonSrpGenerator); });
    if (!co_await checkingGroup)
        throw DetailedException(QStringLiteral("proton_sign_in_unverified"), QStringLiteral("SRP group not safe"));

    SrpClientInput input;
    input.hash = DigestAlgorithm::Sha512;
    input.modulus = challenge.modulus;
    input.generator = kProtonSrpGenerator;
    input.salt = challenge.salt;
    input.username = email.toUtf8();
    input.password = SecureBytes::fromByteArray(password.toUtf8());
    input.serverEphemeral = challenge.serverEphemeral;
    // Drawn anew for each attempt, so the client ephemeral and the proof differ between two
    // sign-ins with the same password.
    input.clientSecret = randomKey(32);
    const SrpClientResult proof = srp6aClient(input);

    // The session from the challenge goes back unchanged: it ties this proof to the ephemeral the
    // server sent with it. The expected server proof stays here for the comparison below.
    const QJsonObject body{{QStringLiteral("Username"), email},
                           {QStringLiteral("ClientEphemeral"), QString::fromLatin1(proof.clientEphemeral.toBase64())},
                           {QStringLiteral("ClientProof"), QString::fromLatin1(proof.clientProof.toBase64())},
                           {QStringLiteral("SRPSession"), challenge.session}};
    QCoro::Task<HttpResponse> authenticating = client->postJson(QStringLiteral("/auth"), QJsonDocument(body));
    const HttpResponse auth = co_await authenticating;
    const ProtonAuthAnswer answer = protonAuthAnswer(auth.jsonObject());
    // Tested before the proof, and needed by the dereferences of the access token further down.
    if (!answer.accessToken)
        throw DetailedException(QStringLiteral("proton_sign_in_unverified"),
                                QStringLiteral("no access token received"));
    // Only a server that knows the password's verifier can give this proof: tokens from any other
    // are not kept.
    if (!answer.serverProof || !constantTimeEquals(*answer.serverProof, proof.expectedServerProof))
        throw DetailedException(QStringLiteral("proton_sign_in_unverified"), QStringLiteral("server proof mismatch"));

    // Nothing is written to the keychain before this point, so a sign-in refused by a check above
    // leaves the entries of an earlier connection as they were.
    QCoro::Task<> storingAccess = m_d.keychain->write(kProtonAccessTokenKey, *answer.accessToken);
    co_await storingAccess;
    if (answer.refreshToken) {
        QCoro::Task<> storingRefresh = m_d.keychain->write(kProtonRefreshTokenKey, *answer.refreshToken);
        co_await storingRefresh;
    }
    QCoro::Task<> settingUp = setupUserKey(password, *answer.accessToken);
    co_await settingUp;
}

// Fetches the key salts and the keys with the fresh token, lets protonUserKey() pick the key and
// its salt from both answers, and derives the passphrase from the password and that salt. Only the
// derived passphrase is stored, never the password, so a later load can unlock the key without
// asking the user again.
QCoro::Task<> ProtonPassProvider::setupUserKey(QString password, QString accessToken)
{
    const std::shared_ptr<HttpClient> client = httpClient();
    QCoro::Task<HttpResponse> gettingSalts = client->get(QStringLiteral("/core/v4/keys/salts"),
                                                         protonBearer(accessToken));
    const HttpResponse salts = co_await gettingSalts;
    QCoro::Task<HttpResponse> gettingKeys = client->get(QStringLiteral("/core/v4/keys"), protonBearer(accessToken));
    const HttpResponse keys = co_await gettingKeys;
    const std::optional<ProtonUserKey> userKey = protonUserKey(keys.jsonObject(), salts.jsonObject());
    if (!userKey)
        co_return; // the connection stands; the load then finds no key
    const QString keySalt = userKey->keySalt;
    QCoro::Task<QString> deriving = m_d.worker->run(
        [password, keySalt] { return protonDerivePassphrase(password, keySalt); });
    const QString passphrase = co_await deriving;
    QCoro::Task<> storingPassphrase = m_d.keychain->write(kProtonKeyPassphraseKey, passphrase);
    co_await storingPassphrase;
    QCoro::Task<> storingKey = m_d.keychain->write(kProtonPrivateKeyKey, userKey->privateKey);
    co_await storingKey;
}

// Valid here means stored and not empty. Whether the service still accepts the token shows only at
// the first request made with it.
QCoro::Task<QString> ProtonPassProvider::validAccessToken()
{
    QCoro::Task<std::optional<QString>> reading = m_d.keychain->read(kProtonAccessTokenKey);
    const std::optional<QString> token = co_await reading;
    if (!token || token->isEmpty())
        throw CodedException(QStringLiteral("import_not_connected"));
    co_return *token;
}

// Gives the items of all shares in the order the service lists them, or fails as a whole: an error
// in any request ends the load without a partial list.
QCoro::Task<QList<VaultItem>> ProtonPassProvider::loadItems()
{
    // Reset before the first step that can fail, so a failed load reports 0 and not the count of
    // the load before it.
    m_unreadable = 0;
    QCoro::Task<QString> gettingToken = validAccessToken();
    const QString token = co_await gettingToken;
    QCoro::Task<std::optional<QString>> readingPassphrase = m_d.keychain->read(kProtonKeyPassphraseKey);
    const std::optional<QString> passphrase = co_await readingPassphrase;
    QCoro::Task<std::optional<QString>> readingKey = m_d.keychain->read(kProtonPrivateKeyKey);
    const std::optional<QString> armored = co_await readingKey;

    QList<PgpSecretKey> secretKeys;
    // The two entries are of use only as a pair: with either missing, the list of secret keys
    // stays empty and the load still goes on to ask for the shares.
    if (passphrase && armored) {
        const QString passphraseText = *passphrase;
        const QString armoredText = *armored;
        QCoro::Task<QList<PgpSecretKey>> unlocking = m_d.worker->run([passphraseText, armoredText] {
            try {
                return unlockPgpSecretKeys(armoredText, SecureBytes::fromByteArray(passphraseText.toUtf8()));
            } catch (...) {
                return QList<PgpSecretKey>(); // a damaged key leaves no key rather than failing the load
            }
        });
        secretKeys = co_await unlocking;
    }

    const std::shared_ptr<HttpClient> client = httpClient();
    QCoro::Task<HttpResponse> listing = client->get(QStringLiteral("/pass/v1/share"), protonBearer(token));
    const HttpResponse shares = co_await listing;
    const QStringList shareIds = protonShareIds(shares.jsonObject());

    // Every vault key first, then the items.
    QList<QMap<int, SecureBytes>> vaultKeys;
    // These two tell an account without key entries from one whose entries all stay shut; only the
    // second is an error.
    qsizetype keyEntries = 0;
    bool anyKeyOpened = false;
    for (const QString &shareId : shareIds) {
        QCoro::Task<HttpResponse> gettingKeys = client->get(protonSharePath(shareId, "/keys"), protonBearer(token));
        const HttpResponse keysAnswer = co_await gettingKeys;
        const QList<ProtonShareKeyEntry> entries = protonShareKeyEntries(keysAnswer.jsonObject());
        keyEntries += entries.size();
        QCoro::Task<QMap<int, SecureBytes>> opening = m_d.worker->run([entries, secretKeys] {
            // Keyed by rotation: of two entries with the same number, the one opened later
            // replaces the other. An entry that decrypts to nothing is left out, like one that
            // throws.
            QMap<int, SecureBytes> opened;
            for (const ProtonShareKeyEntry &entry : entries) {
                try {
                    if (std::optional<SecureBytes> key = decryptPgpMessage(entry.message, secretKeys))
                        opened.insert(entry.rotation, std::move(*key));
                } catch (const std::exception &) {
                    // one malformed entry only skips itself
                }
            }
            return opened;
        });
        const QMap<int, SecureBytes> opened = co_await opening;
        anyKeyOpened = anyKeyOpened || !opened.isEmpty();
        // Appended even when empty, so that vaultKeys[i] stays the key map of shareIds[i];
        // skipping a share would hand its keys' place to the next one.
        vaultKeys.append(opened);
    }
    // With three entries and none opened the load stops before any item is requested; with one of
    // the three opened, or with no entries at all, it goes on.
    if (keyEntries > 0 && !anyKeyOpened)
        throw CodedException(QStringLiteral("proton_vault_key_unavailable"));

    QList<VaultItem> items;
    int unreadable = 0;
    // Taken once, so the items of every share are read against the same instant.
    const QDateTime now = m_d.clock->now();
    for (qsizetype i = 0; i < shareIds.size(); ++i) {
        QCoro::Task<HttpResponse> gettingItems = client->get(protonSharePath(shareIds[i], "/item"),
                                                             protonBearer(token));
        const HttpResponse itemsAnswer = co_await gettingItems;
        const QJsonArray shareItems = JsonRead::list(itemsAnswer.jsonObject(), "Items");
        const QMap<int, SecureBytes> keys = vaultKeys[i];
        QCoro::Task<ProtonItemsResult> decrypting = m_d.worker->run(
            [shareItems, keys, now] { return protonVaultItems(shareItems, keys, now); });
        const ProtonItemsResult result = co_await decrypting;
        items += result.items;
        unreadable += result.unreadable;
    }
    // Published only after the last share; until then the sum stays in the local count.
    m_unreadable = unreadable;
    co_return items;
}

// Fills in only the four services; the API root and the limits keep the defaults of Dependencies.
const Provider<ThirdPartyVaultProvider> protonPassProviderProvider{
    [](Ref &ref) -> std::shared_ptr<ThirdPartyVaultProvider> {
        ProtonPassProvider::Dependencies d;
        d.keychain = &ref.read(keychainProvider);
        d.prompts = &ref.read(thirdPartyPromptsProvider);
        d.worker = &ref.read(workerRunnerProvider);
        d.clock = &ref.read(clockProvider);
        return std::make_shared<ProtonPassProvider>(d);
    }};
