#pragma once

#include "features/vault/domain/vault_folder.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

class ProviderContainer;

// Where the item editor's folder field takes its folders from and creates new ones: the server
// vault by default, the local vault when the local vault opens the editor.
class EditFolderSource : public QObject
{
    Q_OBJECT
public:
    virtual QList<VaultFolder> folders() const = 0;
    // Yields the created folder, or fails with the store's error.
    virtual QCoro::Task<VaultFolder> createFolder(QString name) = 0;

Q_SIGNALS:
    void changed();
};

// The folders of the loaded server vault (none in any other state); creation goes through the
// vault notifier and fails with "vault_not_loaded" while the vault is not loaded.
std::shared_ptr<EditFolderSource> makeServerFolderSource(ProviderContainer &container);
