/*
 * Loads the server config from secure storage, publishes it as asynchronous state and updates both
 * when settings change. build gathers the stored values into one ServerConfig; save and
 * setAllowSelfSigned write to storage first and then publish a new config; setActiveUrl touches
 * the state alone. The two single-field updates need a config already published, while save can
 * make one from defaults.
 */
#include "core/config/server_config_notifier.h"

#include "core/storage/secure_storage_service.h"

namespace {

// Kept out of the coroutine (docs/coroutines.md, rule 3).
ServerConfig savedConfig(const std::optional<ServerConfig> &current, const QString &internalUrl,
                         const QString &externalUrl, const std::optional<QString> &pinnedCertSha256,
                         bool clearPinnedCert)
{
    // Follows the same order as the writes in save: clearing wins over a given pin, and with
    // neither the current pin stays. Change both together, or state and storage disagree.
    std::optional<QString> pin;
    if (clearPinnedCert)
        pin = std::nullopt;
    else if (pinnedCertSha256)
        pin = pinnedCertSha256;
    else if (current)
        pin = current->pinnedCertSha256();
    // The active URL is left out, so after a save baseUrl returns a configured URL until
    // setActiveUrl is called again.
    return ServerConfig(internalUrl, externalUrl, ServerConfig::kDefaultConnectTimeoutSeconds,
                        current ? current->receiveTimeoutSeconds() : ServerConfig::kDefaultReceiveTimeoutSeconds,
                        current && current->allowSelfSignedCerts(), pin);
}

// A limit of none or less would wait for ever or fail every request.
std::optional<int> validReceiveTimeout(std::optional<int> seconds)
{
    // A stored 0 or -5 becomes absent, and build then uses the default of 10.
    return seconds && *seconds > 0 ? seconds : std::nullopt;
}

} // namespace

QCoro::Task<ServerConfig> ServerConfigNotifier::build()
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    // All six reads start together.
    auto internalUrl = storage.getInternalUrl();
    auto externalUrl = storage.getExternalUrl();
    auto connectTimeout = storage.getConnectTimeout();
    auto receiveTimeout = storage.getReceiveTimeout();
    auto allowSelfSigned = storage.getAllowSelfSigned();
    auto pin = storage.getPinnedCertSha256();

    // The reads are already under way, so these waits only collect the results, and their order
    // does not matter.
    std::optional<QString> internal = co_await std::move(internalUrl);
    std::optional<QString> external = co_await std::move(externalUrl);
    const std::optional<int> timeout = co_await std::move(connectTimeout);
    const std::optional<int> receive = co_await std::move(receiveTimeout);
    const bool allow = co_await std::move(allowSelfSigned);
    std::optional<QString> pinned = co_await std::move(pin);
    co_return ServerConfig(
        std::move(internal), std::move(external), timeout.value_or(ServerConfig::kDefaultConnectTimeoutSeconds),
        validReceiveTimeout(receive).value_or(ServerConfig::kDefaultReceiveTimeoutSeconds), allow, std::move(pinned));
}

// The strings are taken by value because the coroutine still needs them after it suspends, when a
// caller's own may be gone.
QCoro::Task<> ServerConfigNotifier::save(QString internalUrl, QString externalUrl,
                                         std::optional<QString> pinnedCertSha256, bool clearPinnedCert)
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    co_await storage.saveServerConfig(internalUrl, externalUrl);
    if (clearPinnedCert)
        co_await storage.savePinnedCertSha256(std::nullopt);
    else if (pinnedCertSha256)
        co_await storage.savePinnedCertSha256(pinnedCertSha256);

    // The state is read after the writes, so a self-signed choice changed in the meantime is
    // carried over. A write that throws never gets here, and the published config stays as it was.
    setState(AsyncValue<ServerConfig>::data(
        savedConfig(state().valueOrNull(), internalUrl, externalUrl, pinnedCertSha256, clearPinnedCert)));
}

void ServerConfigNotifier::setActiveUrl(const QString &url)
{
    // Without a loaded config there is nothing to copy, and the URL is dropped.
    const std::optional<ServerConfig> current = state().valueOrNull();
    if (current)
        setState(AsyncValue<ServerConfig>::data(current->withActiveUrl(url)));
}

QCoro::Task<> ServerConfigNotifier::setAllowSelfSigned(bool allow)
{
    // Stored even when no config is loaded; a later build picks it up.
    co_await ref().read(secureStorageProvider).saveAllowSelfSigned(allow);
    const std::optional<ServerConfig> current = state().valueOrNull();
    if (current)
        setState(AsyncValue<ServerConfig>::data(current->withAllowSelfSignedCerts(allow)));
}
