#pragma once

#include "features/import/data/keepass/keepass_database_reader.h"
#include "features/import/domain/third_party_vault_provider.h"

#include <memory>
#include <optional>

class Clock;
class KeychainBackend;
class PreferencesStore;
class ThirdPartyPrompts;
class WorkerRunner;

inline const QString kKeePassFilePathKey = QStringLiteral("keepass_file_path");
inline const QString kKeePassPasswordKey = QStringLiteral("keepass_password");

// The KeePass source: a database file and its master password, the path kept in the
// preferences store and the password in the system keychain. Every load opens the file again
// unless an opened database is cached (from the first load until the next connect or disconnect).
class KeePassProvider : public ThirdPartyVaultProvider
{
public:
    // Services of the root container, which outlives the source.
    struct Dependencies
    {
        PreferencesStore *preferences = nullptr;
        KeychainBackend *keychain = nullptr;
        const KeePassDatabaseReader *reader = nullptr;
        WorkerRunner *worker = nullptr;
        ThirdPartyPrompts *prompts = nullptr;
        const Clock *clock = nullptr;
    };
    explicit KeePassProvider(Dependencies dependencies) : m_d(std::move(dependencies)) {}

    ThirdPartyProviderType type() const override { return ThirdPartyProviderType::Keepass; }
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<> connect(QPointer<QObject> context) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<QList<VaultItem>> loadItems() override;

private:
    QCoro::Task<KeePassDatabase> openFile(QString path, QString password);
    QCoro::Task<KeePassDatabase> loadFile();

    Dependencies m_d;
    std::optional<KeePassDatabase> m_cached;
};

// Every entry of the database, those of sub-groups (each in the same way, in order) before a
// group's own, so the root group's own entries come last; the recycle bin counts like any group.
QList<VaultItem> keepassVaultItems(const KeePassDatabase &database, const QDateTime &now);
VaultItem keepassEntryToVaultItem(const KeePassEntry &entry, const QDateTime &now);
