#pragma once

#include "core/storage/secure_storage_service.h"
#include "foundation/state/provider_container.h"
#include "platform/preferences/preferences_store.h"
#include "support/feature_wiring.h"
#include "support/in_memory_keychain.h"
#include "support/offline_services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A settings and secret store over a throwaway preferences file and an in-memory keychain, and
// a root container that uses it, wired as the application's.
struct TestStorage
{
    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(
        dir.filePath(QStringLiteral("prefs/olvarin.ini")));
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<SecureStorageService> storage = std::make_shared<SecureStorageService>(preferences, keychain);

    TestStorage() { pointOutsideServicesAtClosedPort(*preferences); }

    std::unique_ptr<ProviderContainer> container(std::vector<Override> more = {}) const
    {
        more.push_back(secureStorageProvider.overrideWithValue(storage));
        return std::make_unique<ProviderContainer>(withFeatureWiring(std::move(more)));
    }

    // Raw value under the store's own key name ("sv_" + name).
    std::optional<QString> setting(const QString &name) const
    {
        return preferences->value(QStringLiteral("sv_") + name);
    }
    void setSetting(const QString &name, const QString &value)
    {
        preferences->setValue(QStringLiteral("sv_") + name, value);
    }
    // Every later write of the preferences file fails.
    void breakWrites()
    {
        const QString prefsDir = dir.filePath(QStringLiteral("prefs"));
        QDir(prefsDir).removeRecursively();
        QFile blocker(prefsDir); // a file where the folder was: nothing can be written there
        blocker.open(QIODevice::WriteOnly);
    }
};
