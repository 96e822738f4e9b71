// Why a Secret Service keeps a call waiting, asked of a stand-in service on a session bus: the
// keyring's own interface tells a missing default keyring (the service asks for a new one's
// password) and a locked one (it asks for the unlock password) from a service that does not answer.
#include "platform/keychain/secret_service_wait.h"

#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace {

const QString kCollectionPath = QStringLiteral("/org/freedesktop/secrets/collection/login");

// The two questions' side of a Secret Service: the default alias and a collection's lock.
class FakeSecretService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")
public:
    bool hasDefault = true;

public Q_SLOTS:
    QDBusObjectPath ReadAlias(const QString &name)
    {
        return QDBusObjectPath(name == QLatin1String("default") && hasDefault ? kCollectionPath : QStringLiteral("/"));
    }
};

class FakeCollection : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Collection")
    Q_PROPERTY(bool Locked READ locked)
public:
    bool isLocked = false;
    bool locked() const { return isLocked; }
};

} // namespace

class TestSecretServiceWait : public QObject
{
    Q_OBJECT
private:
    // The stand-in's own connection, so that the questions travel over the bus as to a daemon.
    QDBusConnection m_serviceBus{QStringLiteral("none")};
    QString m_serviceName;
    FakeSecretService m_service;
    FakeCollection m_collection;

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (run through tools/olvarin.sh test)");
        m_serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-secrets"));
        QVERIFY(m_serviceBus.isConnected());
        m_serviceName = QStringLiteral("org.olvarin.test.Secrets%1").arg(QCoreApplication::applicationPid());
        QVERIFY(m_serviceBus.registerService(m_serviceName));
        QVERIFY(m_serviceBus.registerObject(QStringLiteral("/org/freedesktop/secrets"), &m_service,
                                            QDBusConnection::ExportAllSlots));
        QVERIFY(m_serviceBus.registerObject(kCollectionPath, &m_collection, QDBusConnection::ExportAllProperties));
    }
    void cleanupTestCase()
    {
        if (m_serviceBus.isConnected())
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-secrets"));
    }

    void tellsWhyTheKeyringWaits_data()
    {
        QTest::addColumn<bool>("hasDefault");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("why");
        QTest::newRow("no keyring yet") << false << false << int(KeychainWait::NeedsNewKeyring);
        QTest::newRow("locked") << true << true << int(KeychainWait::Locked);
        // Open and unlocked, the wait is the service's own.
        QTest::newRow("open") << true << false << int(KeychainWait::NotAnswering);
    }
    void tellsWhyTheKeyringWaits()
    {
        QFETCH(bool, hasDefault);
        QFETCH(bool, locked);
        m_service.hasDefault = hasDefault;
        m_collection.isLocked = locked;
        QTEST(int(awaitTask(secretServiceWait(QDBusConnection::sessionBus(), m_serviceName))), "why");
    }

    // No one on the name: the keyring is not there to answer.
    void noServiceDoesNotAnswer()
    {
        QCOMPARE(awaitTask(secretServiceWait(
                     QDBusConnection::sessionBus(),
                     QStringLiteral("org.olvarin.test.NoSecrets%1").arg(QCoreApplication::applicationPid()))),
                 KeychainWait::NotAnswering);
    }
};

OLVARIN_TEST_GUILESS(TestSecretServiceWait)
#include "tst_secret_service_wait.moc"
