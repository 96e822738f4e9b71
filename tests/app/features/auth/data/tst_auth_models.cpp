/*
 * Pins how the prelogin and sign-in answers are read from JSON and which numbers stand for the
 * second-factor providers. Literal JSON goes through object() into fromJson(); the fields are
 * compared, and a trip through toJson() and back must give an equal value. Required fields that
 * are missing or of the wrong type throw JsonTypeError, while null in an optional field reads as
 * absent. No server or storage takes part.
 */
#include "core/network/http_response.h"
#include "features/auth/data/login_response.h"
#include "features/auth/data/prelogin_response.h"
#include "features/auth/data/two_factor_provider.h"
#include "test_main/olvarin_test.h"

#include <QJsonDocument>
#include <QtTest>

// Text that does not parse gives an empty object, not an error. The rows that expect a rejection
// must therefore be valid JSON, or they would fail for missing fields instead of the reason they
// name.
static QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

class TestAuthModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void preloginReadsNumbersAndNulls()
    {
        // A whole number may come written as a double: 3.0 is read as 3. Null memory is the same
        // as none given, while the parallelism of 2 is kept.
        const PreloginResponse standard = PreloginResponse::fromJson(
            object(R"({"kdf":1,"kdfIterations":3.0,"kdfMemory":null,"kdfParallelism":2})"));
        QCOMPARE(standard.kdf, 1);
        QCOMPARE(standard.kdfIterations, 3);
        QVERIFY(!standard.kdfMemory);
        QCOMPARE(standard.kdfParallelism, std::optional<int>(2));
        // The stored form keeps the key order and writes absent values as null.
        QCOMPARE(standard.toJsonText(),
                 QByteArray(R"({"kdf":1,"kdfIterations":3,"kdfMemory":null,"kdfParallelism":2})"));
        QCOMPARE(PreloginResponse::fromJson(standard.toJson()), standard);
    }

    void preloginRejectsMissingOrMistyped_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no kdf") << QByteArray(R"({"kdfIterations":5000})");
        // Null is accepted just for the optional fields; for kdf it counts as a failure.
        QTest::newRow("kdf null") << QByteArray(R"({"kdf":null,"kdfIterations":5000})");
        // Digits in quotes are not converted to a number.
        QTest::newRow("iterations text") << QByteArray(R"({"kdf":0,"kdfIterations":"5000"})");
        // Key names are matched by case, so these count as missing.
        QTest::newRow("PascalCase only") << QByteArray(R"({"Kdf":0,"KdfIterations":5000})");
    }

    void preloginRejectsMissingOrMistyped()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, PreloginResponse::fromJson(object(json)));
    }

    void loginResponseFields()
    {
        // "Key" is written with a capital, unlike the fields around it, and its name here is
        // vaultKey.
        const LoginResponse withKey = LoginResponse::fromJson(object(
            R"({"access_token":"a","refresh_token":"r","token_type":"Bearer","expires_in":3600.0,"Key":"2.x|y|z"})"));
        QCOMPARE(withKey.accessToken, QString("a"));
        QCOMPARE(withKey.expiresIn, 3600);
        QCOMPARE(withKey.vaultKey, std::optional<QString>("2.x|y|z"));
        QCOMPARE(LoginResponse::fromJson(withKey.toJson()), withKey);

        const LoginResponse nullKey = LoginResponse::fromJson(
            object(R"({"access_token":"a","refresh_token":"r","token_type":"Bearer","expires_in":1,"Key":null})"));
        QVERIFY(!nullKey.vaultKey);
        // The refresh token is what is missed here. The absent "Key" is allowed: the repository's
        // tests sign in with an answer that has none.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, LoginResponse::fromJson(object(
                                                    R"({"access_token":"a","token_type":"Bearer","expires_in":1})")));
    }

    void twoFactorWireNumbers()
    {
        // Numbers 4 to 6 have no provider in the app and must give an empty optional.
        const QList<std::pair<int, std::optional<TwoFactorProvider>>> table = {{0, TwoFactorProvider::Authenticator},
                                                                               {1, TwoFactorProvider::Email},
                                                                               {2, TwoFactorProvider::Duo},
                                                                               {3, TwoFactorProvider::YubiKey},
                                                                               {4, std::nullopt},
                                                                               {5, std::nullopt},
                                                                               {6, std::nullopt},
                                                                               {7, TwoFactorProvider::WebAuthn}};
        for (const auto &[number, provider] : table) {
            // Known numbers are checked both ways, 7 to WebAuthn and WebAuthn back to 7; unknown
            // ones can be checked just in this direction.
            QCOMPARE(twoFactorProviderFromValue(number), provider);
            if (provider)
                QCOMPARE(twoFactorProviderWireNumber(*provider), number);
        }
    }
};

OLVARIN_TEST_GUILESS(TestAuthModels)
#include "tst_auth_models.moc"
