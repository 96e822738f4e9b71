#pragma once

#include "core/l10n/localization_scope.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/vault_cache_service.h"
#include "core/errors.h"
#include "features/vault/data/vault_repository_provider.h"
#include "features/vault/domain/vault_notifier.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "platform/clipboard/clipboard.h"
#include "platform/clock/fake_clock.h"
#include "support/seeded_vault_notifier.h"
#include "support/stub_vault_repository.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QWidget>

// The dialog of this name below owner that is on screen, if any.
inline QDialog *visibleDialog(QWidget *owner, const QString &name)
{
    for (QDialog *d : owner->findChildren<QDialog *>(name)) {
        if (d->isVisible())
            return d;
    }
    return nullptr;
}

// A vault repository that records the item writes and can be told to fail them.
class RecordingVaultRepository : public StubVaultRepository
{
public:
    QList<VaultItem> created;
    QList<VaultItem> saved;
    QStringList createdFolders;
    std::optional<QString> failWith; // the code every write fails with

    QCoro::Task<VaultItem> createCipher(VaultItem item) override
    {
        if (failWith)
            throw CodedException(*failWith);
        created.append(item);
        item.id = QStringLiteral("created-%1").arg(created.size());
        co_return item;
    }
    QCoro::Task<void> saveCipher(VaultItem item) override
    {
        if (failWith)
            throw CodedException(*failWith);
        saved.append(item);
        co_return;
    }
    QCoro::Task<VaultFolder> createFolder(QString name) override
    {
        if (failWith)
            throw CodedException(*failWith);
        createdFolders.append(name);
        co_return VaultFolder{QStringLiteral("folder-%1").arg(createdFolders.size()), name};
    }
};

// The real vault notifier over a recording repository, started loaded with the given folders
// (or in its initial state), and an English root widget to open the editor over.
struct EditPageFixture
{
    QTemporaryDir dataHome;
    std::shared_ptr<RecordingVaultRepository> repo = std::make_shared<RecordingVaultRepository>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 5), QTime(15, 30)));
    std::shared_ptr<DbCryptoService> dbCrypto = std::make_shared<DbCryptoService>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;

    explicit EditPageFixture(std::optional<QList<VaultFolder>> loadedFolders = QList<VaultFolder>{})
    {
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        std::optional<VaultStateLoaded> seed;
        if (loadedFolders)
            seed = VaultStateLoaded({}, *loadedFolders, {}, false, 0, nullptr);
        auto crypto = dbCrypto;
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            vaultRepositoryProvider.overrideWithValue(repo),
            clockProvider.overrideWithValue(clock),
            clipboardProvider.overrideWithValue(std::make_shared<FakeClipboard>()),
            vaultCacheServiceProvider.overrideWith(
                [crypto](Ref &) { return std::make_shared<VaultCacheService>(*crypto); }),
            seededVaultNotifier(seed),
        });
        root = std::make_unique<QWidget>();
        new LocalizationScope(root.get(), QStringLiteral("en"));
        root->resize(900, 800);
        root->show();
    }
    ~EditPageFixture()
    {
        root.reset();
        container.reset();
    }

    VaultEditPage *open(const VaultItem &item, VaultEditPage::SaveAction onSave = {})
    {
        return VaultEditPage::open(root.get(), *container, item, std::move(onSave));
    }
    const VaultState state() { return container->read(vaultNotifierProvider); }
};
