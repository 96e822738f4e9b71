/*
 * Connects the shared item editor to the local vault. The editor is handed two things: an action
 * that passes the edited item to the local vault notifier, and a folder source that reads and
 * creates folders through the same notifier. Both work on the one container given by the caller,
 * so the editor and the page behind it act on the same vault state.
 */
#include "features/standalone/presentation/standalone_item_editor.h"

#include "core/errors.h"
#include "features/standalone/domain/standalone_vault_notifier.h"
#include "features/standalone/presentation/standalone_vault_page.h"
#include "features/vault/presentation/edit/edit_folder_source.h"
#include "features/vault/presentation/edit/vault_edit_page.h"

#include <QSet>

namespace {

class StandaloneFolderSource : public EditFolderSource
{
public:
    explicit StandaloneFolderSource(ProviderContainer &container) : m_container(container)
    {
        // The callback uses `this`, so the subscription is held by the very object it reports to.
        m_subscription = container.listen(standaloneVaultNotifierProvider,
                                          [this](const StandaloneVaultState &) { Q_EMIT changed(); });
    }

    QList<VaultFolder> folders() const override
    {
        const StandaloneVaultState state = m_container.read(standaloneVaultNotifierProvider);
        if (const auto *loaded = std::get_if<StandaloneVaultLoaded>(&state))
            return loaded->folders;
        // A vault that is not loaded offers no folders rather than raising an error.
        return {};
    }

    QCoro::Task<VaultFolder> createFolder(QString name) override
    {
        if (!std::holds_alternative<StandaloneVaultLoaded>(m_container.read(standaloneVaultNotifierProvider)))
            throw CodedException(QStringLiteral("vault_not_loaded"));
        // Folder names may repeat, so the ids are noted first: with one "Work" already there, a
        // second "Work" is recognised by its new id.
        QSet<QString> before;
        for (const VaultFolder &f : folders())
            before.insert(f.id);
        auto creating = m_container.read(standaloneVaultNotifierProvider.notifier).createFolder(name);
        co_await creating;
        // The local notifier gives no result; the new folder is the one that was not there before.
        for (const VaultFolder &f : folders()) {
            if (!before.contains(f.id) && f.name == name)
                co_return f;
        }
        // Reached when the vault left the loaded state during the wait, which empties folders(),
        // or when no new folder bears exactly the requested name.
        throw CodedException(QStringLiteral("vault_not_loaded"));
    }

private:
    ProviderContainer &m_container;
    ProviderSubscription m_subscription;
};

// Climbs from `from` itself to the nearest local vault page and falls back to its window; `from`
// must not be null.
QWidget *pageOf(QWidget *from)
{
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (qobject_cast<StandaloneVaultPage *>(w))
            return w;
    }
    return from->window();
}

} // namespace

std::shared_ptr<EditFolderSource> makeStandaloneFolderSource(ProviderContainer &container)
{
    return std::make_shared<StandaloneFolderSource>(container);
}

void openStandaloneItemEditor(QWidget *from, ProviderContainer &container, const VaultItem &item)
{
    // An error from the notifier passes through the awaited task to whoever runs this action. The
    // container is held by reference and must outlive the editor.
    VaultEditPage::SaveAction save = [&container](VaultItem edited) -> QCoro::Task<> {
        auto saving = container.read(standaloneVaultNotifierProvider.notifier).saveItem(edited);
        co_await saving;
    };
    VaultEditPage::open(pageOf(from), container, item, std::move(save), makeStandaloneFolderSource(container));
}
