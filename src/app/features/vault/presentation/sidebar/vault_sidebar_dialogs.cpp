// The sidebar's dialogs: renaming and deleting a folder or collection, the auto-lock setting,
// logging out and the type of a new item.

#include "features/vault/presentation/sidebar/vault_sidebar.h"

#include "core/error_reporter.h"
#include "core/failure_text.h"
#include "core/storage/secure_storage_service.h"
#include "core/widgets/choice_dialog.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/text_input_dialog.h"
#include "features/auth/presentation/unsent_changes_warning.h"
#include "features/vault/presentation/vault_categories.h"
#include "l10n/app_localizations.h"

#include <QDialog>
#include <QPointer>

#include <algorithm>

// Does nothing for a node without an id. Otherwise the dialog is given node.path, and the text it
// hands back is sent whole as the folder's new name. The server call runs as a coroutine after the
// dialog's answer, so this method returns before anything is renamed.
void VaultSidebar::renameFolder(const FolderNode &node)
{
    if (!node.id)
        return;
    const AppLocalizations &l = texts(this);
    QPointer<VaultSidebar> self(this);
    // Copied because the callback runs later, when the referenced node may be gone.
    const QString id = *node.id;
    SmallDialogs::askText(this, l.folderRename(), l.vaultFieldName(), node.path, l.commonCancel(), QStringLiteral("OK"),
                          [self, id](const QString &name) {
                              if (!self)
                                  return;
                              // The coroutine lambda captures nothing and takes its values as
                              // parameters. Parameters are copied into the coroutine's frame,
                              // while captures would die with the temporary lambda at the first
                              // suspension.
                              launchReported(
                                  [](QPointer<VaultSidebar> self, QString id, QString name) -> QCoro::Task<> {
                                      try {
                                          ServerVaultAction rename = [id, name](ServerVaultActions &server) {
                                              return server.renameFolder(id, name);
                                          };
                                          QCoro::Task<> renaming = onServerVault(self->store(), std::move(rename));
                                          co_await renaming;
                                      } catch (...) {
                                          // The sidebar may have been destroyed during the await,
                                          // so it is tested again. Without it the error is dropped
                                          // here, and either way the exception goes no further.
                                          if (self)
                                              SnackBar::show(self, failureText(texts(self), std::current_exception()),
                                                             isFailure(std::current_exception()));
                                      }
                                  }(self, id, name),
                                  QStringLiteral("rename folder"));
                          });
}

// Deletes a folder or a collection after confirmation, along the same path as renameFolder: copy
// what is needed, test the sidebar in the callback, then await the server and show a failure in
// the snack bar.
void VaultSidebar::deleteNode(const FolderNode &node)
{
    if (!node.id)
        return;
    const AppLocalizations &l = texts(this);
    QPointer<VaultSidebar> self(this);
    const FolderNode copy = node;
    SmallDialogs::confirm(this, l.folderDelete(), l.folderDeleteConfirm(node.path), l.commonCancel(), l.folderDelete(),
                          true, [self, copy] {
                              if (!self)
                                  return;
                              launchReported(
                                  [](QPointer<VaultSidebar> self, FolderNode node) -> QCoro::Task<> {
                                      try {
                                          ServerVaultAction remove = [node](ServerVaultActions &server) {
                                              // An organization id marks the node as a collection,
                                              // which needs both ids to be deleted. The node's own
                                              // id was tested on entry, so it can be dereferenced
                                              // in either branch.
                                              return node.organizationId
                                                         ? server.deleteCollection(*node.organizationId, *node.id)
                                                         : server.deleteFolder(*node.id);
                                          };
                                          QCoro::Task<> deleting = onServerVault(self->store(), std::move(remove));
                                          co_await deleting;
                                      } catch (...) {
                                          if (self)
                                              SnackBar::show(self, failureText(texts(self), std::current_exception()),
                                                             isFailure(std::current_exception()));
                                      }
                                  }(self, copy),
                                  QStringLiteral("delete folder"));
                          });
}

const QList<std::optional<int>> &VaultSidebar::autoLockChoices()
{
    // Positions matter: showAutoLockDialog uses the chosen index to look up the minutes here.
    // Index 0 is no value, meaning never, and index 3 is 15 minutes.
    static const QList<std::optional<int>> minutes{std::nullopt, 1, 5, 15, 30, 60};
    return minutes;
}

