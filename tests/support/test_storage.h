#pragma once

#include "core/storage/secure_storage_service.h"
#include "platform/keychain/in_memory_keychain.h"
#include "platform/preferences/preferences_store.h"

#include <QTemporaryDir>

#include <memory>

// A settings and secret store over a throwaway preferences file and an in-memory keychain.
struct TestStorage
{
    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences =
        std::make_shared<PreferencesStore>(dir.filePath(QStringLiteral("olvarin.ini")));
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<SecureStorageService> storage =
        std::make_shared<SecureStorageService>(preferences, keychain);

    // Raw value under the store's own key name ("sv_" + name).
    std::optional<QString> setting(const QString &name) const
    {
        return preferences->value(QStringLiteral("sv_") + name);
    }
    void setSetting(const QString &name, const QString &value)
    {
        preferences->setValue(QStringLiteral("sv_") + name, value);
    }
};
