#pragma once

#include "core/storage/secure_storage_service.h"
#include "platform/keychain/in_memory_keychain.h"
#include "platform/preferences/preferences_store.h"
#include "platform/state/provider_container.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// A real settings store over a throwaway preferences file and an in-memory keychain, and a
// root container that uses it.
struct TestStorage
{
    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> prefs =
        std::make_shared<PreferencesStore>(dir.filePath(QStringLiteral("prefs/olvarin.ini")));
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<SecureStorageService> service = std::make_shared<SecureStorageService>(prefs, keychain);

    std::unique_ptr<ProviderContainer> container(std::vector<Override> more = {}) const
    {
        more.push_back(secureStorageProvider.overrideWithValue(service));
        return std::make_unique<ProviderContainer>(std::move(more));
    }
    std::optional<QString> pref(const QString &key) const { return prefs->value(QStringLiteral("sv_") + key); }
    void setPref(const QString &key, const QString &value) { prefs->setValue(QStringLiteral("sv_") + key, value); }
    // Every later write of the preferences file fails.
    void breakWrites()
    {
        const QString prefsDir = dir.filePath(QStringLiteral("prefs"));
        QDir(prefsDir).removeRecursively();
        QFile blocker(prefsDir);  // a file where the directory was: nothing can be written there
        blocker.open(QIODevice::WriteOnly);
    }
};
