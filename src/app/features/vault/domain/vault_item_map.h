#pragma once

#include "features/vault/domain/vault_item.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

// Decrypted items by id, in the order they were first added. A copy costs the items added since
// the last fold, not the whole map: the bulk lives in a frozen table that copies share, and only
// the recent changes are copied. The background decryption adds a chunk to a copy many times
// over; with a copy of the whole table each time the run would grow with the square of the vault.
class VaultItemMap
{
    struct Entry
    {
        std::shared_ptr<const VaultItem> item; // none: removed since the fold
        quint64 sequence = 0;                  // when the id was first added
    };
    using Items = QHash<QString, Entry>;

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
            return m_inRecent == other.m_inRecent && m_it == other.m_it;
        }

    private:
        friend class VaultItemMap;
        const_iterator(const VaultItemMap *map, bool inRecent, Items::const_iterator it)
            : m_map(map), m_inRecent(inRecent), m_it(it)
        {
        }
        // Moves on to a live entry: frozen ones that a recent change hides are skipped, and so
        // are removals.
        void settle()
        {
            if (!m_inRecent) {
                while (m_it != m_map->m_base->cend() && m_map->m_recent.contains(m_it.key()))
                    ++m_it;
                if (m_it != m_map->m_base->cend())
                    return;
                m_inRecent = true;
                m_it = m_map->m_recent.cbegin();
            }
            while (m_it != m_map->m_recent.cend() && !m_it->item)
                ++m_it;
        }

        const VaultItemMap *m_map;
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
        if (const auto it = m_recent.constFind(id); it != m_recent.cend())
            return it->item ? const_iterator(this, true, it) : cend();
        if (m_base) {
            if (const auto it = m_base->constFind(id); it != m_base->cend())
                return const_iterator(this, false, it);
        }
        return cend();
    }
    const_iterator cbegin() const
    {
        const_iterator it = m_base ? const_iterator(this, false, m_base->cbegin())
                                   : const_iterator(this, true, m_recent.cbegin());
        it.settle();
        return it;
    }
    const_iterator cend() const { return const_iterator(this, true, m_recent.cend()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }

    // An id already held keeps its place in the order.
    void insert(const QString &id, const VaultItem &item) { insert(id, std::make_shared<const VaultItem>(item)); }
    // The item itself is shared, not copied: the repository's cache and every state hold one.
    void insert(const QString &id, std::shared_ptr<const VaultItem> item)
    {
        const Entry *held = find(id);
        if (!held)
            ++m_size;
        m_recent.insert(id, Entry{std::move(item), held ? held->sequence : m_nextSequence++});
        foldWhenLarge();
    }
    // The object held under this id, or none.
    std::shared_ptr<const VaultItem> shared(const QString &id) const
    {
        const Entry *e = find(id);
        return e ? e->item : nullptr;
    }
    void remove(const QString &id)
    {
        if (!find(id))
            return;
        --m_size;
        if (m_base && m_base->contains(id))
            m_recent.insert(id, Entry{});
        else
            m_recent.remove(id);
        foldWhenLarge();
    }
    bool isSharedWith(const VaultItemMap &other) const
    {
        return m_base == other.m_base && m_recent.isSharedWith(other.m_recent);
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
    const Entry *find(const QString &id) const
    {
        if (const auto it = m_recent.constFind(id); it != m_recent.cend())
            return it->item ? &*it : nullptr;
        if (m_base) {
            if (const auto it = m_base->constFind(id); it != m_base->cend())
                return &*it;
        }
        return nullptr;
    }

    // Recent changes are folded into a new frozen table once they reach half of it: each item is
    // then copied a bounded number of times over the map's growth, however it is grown.
    void foldWhenLarge()
    {
        const qsizetype frozen = m_base ? m_base->size() : 0;
        if (m_recent.size() < std::max<qsizetype>(1024, frozen / 2))
            return;
        auto folded = std::make_shared<Items>(m_base ? *m_base : Items());
        folded->reserve(m_size);
        for (auto it = m_recent.cbegin(); it != m_recent.cend(); ++it) {
            if (it->item)
                folded->insert(it.key(), *it);
            else
                folded->remove(it.key());
        }
        m_base = std::move(folded);
        m_recent = Items();
    }

    std::shared_ptr<const Items> m_base; // never changed once made
    Items m_recent;
    qsizetype m_size = 0;
    quint64 m_nextSequence = 0;
};
