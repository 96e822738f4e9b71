#pragma once

#include "features/vault/domain/vault_item.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <vector>

// Decrypted items by id, in the order they were first added. Copies share nearly everything:
// the ids are spread over a fixed number of shards by their hash, and each shard keeps its bulk
// in a frozen table that copies share plus the changes made since that table was frozen. A
// change touches one shard only, so no change ever copies the whole map: folding a shard's
// changes into a new frozen table copies that shard alone (a 100,000-item map copied whole held
// the UI thread for over 100 ms), and a copy that is changed copies only that shard's changes.
// The background decryption adds a chunk to a copy many times over; with a copy of the whole
// table each time the run would grow with the square of the vault.
//
// Copies may be read on several threads at once; a copy is changed on one thread only.
class VaultItemMap
{
    struct Entry
    {
        std::shared_ptr<const VaultItem> item; // none: removed since the fold
        quint64 sequence = 0;                  // when the id was first added
    };
    using Items = QHash<QString, Entry>;

    struct Shard
    {
        std::shared_ptr<const Items> frozen; // never changed once made
        Items recent;
    };
    // Enough that folding one shard of a 100,000-item vault stays well under a millisecond, few
    // enough that a copy of the map (a reference taken per shard) stays cheap.
    static constexpr int kShardBits = 6;
    static constexpr size_t kShardCount = size_t(1) << kShardBits;
    // A shard's changes are folded once they reach half of its frozen table, and not before
    // this many: each item is then copied a bounded number of times over the map's growth,
    // however it is grown.
    static constexpr qsizetype kMinRecent = 32;

public:
    class const_iterator
    {
    public:
        const QString &key() const { return m_it.key(); }
        const VaultItem &operator*() const { return *m_it->item; }
        const VaultItem *operator->() const { return m_it->item.get(); }
        const_iterator &operator++()
        {
            ++m_it;
            settle();
            return *this;
        }
        bool operator==(const const_iterator &other) const
        {
            return m_shard == other.m_shard && m_inRecent == other.m_inRecent && m_it == other.m_it;
        }

    private:
        friend class VaultItemMap;
        const_iterator(const VaultItemMap *map, size_t shard, bool inRecent, Items::const_iterator it)
            : m_map(map), m_shard(shard), m_inRecent(inRecent), m_it(it)
        {
        }
        // Moves on to a live entry: frozen ones that a recent change hides are skipped, and so
        // are removals; past a shard's end it goes on with the next shard.
        void settle()
        {
            for (;;) {
                const Shard &shard = m_map->m_shards[m_shard];
                if (!m_inRecent) {
                    while (m_it != shard.frozen->cend() && shard.recent.contains(m_it.key()))
                        ++m_it;
                    if (m_it != shard.frozen->cend())
                        return;
                    m_inRecent = true;
                    m_it = shard.recent.cbegin();
                }
                while (m_it != shard.recent.cend() && !m_it->item)
                    ++m_it;
                if (m_it != shard.recent.cend() || m_shard + 1 == kShardCount)
                    return;
                ++m_shard;
                const Shard &next = m_map->m_shards[m_shard];
                m_inRecent = !next.frozen;
                m_it = next.frozen ? next.frozen->cbegin() : next.recent.cbegin();
            }
        }

        const VaultItemMap *m_map;
        size_t m_shard;
        bool m_inRecent;
        Items::const_iterator m_it;
    };

