#pragma once

#include "platform/keychain/keychain_backend.h"

#include <QMap>

// A keychain that lives in memory, for tests. entries() shows what was stored.
class InMemoryKeychain : public KeychainBackend
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    const QMap<QString, QString> &entries() const { return m_entries; }
    // Makes every following operation fail, as a locked or missing keychain would.
    void setFailing(bool failing) { m_failing = failing; }

private:
    void check() const;

    QMap<QString, QString> m_entries;
    bool m_failing = false;
};
