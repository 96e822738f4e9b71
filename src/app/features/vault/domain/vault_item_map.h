#pragma once

#include "features/vault/domain/vault_item.h"

#include <QHash>
#include <QString>

#include <memory>

// Decrypted items by id. Copies share the items themselves: a state that adds a chunk of
// decrypted items to a copy of the map copies ids and pointers, not every item's fields.
class VaultItemMap
{
    using Items = QHash<QString, std::shared_ptr<const VaultItem>>;

public:
    class const_iterator
    {
    public:
        explicit const_iterator(Items::const_iterator it) : m_it(it) {}
        const QString &key() const { return m_it.key(); }
        const VaultItem &operator*() const { return **m_it; }
        const VaultItem *operator->() const { return m_it->get(); }
        const_iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_it == other.m_it; }

    private:
        Items::const_iterator m_it;
    };

    VaultItemMap() = default;
    VaultItemMap(const QHash<QString, VaultItem> &items)
    {
        m_items.reserve(items.size());
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            insert(it.key(), it.value());
    }

    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    qsizetype capacity() const { return m_items.capacity(); }
    void reserve(qsizetype size) { m_items.reserve(size); }
    bool contains(const QString &id) const { return m_items.contains(id); }
    VaultItem value(const QString &id) const
    {
        const auto it = m_items.constFind(id);
        return it == m_items.cend() ? VaultItem() : **it;
    }
    const_iterator constFind(const QString &id) const { return const_iterator(m_items.constFind(id)); }
    const_iterator cbegin() const { return const_iterator(m_items.cbegin()); }
    const_iterator cend() const { return const_iterator(m_items.cend()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }

    void insert(const QString &id, const VaultItem &item) { m_items.insert(id, std::make_shared<const VaultItem>(item)); }
    void remove(const QString &id) { m_items.remove(id); }
    bool isSharedWith(const VaultItemMap &other) const { return m_items.isSharedWith(other.m_items); }

private:
    Items m_items;
};