    VaultItemMap() = default;
    VaultItemMap(const QHash<QString, VaultItem> &items)
    {
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            insert(it.key(), it.value());
    }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool contains(const QString &id) const { return find(id) != nullptr; }
    VaultItem value(const QString &id) const
    {
        const Entry *e = find(id);
        return e ? *e->item : VaultItem();
    }
    const_iterator constFind(const QString &id) const
    {
        const size_t index = shardOf(id);
        const Shard &shard = m_shards[index];
        if (const auto it = shard.recent.constFind(id); it != shard.recent.cend())
            return it->item ? const_iterator(this, index, true, it) : cend();
        if (shard.frozen) {
            if (const auto it = shard.frozen->constFind(id); it != shard.frozen->cend())
                return const_iterator(this, index, false, it);
        }
        return cend();
    }
    const_iterator cbegin() const
    {
        const Shard &first = m_shards.front();
        const_iterator it = first.frozen ? const_iterator(this, 0, false, first.frozen->cbegin())
                                         : const_iterator(this, 0, true, first.recent.cbegin());
        it.settle();
        return it;
    }
    const_iterator cend() const { return const_iterator(this, kShardCount - 1, true, m_shards.back().recent.cend()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }

    // An id already held keeps its place in the order.
    void insert(const QString &id, const VaultItem &item) { insert(id, std::make_shared<const VaultItem>(item)); }
    // The item itself is shared, not copied: the decryptor's cache and every state hold one.
    void insert(const QString &id, std::shared_ptr<const VaultItem> item)
    {
        Shard &shard = m_shards[shardOf(id)];
        const Entry *held = find(shard, id);
        if (!held)
            ++m_size;
        shard.recent.insert(id, Entry{std::move(item), held ? held->sequence : m_nextSequence++});
        foldWhenLarge(shard);
    }
    // The object held under this id, or none.
    std::shared_ptr<const VaultItem> shared(const QString &id) const
    {
        const Entry *e = find(id);
        return e ? e->item : nullptr;
    }
    void remove(const QString &id)
    {
        Shard &shard = m_shards[shardOf(id)];
        if (!find(shard, id))
            return;
        --m_size;
        if (shard.frozen && shard.frozen->contains(id))
            shard.recent.insert(id, Entry{});
        else
            shard.recent.remove(id);
        foldWhenLarge(shard);
    }
    bool isSharedWith(const VaultItemMap &other) const
    {
        for (size_t i = 0; i < kShardCount; ++i) {
            const Shard &mine = m_shards[i];
            const Shard &theirs = other.m_shards[i];
            if (mine.frozen != theirs.frozen || !mine.recent.isSharedWith(theirs.recent))
                return false;
        }
        return true;
    }

    // The ids in the order they were first added.
    QStringList idsInOrder() const
    {
        std::vector<std::pair<quint64, const QString *>> order;
        order.reserve(size_t(m_size));
        for (auto it = cbegin(); it != cend(); ++it)
            order.emplace_back(it.m_it->sequence, &it.key());
        std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList ids;
        ids.reserve(m_size);
        for (const auto &[sequence, id] : order)
            ids.append(*id);
        return ids;
    }

private:
    // The top bits of the hash: a shard's table picks its buckets by the low bits, which would
    // all be alike in one shard if both hashes agreed (a fixed hash seed makes them agree).
    static size_t shardOf(const QString &id)
    {
        return size_t(qHash(id, 0)) >> (std::numeric_limits<size_t>::digits - kShardBits);
    }

    static const Entry *find(const Shard &shard, const QString &id)
    {
        if (const auto it = shard.recent.constFind(id); it != shard.recent.cend())
            return it->item ? &*it : nullptr;
        if (shard.frozen) {
            if (const auto it = shard.frozen->constFind(id); it != shard.frozen->cend())
                return &*it;
        }
        return nullptr;
    }
    const Entry *find(const QString &id) const { return find(m_shards[shardOf(id)], id); }

    static void foldWhenLarge(Shard &shard)
    {
        const qsizetype frozen = shard.frozen ? shard.frozen->size() : 0;
        if (shard.recent.size() < std::max(kMinRecent, frozen / 2))
            return;
        auto folded = std::make_shared<Items>(shard.frozen ? *shard.frozen : Items());
        folded->reserve(frozen + shard.recent.size());
        for (auto it = shard.recent.cbegin(); it != shard.recent.cend(); ++it) {
            if (it->item)
                folded->insert(it.key(), *it);
            else
                folded->remove(it.key());
        }
        shard.frozen = std::move(folded);
        shard.recent = Items();
    }

    std::array<Shard, kShardCount> m_shards;
    qsizetype m_size = 0;
    quint64 m_nextSequence = 0;
};
