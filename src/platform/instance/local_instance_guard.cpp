#include "platform/instance/local_instance_guard.h"

#include "platform/clock/clock.h"
#include "platform/files/private_directory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");
constexpr int kWriteWaitMs = 1000;

QString canonicalDir(const QString &dataDir)
{
    const QString canonical = QFileInfo(dataDir).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(dataDir).absolutePath()) : canonical;
}

// A socket's path must fit the address of a local socket, terminating zero included.
bool fitsSocketAddress(const QString &path)
{
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// The directory of the socket, made if missing and checked to be this user's alone: whoever could
// write there could put a socket of their own in its place and hear what a later start says.
QString privateSocketDirectoryProblem(const QString &socketPath)
{
    if (!fitsSocketAddress(socketPath))
        return QStringLiteral("the path %1 is too long for a local socket").arg(socketPath);
    return ensurePrivateDirectory(QFileInfo(socketPath).absolutePath());
}

} // namespace

LocalInstanceGuard::LocalInstanceGuard(const QString &dataDir, QObject *parent, HandOverLimits limits,
                                       std::shared_ptr<Clock> clock)
    : InstanceGuard(parent), m_dataDir(dataDir), m_lock(lockFilePath(dataDir)), m_limits(limits),
      m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock.setStaleLockTime(0);
}

LocalInstanceGuard::~LocalInstanceGuard()
{
    // The waiting connections and their timers call back into this guard: they are let go
    // before its members are.
    for (const auto &[socket, timer] : m_idleTimers)
        socket->disconnect(this);
    m_idleTimers.clear();
    m_server.reset();
}

QString LocalInstanceGuard::lockFilePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("instance.lock"));
}

QString LocalInstanceGuard::socketPath(const QString &dataDir)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime) || !QFileInfo(runtime).isDir())
        return QDir(canonicalDir(dataDir)).filePath(QStringLiteral("hand-over/socket"));
    // The runtime directory serves every profile of the user: a hash of the profile's directory
    // tells them apart and keeps the name short whatever the directory.
    const QByteArray profile = canonicalDir(dataDir).toUtf8();
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(profile, QCryptographicHash::Sha256).toHex().left(24));
    return QDir(runtime).filePath(QStringLiteral("olvarin-%1").arg(hash));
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
    // This copy owns the profile whatever happens here; only later starts cannot reach it then.
    const QString path = socketPath(m_dataDir);
    const QString problem = privateSocketDirectoryProblem(path);
    if (!problem.isEmpty()) {
        m_error = problem;
        return Claim::First;
    }
    // The lock is ours: a socket at that path was left by a copy that was killed.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(path, m_server->errorString());
        return Claim::First;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &LocalInstanceGuard::accept);
    return Claim::First;
}

void LocalInstanceGuard::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Each waiting connection holds a descriptor: a flood of silent ones is turned away.
        if (int(m_idleTimers.size()) >= m_limits.maxWaiting) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_idleTimers[socket] = m_clock->startTimer(m_limits.idleLimit, [this, socket] { close(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { close(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine() && socket->bytesAvailable() < kShowRequest.size())
                return;
            if (socket->readLine(kShowRequest.size() + 1) == kShowRequest) {
                Q_EMIT raiseRequested();
                socket->write(kShownAnswer);
            }
            socket->disconnectFromServer();
        });
    }
}

void LocalInstanceGuard::close(QLocalSocket *socket)
{
    if (m_idleTimers.erase(socket) == 0)
        return;
    socket->disconnect(this);
    // What was written goes out before the socket closes.
    socket->disconnectFromServer();
    if (socket->state() != QLocalSocket::UnconnectedState)
        socket->abort();
    socket->deleteLater();
}

InstanceGuard::Claim LocalInstanceGuard::askFirstToShow()
{
    const QString path = socketPath(m_dataDir);
    const QString problem = privateSocketDirectoryProblem(path);
    if (!problem.isEmpty()) {
        m_error = problem;
        return Claim::Unreachable;
    }
    QLocalSocket socket;
    for (int attempt = 0; attempt < m_limits.connectAttempts; ++attempt) {
        socket.connectToServer(path);
        if (socket.waitForConnected(m_limits.connectWaitMs))
            break;
        socket.abort();
        // The running copy may not listen yet, or has just ended and freed its lock.
        if (m_lock.tryLock(0))
            return listen();
        QThread::msleep(m_limits.connectWaitMs);
    }
    if (socket.state() != QLocalSocket::ConnectedState) {
        // Another copy holds the profile: it is still not opened a second time.
        m_error = QStringLiteral("the running copy does not listen on %1").arg(path);
        return Claim::Unreachable;
    }
    socket.write(kShowRequest);
    socket.waitForBytesWritten(kWriteWaitMs);
    // Waited for in an event loop: a first copy in this same thread (the tests') answers meanwhile.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        if (socket.canReadLine())
            loop.quit();
    });
    connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    deadline.start(m_limits.answerWaitMs);
    if (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState)
        loop.exec();
    const bool shown = socket.canReadLine() && socket.readLine(kShownAnswer.size() + 1) == kShownAnswer;
    socket.abort();
    if (!shown) {
        m_error = QStringLiteral("the running copy did not answer on %1").arg(path);
        return Claim::Unreachable;
    }
    return Claim::HandedOver;
}
