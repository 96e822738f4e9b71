/*
 * Checks how an account and its server address become the tag that owns cached rows. Typed
 * addresses are first reduced to one normal form and account ids are read out of access tokens;
 * the later tests build on both ideas, comparing current tags across spellings and then looking
 * for older tags in a list of former ones. Qt Test pairs each slot with the slot of the same name
 * plus _data and runs it once per row, so the two names must change together. The slots share no
 * state.
 */
#include "core/crypto/crypto_primitives.h"
#include "features/server_vault/data/cache_owner_key.h"
#include "test_main/olvarin_test.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Builds a token of three dot-separated parts around the given claims. The third part is fixed
// text, not computed from the other two, so the expected ids only come out as long as reading the
// subject does not depend on a valid signature.
QString jwtFor(const QJsonObject &claims)
{
    // The URL-safe alphabet without padding has no dot in it, so the dots added below are the only
    // separators.
    const auto part = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"RS256","typ":"JWT"})") + QLatin1Char('.')
           + part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + QStringLiteral(".c2lnbmF0dXJl");
}

// The values fill the struct by position, so reordering its fields would silently swap them here.
// Passing an empty accountId gives an account known by its e-mail only.
CacheOwnerAccount accountOn(const QString &address, const QString &accountId = QStringLiteral("user-1"))
{
    return {accountId, QStringLiteral("ann@example.com"), address, QString()};
}

} // namespace

class TestCacheOwnerKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalisedAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("already plain") << "https://vault.example"
                                       << "https://vault.example";
        QTest::newRow("scheme and host case") << "HTTPS://Vault.Example"
                                              << "https://vault.example";
        QTest::newRow("trailing slashes and blanks") << "  https://vault.example// "
                                                     << "https://vault.example";
        QTest::newRow("default https port") << "https://vault.example:443"
                                            << "https://vault.example";
        QTest::newRow("default http port") << "http://vault.example:80/"
                                           << "http://vault.example";
        QTest::newRow("other port kept") << "https://vault.example:8443"
                                         << "https://vault.example:8443";
        // Port 80 is dropped only for http; on https it names a different server and has to stay.
        QTest::newRow("http's port on https kept") << "https://vault.example:80"
                                                   << "https://vault.example:80";
        // Only scheme and host ignore case. Lowering the path as well could merge two different
        // servers behind one host.
        QTest::newRow("path kept, its case too") << "https://Example.org/Vault/"
                                                 << "https://example.org/Vault";
        // The three loopback spellings, this one and the next two, end up as the one name
        // localhost, with the port kept.
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:8080"
                                   << "http://localhost:8080";
        QTest::newRow("::1") << "http://[::1]:8080/"
                             << "http://localhost:8080";
        QTest::newRow("LOCALHOST") << "HTTP://LOCALHOST:8080"
                                   << "http://localhost:8080";
        QTest::newRow("other IPv6 host") << "https://[2001:DB8::1]:8443"
                                         << "https://[2001:db8::1]:8443";
        QTest::newRow("no address") << ""
                                    << "";
        // Without a scheme the text is not rejected: it still loses its trailing slash and is
        // otherwise returned as typed.
        QTest::newRow("not an absolute address") << "vault.example/"
                                                 << "vault.example";
    }
    void normalisedAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normalised);
        QCOMPARE(normalisedServerAddress(typed), normalised);
    }

    void accountIdComesFromTheTokensSubject_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("accountId");
        QTest::newRow("JWT") << jwtFor({{"sub", "5a1c-user"}, {"email", "ann@example.com"}}) << "5a1c-user";
        QTest::newRow("JWT without subject") << jwtFor({{"email", "ann@example.com"}}) << "";
        // A numeric subject gives an empty id, not the text "7".
        QTest::newRow("subject not a text") << jwtFor({{"sub", 7}}) << "";
        QTest::newRow("opaque token") << "access-0"
                                      << "";
        // The number of parts is right here, so this row gets past a mere count of dots and fails
        // on the content.
        QTest::newRow("three parts, no JSON") << "a.b.c"
                                              << "";
        QTest::newRow("no token") << ""
                                  << "";
    }
    void accountIdComesFromTheTokensSubject()
    {
        QFETCH(QString, token);
        QFETCH(QString, accountId);
        QCOMPARE(accountIdOfAccessToken(token), accountId);
    }

    // One account on one server has one tag whatever the spelling; another account, another
    // server or the same e-mail without an account id has another.
    void tagFollowsTheAccountAndItsServer()
    {
        const QString tag = cacheOwnerKey(accountOn(QStringLiteral("http://127.0.0.1:8080")));
        for (const QString &spelling : {QStringLiteral("http://localhost:8080/"), QStringLiteral("HTTP://[::1]:8080"),
                                        QStringLiteral(" http://LocalHost:8080// ")})
            QCOMPARE(cacheOwnerKey(accountOn(spelling)), tag);
        QVERIFY(cacheOwnerKey(accountOn(QStringLiteral("http://127.0.0.1:8081"))) != tag);
        QVERIFY(cacheOwnerKey(accountOn(QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("user-2"))) != tag);
        // E-mail and server are the same as for tag, so only the missing id can make the
        // difference.
        QVERIFY(cacheOwnerKey(accountOn(QStringLiteral("http://127.0.0.1:8080"), QString())) != tag);
        // The e-mail only counts where the token names no account.
        CacheOwnerAccount renamed = accountOn(QStringLiteral("http://127.0.0.1:8080"));
        renamed.email = QStringLiteral("ann@new.example");
        QCOMPARE(cacheOwnerKey(renamed), tag);
        // A SHA-256 digest has 32 bytes, which makes 64 hex digits.
        QCOMPARE(tag.size(), 64); // a hash: the store's file names neither account nor server
    }

    // An earlier version filed rows under the e-mail and the addresses as typed, trailing slashes
    // stripped; the spellings of the same server are among the former tags, another server's not.
    void formerTagsCoverTheSpellingsOfTheSameServer_data()
    {
        QTest::addColumn<QString>("typedThen");
        QTest::addColumn<bool>("covered");
        QTest::newRow("as now") << "http://127.0.0.1:8080" << true;
        QTest::newRow("localhost") << "http://localhost:8080" << true;
        QTest::newRow("::1") << "http://[::1]:8080" << true;
        // A hash cannot be normalised afterwards, so the list must hold the tag of this exact
        // upper-case text.
        QTest::newRow("upper case") << "HTTP://LOCALHOST:8080" << true;
        QTest::newRow("other port") << "http://127.0.0.1:8081" << false;
        QTest::newRow("other host") << "http://vault.example:8080" << false;
    }
    void formerTagsCoverTheSpellingsOfTheSameServer()
    {
        QFETCH(QString, typedThen);
        QFETCH(bool, covered);
        const QByteArray identity = ("ann@example.com\n" + typedThen + "\n").toUtf8();
        const QString formerTag = QString::fromLatin1(sha256(identity).toHex());
        const QStringList former = formerCacheOwnerKeys(accountOn(QStringLiteral("http://127.0.0.1:8080/")));
        QCOMPARE(former.contains(formerTag), covered);
        // The current tag is left out of the list, so a former tag always differs from the one in
        // use.
        QVERIFY(!former.contains(cacheOwnerKey(accountOn(QStringLiteral("http://127.0.0.1:8080")))));
        // A default port typed then, or left out now, is covered both ways.
        const QStringList https = formerCacheOwnerKeys(accountOn(QStringLiteral("https://vault.example")));
        // The account has no port in its address, yet the tag of the spelling with :443 must be
        // listed. This part ignores the row's data and repeats for each row.
        const QByteArray withPort = QByteArray("ann@example.com\nhttps://vault.example:443\n");
        QVERIFY(https.contains(QString::fromLatin1(sha256(withPort).toHex())));
    }
};

OLVARIN_TEST_GUILESS(TestCacheOwnerKey)
#include "tst_cache_owner_key.moc"
