/*
 * Keeps the entries in a map. Every operation runs check() first, which throws while failing is
 * set, so a failed write or removal leaves the map unchanged.
 */
#include "support/in_memory_keychain.h"

#include "platform/platform_error.h"

void InMemoryKeychain::check() const
{
    if (m_failing)
        throw PlatformError(QStringLiteral("keychain_error"), QStringLiteral("keychain unavailable"));
}

QCoro::Task<std::optional<QString>> InMemoryKeychain::read(QString key)
{
    check();
    const auto it = m_entries.constFind(key);
    // A stored empty string is returned as a value, unlike a missing key.
    if (it == m_entries.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> InMemoryKeychain::write(QString key, QString value)
{
    check();
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<> InMemoryKeychain::remove(QString key)
{
    check();
    m_entries.remove(key);
    co_return;
}
