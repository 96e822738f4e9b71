#pragma once

#include "core/widgets/pressable_row.h"

#include "features/vault/presentation/folder_tree.h"
#include "features/vault/presentation/sidebar/sidebar_model.h"
#include "features/vault/presentation/vault_in_use.h"

#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class AppLocalizations;
class QDialog;
class QHBoxLayout;
class ElidedLabel;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SidebarTreeView;

// One selectable row of the sidebar: icon, label and an optional count at its end.
class SidebarRow : public PressableRow
{
    Q_OBJECT
public:
    SidebarRow(const QString &icon, const QString &label, std::optional<int> count, bool selected, const QColor &accent,
               QWidget *parent);
    QString label() const;
    QString countText() const;
    void setCount(int count);
    bool isSelected() const { return m_selected; }

    void press() override { Q_EMIT clicked(); }
    QString accessibleText() const override;
    bool isCurrent() const override { return m_selected; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    QLabel *m_count = nullptr;
    bool m_selected;
};

// The left pane: categories with counts, folders, collections, tags, trash and the vault's
// commands. Every choice goes to the vault state; only the tree expansion is its own.
class VaultSidebar : public QWidget
{
    Q_OBJECT
public:
    // What the sidebar offers; the local vault offers less, and a folder and lock command of its own.
    struct Features
    {
        bool counts = true;  // item counts at the categories
        bool sshKeys = true; // a category and a new-item choice for SSH keys
        bool sync = true;
        bool profiles = true;
        bool trash = true;
        bool folderMenus = true; // rename and delete from a folder's row
        bool newFolder = false;  // a new-folder button at the folders, which then always show
        bool lockRow = false;    // "Lock vault" in place of the auto-lock setting and log-out
        // The header's title; none: the product name.
        std::function<QString(const AppLocalizations &)> title;
    };

    VaultSidebar(ProviderContainer &container, VaultBrowsing &browsing, QLineEdit *searchField,
                 QWidget *parent = nullptr);
    VaultSidebar(ProviderContainer &container, VaultBrowsing &browsing, QLineEdit *searchField, Features features,
                 QWidget *parent = nullptr);
    // A further command in the header, before the settings button.
    void addHeaderWidget(QWidget *widget);

    void render(const VaultPageView &view);
    const QSet<QString> &expandedPaths() const { return m_expanded; }
    SidebarModel *model() const { return m_model; }
    SidebarTreeView *sectionView(SidebarModel::Section section) const;
    // A folder's or collection's menu: rename (folders only) and delete; none for a row without
    // id, or where folders can be neither renamed nor deleted.
    QMenu *showNodeMenu(const QModelIndex &index, const QPoint &globalPos);

    // The sidebar's dialogs: vault_sidebar_dialogs.cpp.
    void showNewItemDialog();
    void showAutoLockDialog();
    void confirmLogout();

    static const QList<std::optional<int>> &autoLockChoices();

Q_SIGNALS:
    // The item editor takes over from here: a blank item of this type in this folder.
    void newItemRequested(CipherType type, std::optional<QString> folderId);
    void settingsRequested();
    void profilesRequested();
    void newFolderRequested();
    void lockRequested();

private:
    // The texts of the scope above `w`; a StateError without one.
    static const AppLocalizations &texts(const QWidget *w);
    QHBoxLayout *buildHeader();
    QHBoxLayout *buildProfileSwitcher();
    QScrollArea *buildSections();
    SidebarTreeView *buildSectionView(SidebarModel::Section section, const char *name);
    QWidget *buildFoldersHeading();
    void renderHeader(const AppLocalizations &l);
    void retranslate(const AppLocalizations &l);
    void syncTrees();
    void updateCounts();
    void showChoices();
    void applyExpansion();
    void updateSections();
    QString tailKey() const;
    void rebuildTail();
    void clearSearch();
    void press(const QModelIndex &index);
    void renameFolder(const FolderNode &node);
    void deleteNode(const FolderNode &node);
    QCoro::Task<> saveAutoLock(std::optional<int> minutes, QPointer<QDialog> dialog);

    ProviderContainer &m_container;
    VaultBrowsing &m_browsing;
    // The vault in use, and the page's browsing of it.
    VaultStore &store() const { return m_container.read(vaultStoreProvider); }
    VaultBrowsing &browsing() const { return m_browsing; }
    Features m_features;
    QLineEdit *m_search;
    QHBoxLayout *m_header;
    VaultPageView m_view;
    QSet<QString> m_expanded;
    QLabel *m_lock;
    ElidedLabel *m_brand;
    QToolButton *m_newItem;
    QToolButton *m_sync;
    QToolButton *m_settings;
    QWidget *m_content = nullptr;
    SidebarModel *m_model;
    SidebarTreeView *m_categories;
    SidebarTreeView *m_folders;
    SidebarTreeView *m_collections;
    QLabel *m_categoriesLabel;
    QWidget *m_foldersDivider;
    QWidget *m_foldersHeading;
    QLabel *m_foldersLabel;
    QToolButton *m_newFolder = nullptr;
    QWidget *m_collectionsDivider;
    QLabel *m_collectionsLabel;
    QString m_noFolderText;
    // The folders and collections the trees show; the trees change only when these do.
    std::optional<QList<VaultFolder>> m_shownFolders;
    std::optional<QList<VaultCollection>> m_shownCollections;
    // Tags, trash and the vault's commands, rebuilt whole when what they show changes.
    QWidget *m_tail;
    QString m_tailKey;
    QPointer<QLabel> m_trashBadge;
};
