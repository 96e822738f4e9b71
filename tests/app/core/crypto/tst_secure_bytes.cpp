/*
 * Checks value semantics of the secret buffer: a copy owns its bytes, a move leaves the source
 * empty, and clear empties it.
 */
#include "platform/memory/secure_bytes.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

class TestSecureBytes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void copiesAreDeepAndMovesEmptyTheSource()
    {
        SecureBytes a = SecureBytes::fromByteArray("secret-key");
        SecureBytes b = a;
        b[0] = 'X';
        QCOMPARE(a.toByteArray(), QByteArray("secret-key"));
        SecureBytes c = std::move(a);
        QVERIFY(a.isEmpty());
        QCOMPARE(c.toByteArray(), QByteArray("secret-key"));
        // Index 7 is the first character after the dash, so three bytes give "key".
        QCOMPARE(c.mid(7, 3).toByteArray(), QByteArray("key"));
        c.clear();
        QVERIFY(c.isEmpty());
    }
};

OLVARIN_TEST_GUILESS(TestSecureBytes)
#include "tst_secure_bytes.moc"