void VaultSidebar::showAutoLockDialog()
{
    const AppLocalizations &l = texts(this);
    QPointer<VaultSidebar> self(this);
    // These labels must keep the order and number of autoLockChoices(). Picking the third, index
    // 2, saves 5 minutes; a label without a matching entry would make at() fail.
    SmallDialogs::choose(
        this, l.vaultAutoLockSetting(),
        {{{}, l.vaultAutoLockNever()},
         {{}, l.vaultAutoLock1min()},
         {{}, l.vaultAutoLock5min()},
         {{}, l.vaultAutoLock15min()},
         {{}, l.vaultAutoLock30min()},
         {{}, l.vaultAutoLock60min()}},
        [self](int index, QDialog *dialog) {
            if (self)
                launchReported(self->saveAutoLock(autoLockChoices().at(index), dialog),
                               QStringLiteral("auto-lock setting"));
        },
        false);
}

QCoro::Task<> VaultSidebar::saveAutoLock(std::optional<int> minutes, QPointer<QDialog> dialog)
{
    // Taken before the await because the sidebar may be gone afterwards; from there on no member
    // is touched.
    ProviderContainer *container = &m_container;
    // If saving throws, the lines below are skipped: the dialog is not accepted and the exception
    // leaves through the task given to launchReported.
    co_await container->read(secureStorageProvider).saveAutoLockMinutes(minutes);
    // The vault open now counts its idle time with the new minutes.
    container->read(vaultStoreProvider).noteActivity();
    if (dialog)
        dialog->accept();
}

void VaultSidebar::confirmLogout()
{
    const AppLocalizations &l = texts(this);
    QPointer<VaultSidebar> self(this);
    // Changes the server has not taken stay behind for this account's next sign-in: said, with the
    // offer to stay.
    const UnsentChanges unsent{m_view.pendingWriteCount, int(m_view.refusedWrites.size())};
    // The counts come from the view held when the dialog opens and are not refreshed while it is
    // up. Two pending writes and one refused give {2, 1}.
    SmallDialogs::confirm(this, l.vaultLogoutConfirmTitle(),
                          unsent.any() ? unsentChangesWarning(l, unsent) : l.vaultLogoutConfirmMessage(),
                          unsent.any() ? l.vaultLogoutStaySignedIn() : l.commonCancel(), l.vaultLogout(), true, [self] {
                              if (self)
                                  startOnServerVault(self->store(), QStringLiteral("sign-out"),
                                                     [](ServerVaultActions &server) { return server.logout(); });
                          });
}

void VaultSidebar::showNewItemDialog()
{
    const AppLocalizations &l = texts(this);
    QPointer<VaultSidebar> self(this);
    // A copy, so the folder is picked from the state in which the dialog was opened, even if
    // m_view changes meanwhile.
    const VaultPageView view = m_view;
    // The callback's index points into this list. The SSH key goes last, so the first four keep
    // indexes 0 to 3 with or without it.
    QList<CipherType> types{CipherType::Login, CipherType::SecureNote, CipherType::Card, CipherType::Identity};
    if (m_features.sshKeys)
        types.append(CipherType::SshKey);
    SmallDialogs::choose(
        this, l.vaultSelectType(), newItemTypeChoices(l, types), [self, view, types](int index, QDialog *) {
            if (!self)
                return;
            // A profile that lists folders starts the item in the first of them by name.
            std::optional<QString> folderId;
            if (view.isLoaded() && view.activeProfileFolderIds && !view.activeProfileFolderIds->isEmpty()) {
                QList<VaultFolder> candidates;
                for (const VaultFolder &f : view.contents.folders) {
                    if (view.activeProfileFolderIds->contains(f.id))
                        candidates.append(f);
                }
                // Names compare by character code, so "Zoo" sorts before "alpha". Folders of equal
                // name keep their order from the vault.
                std::stable_sort(candidates.begin(), candidates.end(),
                                 [](const VaultFolder &a, const VaultFolder &b) { return a.name < b.name; });
                // Stays empty when none of the profile's folder ids is in the vault; the item then
                // starts without a folder.
                if (!candidates.isEmpty())
                    folderId = candidates.first().id;
            }
            Q_EMIT self->newItemRequested(types.value(index), folderId);
        });
}
