/*
 * Counts a vault's figures from a snapshot, with no state kept between calls. One pass over the
 * shells gives what needs no decryption and feeds the folder and tag counters, whose top ten are
 * then taken; a second pass over the decrypted items adds notes, fields, attachments and login
 * details. The current time is passed in, so equal arguments give equal figures.
 */
#include "features/vault/domain/vault_statistics.h"

#include <QSet>

#include <algorithm>

namespace {

// Counts in order of first occurrence; a stable sort keeps that order among equal counts.
class OrderedCounter
{
public:
    void add(const QString &key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.cend()) {
            // The size before appending is the new entry's position. Adding a, b, a leaves the
            // counts a 2, b 1, with a at 0 and b at 1.
            m_index.insert(key, m_counts.size());
            m_counts.append({key, 1});
        } else {
            ++m_counts[*it].second;
        }
    }
    qsizetype size() const { return m_counts.size(); }
    QList<QPair<QString, int>> top(int n) const
    {
        // Sorts a copy, because m_index points at positions in m_counts. With fewer than n
        // entries, all are returned.
        QList<QPair<QString, int>> sorted = m_counts;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
        return sorted.mid(0, n);
    }

private:
    QHash<QString, qsizetype> m_index;
    QList<QPair<QString, int>> m_counts;
};

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

VaultStatistics VaultStatistics::fromSnapshot(const VaultStatisticsSnapshot &snapshot, const QDateTime &now)
{
    VaultStatistics stats;
    QHash<QString, QString> folderNames;
    for (const VaultFolder &f : snapshot.folders)
        folderNames.insert(f.id, f.name);

    // Limits are whole multiples of 86400 seconds back from now, and the windows overlap: a change
    // 10 days ago counts for 30 and 90 days, but not for 7.
    const QDateTime limit7 = now.addSecs(-604800);
    const QDateTime limit30 = now.addSecs(-2592000);
    const QDateTime limit90 = now.addSecs(-7776000);

    OrderedCounter folders;
    OrderedCounter tags;
    QSet<QString> organizations;
    QSet<QString> collections;
    for (const VaultItemShell &s : snapshot.shells) {
        // Trashed shells add to totalTrash and nothing else.
        if (s.deletedDate) {
            ++stats.totalTrash;
            continue;
        }
        ++stats.totalActive;
        auto type = std::find_if(stats.byType.begin(), stats.byType.end(),
                                 [&](const auto &entry) { return entry.first == s.type; });
        if (type == stats.byType.end())
            stats.byType.append({s.type, 1});
        else
            ++type->second;
        if (s.folderId)
            folders.add(*s.folderId);
        else
            ++stats.itemsWithoutFolder;
        if (s.organizationId)
            organizations.insert(*s.organizationId);
        for (const QString &id : s.collectionIds)
            collections.insert(id);
        for (const QString &tag : s.tags)
            tags.add(tag);
        if (s.type == CipherType::Login) {
            ++stats.loginCount;
            // The flags add 1 or 0.
            stats.loginsWithPassword += s.hasPassword;
            stats.loginsWithUsername += s.hasUsername;
        }
        stats.favorites += s.favorite;
        stats.modified7d += s.revisionDate > limit7;
        stats.modified30d += s.revisionDate > limit30;
        stats.modified90d += s.revisionDate > limit90;
    }

    for (const auto &[id, count] : folders.top(10))
        stats.topFolders.append({folderNames.value(id, id), count});
    for (const auto &[tag, count] : tags.top(10))
        stats.topTags.append({tag, count});

    for (const VaultItem &item : snapshot.fullItems) {
        // The decrypted items include trashed ones, which are skipped here as well so both passes
        // describe active items.
        if (item.deletedDate)
            continue;
        stats.itemsWithNotes += !isBlank(item.notes);
        stats.itemsWithCustomFields += !item.fields.isEmpty();
        if (!item.attachments.isEmpty()) {
            ++stats.itemsWithAttachments;
            stats.attachmentCount += int(item.attachments.size());
            for (const AttachmentItem &a : item.attachments)
                stats.attachmentBytes += a.size;
        }
        if (item.type == CipherType::Login && item.login) {
            stats.loginsWithTotp += !isBlank(item.login->totp);
            stats.loginsWithUri += !item.login->uris.isEmpty();
        }
    }

    // Counts the folders listed, even unused ones, whereas organisations, collections and tags
    // count only if an active shell carries them.
    stats.folderCount = int(snapshot.folders.size());
    stats.organizationCount = int(organizations.size());
    stats.collectionCount = int(collections.size());
    stats.distinctTagCount = int(tags.size());
    stats.decryptProgress = snapshot.decryptProgress;
    return stats;
}
