#pragma once

#include "features/vault/domain/vault_item_shell.h"

#include <QList>

#include <compare>
#include <iterator>
#include <memory>
#include <vector>

// Shells in the order a list shows them, as a view of the vault's own list of shells: that list,
// shared, and which of its shells are shown in what order. A sorted or filtered list of 100,000
// items then costs an index per item instead of a copy of every shell, and letting it go costs
// no pass over them either. The shells are never changed through it, so a pointer to one stays
// valid for as long as a copy of the view is held.
class VaultShellList
{
public:
    // Indexes into the shared list, in the order shown.
    using Picks = std::vector<qsizetype>;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = VaultItemShell;
        using difference_type = qsizetype;
        using pointer = const VaultItemShell *;
        using reference = const VaultItemShell &;

        const_iterator() = default;
        reference operator*() const { return m_list->at(m_index); }
        pointer operator->() const { return &m_list->at(m_index); }
        reference operator[](difference_type n) const { return m_list->at(m_index + n); }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_index;
            return was;
        }
        const_iterator &operator--()
        {
            --m_index;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator was = *this;
            --m_index;
            return was;
        }
        const_iterator &operator+=(difference_type n)
        {
            m_index += n;
            return *this;
        }
        const_iterator &operator-=(difference_type n)
        {
            m_index -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b)
        {
            return a.m_index - b.m_index;
        }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }
        auto operator<=>(const const_iterator &other) const { return m_index <=> other.m_index; }

    private:
        friend class VaultShellList;
        const_iterator(const VaultShellList *list, qsizetype index) : m_list(list), m_index(index) {}

        const VaultShellList *m_list = nullptr;
        qsizetype m_index = 0;
    };
    using iterator = const_iterator;
    using value_type = VaultItemShell;

    VaultShellList() = default;
    // Every shell of the list, in its own order.
    VaultShellList(QList<VaultItemShell> shells) : m_source(std::move(shells)) {}
    // The shells at these indexes of `source`, in this order.
    VaultShellList(QList<VaultItemShell> source, std::shared_ptr<const Picks> picks)
        : m_source(std::move(source)), m_picks(std::move(picks))
    {
    }

    qsizetype size() const { return m_picks ? qsizetype(m_picks->size()) : m_source.size(); }
    bool isEmpty() const { return size() == 0; }
    const VaultItemShell &at(qsizetype i) const
    {
        return m_picks ? m_source.at((*m_picks)[size_t(i)]) : m_source.at(i);
    }
    const VaultItemShell &operator[](qsizetype i) const { return at(i); }
    const VaultItemShell &constFirst() const { return at(0); }
    const VaultItemShell &constLast() const { return at(size() - 1); }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // The same shells of the same list in the same order, known without comparing them.
    bool isSharedWith(const VaultShellList &other) const
    {
        return m_picks == other.m_picks && m_source.isSharedWith(other.m_source);
    }
    // A list of its own, for a reader that changes it.
    QList<VaultItemShell> toList() const
    {
        if (!m_picks)
            return m_source;
        QList<VaultItemShell> list;
        list.reserve(size());
        for (const VaultItemShell &shell : *this)
            list.append(shell);
        return list;
    }

private:
    QList<VaultItemShell> m_source;       // shared, never changed: the shells stay where they are
    std::shared_ptr<const Picks> m_picks; // none: every shell of m_source in its order
};
