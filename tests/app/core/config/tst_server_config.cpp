/*
 * Pins down ServerConfig as a value: empty addresses count as absent, the base address falls back
 * from active to internal to external, and the with... methods return changed copies that equality
 * and hashing tell apart. The text and JSON forms are compared literally, so renaming or adding a
 * field there breaks the last test.
 */
#include "core/config/server_config.h"
#include "test_main/olvarin_test.h"

#include <QJsonDocument>
#include <QSet>
#include <QtTest>

class TestServerConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultsAndEmptyUrls()
    {
        const ServerConfig config(QString(""), QString(""));
        QVERIFY(!config.internalUrl());
        QVERIFY(!config.externalUrl());
        QVERIFY(!config.hasAnyUrl());
        QCOMPARE(config.connectTimeoutSeconds(), 3);
        QCOMPARE(config.receiveTimeoutSeconds(), 10);
        QVERIFY(!config.allowSelfSignedCerts());
        QCOMPARE(config.baseUrl(), QString());
        // The copying method must turn empty text into an absent address just as the constructor
        // does.
        QVERIFY(!config.withExternalUrl(QString("")).externalUrl());
    }

    void baseUrlPrefersActiveThenInternal_data()
    {
        QTest::addColumn<QString>("internal");
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("expected");
        QTest::newRow("internal first") << "http://lan"
                                        << "https://wan"
                                        << ""
                                        << "http://lan";
        QTest::newRow("only external") << ""
                                       << "https://wan"
                                       << ""
                                       << "https://wan";
        QTest::newRow("active beats both") << "http://lan"
                                           << "https://wan"
                                           << "https://other"
                                           << "https://other";
    }

    void baseUrlPrefersActiveThenInternal()
    {
        QFETCH(QString, internal);
        QFETCH(QString, external);
        QFETCH(QString, active);
        QFETCH(QString, expected);
        ServerConfig config(internal, external);
        // An empty column stands for no active address, so the setter is skipped and the fallback
        // order decides.
        if (!active.isEmpty())
            config = config.withActiveUrl(active);
        QCOMPARE(config.baseUrl(), expected);
    }

    void valueSemanticsAndTextForms()
    {
        const ServerConfig a(QString("http://lan"), std::nullopt, 7, 10, true, QString("AA:BB"));
        // The active address equals the internal one, so both configs have the same base address;
        // they must still differ, because the field itself counts.
        const ServerConfig b = a.withActiveUrl(QString("http://lan"));
        QVERIFY(a != b);
        // Clearing the active address must lead back to a value equal to the first, and equal
        // values need equal hashes for QSet to work.
        QCOMPARE(b.withActiveUrl(std::nullopt), a);
        QCOMPARE(qHash(b.withActiveUrl(std::nullopt)), qHash(a));
        // The third entry sets the pin it already has and so equals the first, leaving two of
        // three.
        QCOMPARE(QSet<ServerConfig>({a, b, a.withPinnedCertSha256(QString("AA:BB"))}).size(), 2);
        QVERIFY(!a.withPinnedCertSha256(std::nullopt).pinnedCertSha256());

        QCOMPARE(a.toString(),
                 QString("ServerConfig(internalUrl: http://lan, externalUrl: null, connectTimeoutSeconds: 7, "
                         "receiveTimeoutSeconds: 10, allowSelfSignedCerts: true, pinnedCertSha256: AA:BB, "
                         "activeUrl: null)"));
        // QJsonObject sorts its keys, so the order is alphabetical, unlike in the text form.
        // Absent values are written as null, not left out.
        QCOMPARE(QJsonDocument(a.toJson()).toJson(QJsonDocument::Compact),
                 QByteArray("{\"activeUrl\":null,\"allowSelfSignedCerts\":true,\"connectTimeoutSeconds\":7,"
                            "\"externalUrl\":null,\"internalUrl\":\"http://lan\",\"pinnedCertSha256\":\"AA:BB\","
                            "\"receiveTimeoutSeconds\":10}"));
    }
};

OLVARIN_TEST_GUILESS(TestServerConfig)
#include "tst_server_config.moc"
