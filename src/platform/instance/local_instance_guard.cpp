#include "platform/instance/local_instance_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
// The first copy may be starting itself: its lock is taken before its socket listens.
constexpr int kConnectAttempts = 20;
constexpr int kConnectWaitMs = 250;
constexpr int kWriteWaitMs = 1000;

QString canonicalDir(const QString &dataDir)
{
    const QString canonical = QFileInfo(dataDir).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(dataDir).absolutePath()) : canonical;
}

} // namespace

LocalInstanceGuard::LocalInstanceGuard(const QString &dataDir, QObject *parent)
    : InstanceGuard(parent), m_dataDir(dataDir), m_lock(lockFilePath(dataDir))
{
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock.setStaleLockTime(0);
}

LocalInstanceGuard::~LocalInstanceGuard() = default;

QString LocalInstanceGuard::lockFilePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("instance.lock"));
}

QString LocalInstanceGuard::socketName(const QString &dataDir)
{
    // Per user and per profile; a hash keeps the socket's path short whatever the directory.
    const QByteArray profile = canonicalDir(dataDir).toUtf8();
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(profile, QCryptographicHash::Sha256).toHex().left(24));
    const QString name = QStringLiteral("olvarin-%1-%2").arg(QString::number(::getuid()), hash);
    // The user's runtime directory is theirs alone; without one the socket goes where the
    // toolkit puts it, open to this user only.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() || !QFileInfo(runtime).isDir() ? name : QDir(runtime).filePath(name);
}

InstanceGuard::Claim LocalInstanceGuard::claim()
{
    m_error.clear();
    if (!QDir().mkpath(m_dataDir)) {
        m_error = QStringLiteral("cannot create %1").arg(m_dataDir);
        return Claim::Failed;
    }
    if (m_lock.tryLock(0))
        return listen();
    if (m_lock.error() != QLockFile::LockFailedError) {
        m_error = QStringLiteral("cannot lock %1 (error %2)").arg(lockFilePath(m_dataDir)).arg(int(m_lock.error()));
        return Claim::Failed;
    }
    return askFirstToShow();
}

InstanceGuard::Claim LocalInstanceGuard::listen()
{
    const QString name = socketName(m_dataDir);
    // The lock is ours: a socket of that name was left by a copy that was killed.
    QLocalServer::removeServer(name);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        // This copy still owns the profile; only later starts cannot reach it.
        m_error = QStringLiteral("cannot listen on %1: %2").arg(name, m_server->errorString());
        return Claim::First;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // Owned by the server until it is done; one line is all a later start says.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine() && socket->bytesAvailable() < kShowRequest.size())
                    return;
                if (socket->readLine(kShowRequest.size() + 1) == kShowRequest)
                    Q_EMIT raiseRequested();
                socket->disconnectFromServer();
            });
        }
    });
    return Claim::First;
}

InstanceGuard::Claim LocalInstanceGuard::askFirstToShow()
{
    const QString name = socketName(m_dataDir);
    QLocalSocket socket;
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        socket.connectToServer(name);
        if (socket.waitForConnected(kConnectWaitMs))
            break;
        socket.abort();
        // The running copy may not listen yet, or has just ended and freed its lock.
        if (m_lock.tryLock(0))
            return listen();
        QThread::msleep(kConnectWaitMs);
    }
    if (socket.state() != QLocalSocket::ConnectedState) {
        // Another copy holds the profile: it is still not opened a second time.
        m_error = QStringLiteral("the running copy did not answer on %1").arg(name);
        return Claim::HandedOver;
    }
    socket.write(kShowRequest);
    socket.waitForBytesWritten(kWriteWaitMs);
    socket.disconnectFromServer();
    return Claim::HandedOver;
}
