/*
 * Builds trees from flat lists of folders or collections whose names carry the hierarchy, and
 * works out which paths to open to reveal a folder. Building and expanding split names through the
 * same helper and join the parts with "/", so an expanded path equals the path of its node.
 * Collections are first built as folders and get their organization in a second pass.
 */
#include "features/vault/presentation/folder_tree.h"

#include <QHash>

#include <algorithm>

namespace {

// Blank parts are dropped: " Work // Servers " gives "Work" and "Servers". A name of only slashes
// and spaces gives an empty list and so adds no node.
QStringList segments(const QString &name)
{
    QStringList out;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

void assignOrganizations(QList<FolderNode> &nodes, const QHash<QString, QString> &orgs)
{
    for (FolderNode &node : nodes) {
        if (node.id)
            node.organizationId = orgs.value(*node.id);
        assignOrganizations(node.children, orgs);
    }
}

FolderNode *findChild(QList<FolderNode> &nodes, const QString &path)
{
    for (FolderNode &node : nodes) {
        if (node.path == path)
            return &node;
    }
    return nullptr;
}

} // namespace

QList<FolderNode> buildFolderTree(const QList<VaultFolder> &folders)
{
    QList<VaultFolder> sorted = folders;
    // Comparing raw names puts "Work" before "Work/Servers", so a parent is usually created first;
    // equal names keep their input order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VaultFolder &a, const VaultFolder &b) { return a.name < b.name; });
    QList<FolderNode> roots;
    for (const VaultFolder &folder : sorted) {
        const QStringList parts = segments(folder.name);
        QList<FolderNode> *level = &roots;
        QString path;
        for (int i = 0; i < parts.size(); ++i) {
            path = path.isEmpty() ? parts[i] : path + QLatin1Char('/') + parts[i];
            const bool last = i == parts.size() - 1;
            FolderNode *node = findChild(*level, path);
            if (!node) {
                level->append(
                    FolderNode{last ? std::optional(folder.id) : std::nullopt, parts[i], path, std::nullopt, {}});
                // Fetched after the append because appending can move the list's elements. Deeper
                // steps append only to the child's own list, so level stays valid.
                node = &level->last();
            } else if (last) {
                // The node may exist already as a mere ancestor: " Work/Servers" sorts before
                // "Work" because of its leading space and creates "Work" without an id, which is
                // filled in here.
                node->id = folder.id;
            }
            level = &node->children;
        }
    }
    return roots;
}

QList<FolderNode> buildCollectionTree(const QList<VaultCollection> &collections)
{
    QList<VaultFolder> folders;
    QHash<QString, QString> orgs;
    for (const VaultCollection &c : collections) {
        folders.append(VaultFolder{c.id, c.name});
        orgs.insert(c.id, c.organizationId);
    }
    QList<FolderNode> roots = buildFolderTree(folders);
    assignOrganizations(roots, orgs);
    return roots;
}

void expandAncestors(const std::optional<QString> &folderId, const QList<VaultFolder> &folders, QSet<QString> &expanded)
{
    if (!folderId || folderId->isEmpty())
        return;
    const auto it = std::find_if(folders.begin(), folders.end(),
                                 [&](const VaultFolder &f) { return f.id == *folderId; });
    if (it == folders.end())
        return;
    const QStringList parts = segments(it->name);
    QString path;
    // Stops before the last segment, as the folder itself need not be open: "Work/Servers/Web"
    // adds "Work" and "Work/Servers".
    for (int i = 0; i + 1 < parts.size(); ++i) {
        path = path.isEmpty() ? parts[i] : path + QLatin1Char('/') + parts[i];
        expanded.insert(path);
    }
}
