/*
 * Loads, saves and clears the alias configuration in SecureStorageService and builds the service
 * that uses it. build() turns the stored texts into an EmailAliasConfig; save() and clear() write
 * first and publish the new state afterwards. That state feeds emailAliasServiceProvider, which
 * watches it and hands the service a way to read the API roots at call time.
 */
#include "features/email_alias/domain/email_alias_notifier.h"

#include "core/storage/secure_storage_service.h"

#include <exception>

namespace {

// Waits for both, so neither is left running, then passes the first failure on.
QCoro::Task<> bothAtOnce(QCoro::Task<> first, QCoro::Task<> second)
{
    // QCoro tasks start when created, so both already run here and the waiting order does not
    // delay the second. A failure is held back until the other task has ended; if both fail, the
    // second failure is dropped.
    std::exception_ptr failure;
    try {
        co_await first;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await second;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QString orDefault(const std::optional<QString> &stored, const char *fallback)
{
    // A missing or blank setting gives the fallback, and spaces around a stored address are cut
    // off.
    return stored && !stored->trimmed().isEmpty() ? stored->trimmed() : QString::fromLatin1(fallback);
}

QCoro::Task<EmailAliasEndpoints> readEndpoints(SecureStorageService *storage)
{
    QCoro::Task<std::optional<QString>> readingSimpleLogin = storage->getSimpleLoginApiUrl();
    const std::optional<QString> simpleLogin = co_await readingSimpleLogin;
    QCoro::Task<std::optional<QString>> readingAddy = storage->getAddyApiUrl();
    const std::optional<QString> addy = co_await readingAddy;
    co_return EmailAliasEndpoints{orDefault(simpleLogin, kDefaultSimpleLoginApiUrl),
                                  orDefault(addy, kDefaultAddyApiUrl)};
}

} // namespace

QCoro::Task<EmailAliasConfig> EmailAliasNotifier::build()
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    QCoro::Task<std::optional<QString>> readingProvider = storage.getEmailAliasProvider();
    const std::optional<QString> name = co_await readingProvider;
    QCoro::Task<std::optional<QString>> readingKey = storage.getEmailAliasApiKey();
    const std::optional<QString> apiKey = co_await readingKey;
    // An unknown provider name becomes no provider, so isConfigured() is false even when a key is
    // stored.
    co_return EmailAliasConfig{emailAliasProviderFromName(name), apiKey};
}

QCoro::Task<> EmailAliasNotifier::save(QString apiKey, EmailAliasProvider provider)
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    QCoro::Task<> writingProvider = storage.saveEmailAliasProvider(emailAliasProviderName(provider));
    // An empty key is deleted rather than stored as empty text, and the published state below
    // likewise holds nullopt for it.
    QCoro::Task<> writingKey = apiKey.isEmpty() ? storage.deleteEmailAliasApiKey()
                                                : storage.saveEmailAliasApiKey(apiKey);
    QCoro::Task<> writing = bothAtOnce(std::move(writingProvider), std::move(writingKey));
    co_await writing;
    setState(AsyncValue<EmailAliasConfig>::data(
        EmailAliasConfig{provider, apiKey.isEmpty() ? std::nullopt : std::optional<QString>(apiKey)}));
}

QCoro::Task<> EmailAliasNotifier::clear()
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    QCoro::Task<> writing = bothAtOnce(storage.saveEmailAliasProvider(QString()), storage.deleteEmailAliasApiKey());
    co_await writing;
    setState(AsyncValue<EmailAliasConfig>::data(EmailAliasConfig{}));
}

const Provider<EmailAliasService> emailAliasServiceProvider{[](Ref &ref) {
    // watch() ties the service to the configuration, while the store below is only read and causes
    // no rebuild.
    const EmailAliasConfig config = ref.watch(emailAliasConfigProvider).valueOrNull().value_or(EmailAliasConfig{});
    SecureStorageService *storage = nullptr;
    try {
        storage = &ref.read(secureStorageProvider);
    } catch (const std::exception &) {
        // Without the store there is no configuration either: generate() fails before any call.
    }
    // The lambda holds a bare pointer, so the store must outlive the services made here, copies
    // included.
    EmailAliasService::EndpointSource endpoints = [storage]() {
        return storage ? readEndpoints(storage) : readyTask<EmailAliasEndpoints>(EmailAliasEndpoints{});
    };
    return std::make_shared<EmailAliasService>(config, std::move(endpoints));
}};
