#pragma once

#include "platform/instance/instance_guard.h"

#include <QLockFile>

#include <memory>

class QLocalServer;

// The guard over a lock file in the profile's data directory, which decides who is first (a
// lock left by a killed process counts as free), and a local socket of the user's, named after
// that directory, over which a later start asks the first to show itself.
class LocalInstanceGuard : public InstanceGuard
{
    Q_OBJECT
public:
    explicit LocalInstanceGuard(const QString &dataDir, QObject *parent = nullptr);
    ~LocalInstanceGuard() override;

    Claim claim() override;
    QString errorText() const override { return m_error; }

    // The lock file and the socket of a data directory.
    static QString lockFilePath(const QString &dataDir);
    static QString socketName(const QString &dataDir);

private:
    Claim listen();
    Claim askFirstToShow();

    QString m_dataDir;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
    QString m_error;
};
