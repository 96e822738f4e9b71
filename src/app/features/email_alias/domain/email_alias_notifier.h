#pragma once

#include "features/email_alias/data/email_alias_service.h"
#include "features/email_alias/domain/email_alias_config.h"
#include "foundation/state/state.h"

// The stored alias configuration: the provider as a plain setting, the API key in the keychain.
class EmailAliasNotifier : public AsyncNotifier<EmailAliasConfig>
{
public:
    // Stores the provider and the key (a blank key deletes the stored one), both at once, then
    // publishes them. A storage failure reaches the caller and nothing is published.
    QCoro::Task<> save(QString apiKey, EmailAliasProvider provider);
    // Stores the empty provider name and deletes the key, then publishes the empty configuration.
    QCoro::Task<> clear();

protected:
    QCoro::Task<EmailAliasConfig> build() override;
};

inline const AsyncNotifierProvider<EmailAliasNotifier> emailAliasConfigProvider;

// The service for the configuration of the moment: made again on every change, with the
// empty configuration while it loads or when it failed to load.
extern const Provider<EmailAliasService> emailAliasServiceProvider;
