#pragma once

#include "features/vault/domain/vault_folder.h"
#include "features/vault/presentation/edit/field_box.h"
#include "features/vault/presentation/folder_tree.h"
#include "l10n/app_localizations.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QDialog;

// One row of the folder choice: a tree node and how deep it sits.
struct FlatFolderRow
{
    int depth = 0;
    FolderNode node;
};

// The tree listed depth first, every node before its children.
QList<FlatFolderRow> flattenFolderTree(const QList<FolderNode> &nodes, int depth = 0);

// The item editor's folder field: shows the chosen folder's own name (the last part of its path)
// and opens a dialog with the folder tree to choose a folder, no folder, or create a new one.
// It keeps no choice of its own: the editor gives the folders and the chosen id.
class FolderPickerField : public FieldBox
{
    Q_OBJECT
public:
    using CreateAction = std::function<QCoro::Task<VaultFolder>(QString name)>;

    explicit FolderPickerField(QWidget *parent = nullptr);

    void setFolders(const QList<VaultFolder> &folders);
    void setSelectedId(const std::optional<QString> &id);
    void setCreateAction(CreateAction create) { m_create = std::move(create); }
    void setLocalizations(const AppLocalizations &l10n);

    static QString selectedLabel(const QList<VaultFolder> &folders, const std::optional<QString> &id,
                                 const QString &noFolder);

    // The choice dialog, returned open; a pick closes it and then reports the folder id (absent
    // for "No folder"), "New folder" opens the create dialog.
    QDialog *pick();
    // The create dialog; a created folder becomes the choice.
    QDialog *showCreateDialog();

Q_SIGNALS:
    void selectionChanged(std::optional<QString> id);

private:
    void render();
    QCoro::Task<> create(QDialog *dialog, QString name);
    QCoro::Task<> answerPick(QPointer<QDialog> dialog, QList<std::optional<QString>> choices);

    const AppLocalizations *m_l10n = nullptr;
    QList<VaultFolder> m_folders;
    std::optional<QString> m_selectedId;
    CreateAction m_create;
};
