/*
 * Checks one-time code generation and the parsing of its settings. Generated codes are compared
 * with the published RFC 6238 values and, where the tool is installed, with oathtool on random
 * input. The generator takes the time in milliseconds and throws TotpError for a bad secret,
 * period or digit count. The parser is lenient instead: it falls back to default values and
 * reports a missing secret as an empty optional.
 */
#include "features/totp/domain/totp_generator.h"
#include "features/totp/domain/totp_params.h"
#include "test_main/olvarin_test.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

namespace {

// RFC 6238 appendix B seeds: ASCII "1234567890" repeated to 20, 32 and 64 bytes.
const QString kSeed20 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// Base32 carries 5 bits per character, in groups of 8. 20 bytes fill 32 characters exactly; 32
// bytes need 52 and four padding signs, 64 bytes need 103 and one.
const QString kSeed32 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
const QString kSeed64 = QStringLiteral(
    "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA=");

// Gives the spelling that oathtool expects after --totp=. The return at the end is reached only
// for a value outside the enumeration.
const char *algorithmName(TotpAlgorithm a)
{
    switch (a) {
    case TotpAlgorithm::Sha1: return "sha1";
    case TotpAlgorithm::Sha256: return "sha256";
    case TotpAlgorithm::Sha512: return "sha512";
    }
    return "";
}

} // namespace

class TestTotpGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rfc6238Vectors_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("code");
        // The times 1111111109 and 1111111111 lie on either side of a step boundary: divided by 30
        // they give steps 37037036 and 37037037. The last time, 20000000000, does not fit in 32
        // bits, hence qint64.
        const struct
        {
            qint64 t;
            const char *sha1, *sha256, *sha512;
        } rows[] = {
            {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
            {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
            {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
        };
        for (const auto &r : rows) {
            QTest::addRow("sha1 %lld", r.t)
                << kSeed20 << int(TotpAlgorithm::Sha1) << r.t << QString::fromLatin1(r.sha1);
            QTest::addRow("sha256 %lld", r.t)
                << kSeed32 << int(TotpAlgorithm::Sha256) << r.t << QString::fromLatin1(r.sha256);
            QTest::addRow("sha512 %lld", r.t)
                << kSeed64 << int(TotpAlgorithm::Sha512) << r.t << QString::fromLatin1(r.sha512);
        }
    }
    void rfc6238Vectors()
    {
        QFETCH(QString, secret);
        QFETCH(int, algorithm);
        QFETCH(qint64, seconds);
        QFETCH(QString, code);
        // The generator takes milliseconds, so 59 seconds become 59000. With a period of 30 that
        // is step 1.
        QCOMPARE(generateTotp(secret, seconds * 1000, TotpAlgorithm(algorithm), 30, 8), code);
        // Six digits are the last six of the eight; milliseconds within the second do not count.
        QCOMPARE(generateTotp(secret, seconds * 1000 + 999, TotpAlgorithm(algorithm), 30, 6), code.right(6));
    }

    void secretSpellings_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("lower case") << kSeed20.toLower();
        QTest::newRow("explicit padding") << QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
        QTest::newRow("mixed case") << QStringLiteral("gezdGNBVgy3tqojqGEZDGNBVGY3TQOJQ");
        QTest::newRow("groups of four") << QStringLiteral("GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ");
        QTest::newRow("spaces anywhere, before padding") << QStringLiteral(" GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJ Q ");
    }
    void secretSpellings()
    {
        QFETCH(QString, secret);
        // Letter case and ordinary spaces must not change the decoded key, so every spelling gives
        // the code of the 20-byte seed at 59 seconds.
        QCOMPARE(generateTotp(secret, 59000, TotpAlgorithm::Sha1, 30, 8), QStringLiteral("94287082"));
    }

    void notBase32Fails_data()
    {
        QTest::addColumn<QString>("secret");
        // Only the ordinary space is skipped. Other separators, the digits outside 2 to 7 and
        // padding before the end have to be refused, not silently dropped, since dropping them
        // would give a code for a different key.
        QTest::newRow("tab") << QStringLiteral("GEZD\tGNBV");
        QTest::newRow("hyphen between groups") << QStringLiteral("GEZD-GNBV");
        QTest::newRow("no-break space") << QStringLiteral("GEZD\u00a0GNBV");
        QTest::newRow("digit 1") << QStringLiteral("GEZDGNB1");
        QTest::newRow("digit 8") << QStringLiteral("GEZDGNB8");
        QTest::newRow("padding inside") << QStringLiteral("GE=ZDGNB");
        QTest::newRow("punctuation") << QStringLiteral("GEZDGNB-");
    }
    void notBase32Fails()
    {
        QFETCH(QString, secret);
        // Time, period and digits are valid here, so the exception can come only from the secret.
        QVERIFY_THROWS_EXCEPTION(TotpError, generateTotp(secret, 59000, TotpAlgorithm::Sha1, 30, 6));
    }

    void unusableParametersFail()
    {
        // The step number is the time divided by the period, so 0 cannot be used. The truncated
        // value has 31 bits, at most 2147483647, which is ten digits; an eleventh could only be a
        // leading zero.
        QVERIFY_THROWS_EXCEPTION(TotpError, generateTotp(kSeed20, 59000, TotpAlgorithm::Sha1, 0, 6));
        QVERIFY_THROWS_EXCEPTION(TotpError, generateTotp(kSeed20, 59000, TotpAlgorithm::Sha1, 30, 0));
        QVERIFY_THROWS_EXCEPTION(TotpError, generateTotp(kSeed20, 59000, TotpAlgorithm::Sha1, 30, 11));
        // Ten digits leave the truncated value whole, padded with zeros.
        QCOMPARE(generateTotp(kSeed20, 59000, TotpAlgorithm::Sha1, 30, 10).size(), 10);
    }

    // Debian's oathtool as an independent implementation, on random secrets and times.
    void matchesOathtool_data()
    {
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("digits");
        QTest::newRow("sha1 30s 6") << int(TotpAlgorithm::Sha1) << 30 << 6;
        QTest::newRow("sha256 60s 8") << int(TotpAlgorithm::Sha256) << 60 << 8;
        QTest::newRow("sha512 30s 7") << int(TotpAlgorithm::Sha512) << 30 << 7;
        QTest::newRow("sha1 45s 8") << int(TotpAlgorithm::Sha1) << 45 << 8;
    }
    void matchesOathtool()
    {
        QFETCH(int, algorithm);
        QFETCH(int, period);
        QFETCH(int, digits);
        const QString oathtool = QStandardPaths::findExecutable(QStringLiteral("oathtool"));
        // A machine without the tool skips these rows instead of failing them.
        if (oathtool.isEmpty())
            QSKIP("oathtool is not installed");
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
        auto *random = QRandomGenerator::global();
        for (int round = 0; round < 4; ++round) {
            QString secret;
            // Gives 16, 24, 32 or 40 characters. Whole groups of 8 need no padding, and they
            // decode to 10, 15, 20 or 25 bytes.
            const int length = 16 + 8 * random->bounded(4);
            for (int i = 0; i < length; ++i)
                secret.append(QLatin1Char(alphabet[random->bounded(32)]));
            // The range goes past 2147483647, so times that do not fit in a signed 32-bit integer
            // are covered too.
            const qint64 seconds = random->bounded(Q_INT64_C(4000000000));
            QProcess p;
            // Passes the key as Base32 with the same digits and step length as the generator gets,
            // and a fixed time written as @seconds, so the result does not depend on the clock.
            p.start(oathtool, {QStringLiteral("--totp=%1").arg(QLatin1String(algorithmName(TotpAlgorithm(algorithm)))),
                               QStringLiteral("-b"), QStringLiteral("-d"), QString::number(digits),
                               QStringLiteral("-s"), QStringLiteral("%1s").arg(period), QStringLiteral("-N"),
                               QStringLiteral("@%1").arg(seconds), secret});
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished(10000));
            QCOMPARE(p.exitCode(), 0);
            // Compared as text, because a code may begin with zeros that a number would lose.
            const QString expected = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
            QCOMPARE(generateTotp(secret, seconds * 1000, TotpAlgorithm(algorithm), period, digits), expected);
        }
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("secret");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("algorithm");
        // A missing secret is an empty optional, which is not the same as an empty string.
        const std::optional<QString> none;
        const auto s = [](const char *v) { return std::optional<QString>(QString::fromLatin1(v)); };
        // The last column is the numeric value of the algorithm; 0 is what the parser must give
        // when the text names none or an unknown one.
        QTest::newRow("bare secret, trimmed") << QStringLiteral("  JBSWY3DP \n") << s("JBSWY3DP") << 30 << 6 << 0;
        QTest::newRow("uri") << QStringLiteral("otpauth://totp/Acme:me?secret=JBSWY3DP&issuer=Acme") << s("JBSWY3DP")
                             << 30 << 6 << 0;
        QTest::newRow("capital scheme, lower-case sha256")
            << QStringLiteral("OTPAUTH://totp/x?secret=JBSWY3DP&digits=8&period=60&algorithm=sha256") << s("JBSWY3DP")
            << 60 << 8 << int(TotpAlgorithm::Sha256);
        QTest::newRow("sha512") << QStringLiteral("otpauth://totp/x?secret=A&algorithm=SHA512") << s("A") << 30 << 6
                                << int(TotpAlgorithm::Sha512);
        QTest::newRow("unknown algorithm")
            << QStringLiteral("otpauth://totp/x?secret=A&algorithm=MD5") << s("A") << 30 << 6 << 0;
        // An unusable period or digit count does not reject the whole text: the field returns to
        // 30 seconds or 6 digits and the secret is kept.
        QTest::newRow("period not a number")
            << QStringLiteral("otpauth://totp/x?secret=A&period=abc") << s("A") << 30 << 6 << 0;
        QTest::newRow("period zero") << QStringLiteral("otpauth://totp/x?secret=A&period=0") << s("A") << 30 << 6 << 0;
        QTest::newRow("period negative") << QStringLiteral("otpauth://totp/x?secret=A&period=-30") << s("A") << 30 << 6
                                         << 0;
        QTest::newRow("digits zero") << QStringLiteral("otpauth://totp/x?secret=A&digits=0") << s("A") << 30 << 6 << 0;
        QTest::newRow("digits huge") << QStringLiteral("otpauth://totp/x?secret=A&digits=99999999") << s("A") << 30 << 6
                                     << 0;
        // %59 is the escape for Y, so the secret has to be decoded before use: JBSW%59 becomes
        // JBSWY.
        QTest::newRow("escaped secret") << QStringLiteral("otpauth://totp/x?secret=JBSW%59") << s("JBSWY") << 30 << 6
                                        << 0;
        QTest::newRow("no secret") << QStringLiteral("otpauth://totp/x?issuer=Acme") << none << 30 << 6 << 0;
        // The text does contain "secret=", but %zz is no valid escape. The result is no secret at
        // all, neither a partial one nor the whole text taken as a bare secret.
        QTest::newRow("unparsable uri") << QStringLiteral("otpauth://totp/x y?secret=A%zz") << none << 30 << 6 << 0;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, secret);
        QFETCH(int, period);
        QFETCH(int, digits);
        QFETCH(int, algorithm);
        const TotpParams p = TotpParams::parse(text);
        QCOMPARE(p.secret, secret);
        QCOMPARE(p.period, period);
        QCOMPARE(p.digits, digits);
        QCOMPARE(int(p.algorithm), algorithm);
    }
};

OLVARIN_TEST_GUILESS(TestTotpGenerator)
#include "tst_totp_generator.moc"
