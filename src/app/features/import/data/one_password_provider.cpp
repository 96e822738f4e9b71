/*
 * Drives the command-line tool `op` to check a session, sign in and list items. Connecting stores
 * the printed token and the account address in the keychain; the check and the listing read the
 * token back and hand it to the tool, so nothing about the session is kept in the object itself. A
 * refused call surfaces as an exception when connecting or listing, but only as false when
 * checking. The listing's JSON goes to onePasswordItemsFromJson, and the factory at the end wires
 * up the services.
 */
#include "features/import/data/one_password_provider.h"

#include "core/coded_failures.h"
#include "core/storage/owned_storage_registry.h"
#include "features/import/data/one_password_items.h"
#include "features/import/data/third_party_prompts.h"
#include "features/import/domain/third_party_vault_service.h"
#include "platform/clock/clock.h"
#include "platform/keychain/secret_service_keychain.h"
#include "platform/program/program_runner.h"

namespace {

// Erased with everything else of this device when a remote wipe comes.
const OwnedStorageRegistration ownedByOnePassword({.keychainKeys = {kOpSessionTokenKey, kOpAccountUrlKey},
                                                   .preferenceKeys = {}});

} // namespace

namespace {

const QString kOp = QStringLiteral("op");

// Command output usually ends in a line break, which would otherwise become part of the stored
// token or of the error text.
QString trimmedText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

QCoro::Task<bool> OnePasswordProvider::isConnected()
{
    // An exception from the keychain or from running the tool also counts as not connected, so a
    // caller gets an answer rather than an error.
    try {
        QCoro::Task<std::optional<QString>> reading = m_d.keychain->read(kOpSessionTokenKey);
        const std::optional<QString> token = co_await reading;
        if (!token || token->isEmpty())
            co_return false;
        // The token travels in the child's environment and not among its arguments, which other
        // processes can commonly list.
        QCoro::Task<ProgramResult> checking = runToCompletion(
            *m_d.runner, kOp, {QStringLiteral("whoami")}, m_d.signInLimit, {{QStringLiteral("OP_SESSION"), *token}});
        const ProgramResult result = co_await checking;
        co_return result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> OnePasswordProvider::connect(QPointer<QObject> context)
{
    // A QPointer turns null once its object is destroyed; with nothing to ask from, connecting
    // ends quietly.
    if (!context)
        co_return;
    QCoro::Task<std::optional<std::pair<QString, QString>>> asking = m_d.prompts->askOnePasswordAccount(context);
    const std::optional<std::pair<QString, QString>> account = co_await asking;
    // Without an answer the method returns normally and whatever the keychain holds stays as it
    // was, so returning is no proof of being connected.
    if (!account)
        co_return;
    const QString url = account->first.trimmed();
    const QString email = account->second.trimmed();
    QCoro::Task<ProgramResult> signingIn = runToCompletion(
        *m_d.runner, kOp, {QStringLiteral("signin"), QStringLiteral("--account"), url, QStringLiteral("--raw")},
        m_d.signInLimit, {{QStringLiteral("OP_ACCOUNT"), email}});
    const ProgramResult result = co_await signingIn;
    // Both checks come before the first keychain write, so a failed sign-in leaves an earlier
    // token in place.
    if (result.exitCode != 0)
        throw ServiceAnswerException(QStringLiteral("onepassword_refused"), QStringLiteral("1Password CLI"),
                                     trimmedText(result.standardError));
    const QString token = trimmedText(result.standardOutput);
    if (token.isEmpty())
        throw CodedException(QStringLiteral("onepassword_no_session"));
    // The token goes first and the address second. If the second write throws, the token is
    // already stored, and isConnected looks at the token alone.
    QCoro::Task<> storingToken = m_d.keychain->write(kOpSessionTokenKey, token);
    co_await storingToken;
    QCoro::Task<> storingUrl = m_d.keychain->write(kOpAccountUrlKey, url);
    co_await storingUrl;
}

// Only the keychain entries go; the tool is not told to end its session.
QCoro::Task<> OnePasswordProvider::disconnect()
{
    QCoro::Task<> removingToken = m_d.keychain->remove(kOpSessionTokenKey);
    co_await removingToken;
    QCoro::Task<> removingUrl = m_d.keychain->remove(kOpAccountUrlKey);
    co_await removingUrl;
}

// Checks just that a token is stored. One that the tool no longer accepts shows up later, in
// loadItems, as a non-zero exit code.
QCoro::Task<QString> OnePasswordProvider::sessionToken()
{
    QCoro::Task<std::optional<QString>> reading = m_d.keychain->read(kOpSessionTokenKey);
    const std::optional<QString> token = co_await reading;
    if (!token || token->isEmpty())
        throw CodedException(QStringLiteral("import_not_connected"));
    co_return *token;
}

QCoro::Task<QList<VaultItem>> OnePasswordProvider::loadItems()
{
    QCoro::Task<QString> gettingToken = sessionToken();
    const QString token = co_await gettingToken;
    QCoro::Task<ProgramResult> listing = runToCompletion(
        *m_d.runner, kOp, {QStringLiteral("item"), QStringLiteral("list"), QStringLiteral("--format=json")},
        m_d.listLimit, {{QStringLiteral("OP_SESSION"), token}});
    const ProgramResult result = co_await listing;
    if (result.exitCode != 0)
        throw ServiceAnswerException(QStringLiteral("onepassword_refused"), QStringLiteral("1Password CLI"),
                                     trimmedText(result.standardError));
    // The clock is read once, after the tool has finished, so the items of one load carry the same
    // time.
    co_return onePasswordItemsFromJson(result.standardOutput, m_d.clock->now());
}

// The two time limits are not set here and keep the defaults of the struct.
const Provider<ThirdPartyVaultProvider> onePasswordProviderProvider{
    [](Ref &ref) -> std::shared_ptr<ThirdPartyVaultProvider> {
        OnePasswordProvider::Dependencies d;
        d.keychain = &ref.read(keychainProvider);
        d.runner = &ref.read(programRunnerProvider);
        d.prompts = &ref.read(thirdPartyPromptsProvider);
        d.clock = &ref.read(clockProvider);
        return std::make_shared<OnePasswordProvider>(d);
    }};
