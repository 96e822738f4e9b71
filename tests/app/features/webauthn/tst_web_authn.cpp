/*
 * Drives passkey registration, sign-in, listing and removal through the real service, against a
 * fake HTTP server and a software authenticator that both record what they were asked. Nearly
 * every test builds its own PasskeyEnv, so recorded requests and stored credentials do not leak
 * from one data row to the next; the exception calls the options parser directly. A ceremony goes
 * begin request, options check, authenticator, completion request, and the tests put a fault at
 * one of these stages and then look at which later stages were still reached. Sign-in tests that
 * must get as far as an assertion register a passkey first, in the same environment.
 */
#include "support/passkey_env.h"

#include "core/errors.h"
#include "features/webauthn/data/passkey_ceremony_json.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Used to look up recorded requests. Canned answers are keyed by method and full path instead,
// such as "POST /api/webauthn/login/begin", so a change of prefix has to be made in those strings
// too.
const QString kBase = QStringLiteral("/api/webauthn");

// Runs the task to its end and gives back the display text of whatever it threw. An empty result
// means that nothing was thrown, so a caller comparing with a non-empty text also fails when the
// operation wrongly succeeds.
template<typename T>
QString failureText(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (...) {
        // The text has to be taken inside the handler, because std::current_exception() is null
        // once the handler has been left.
        return displayTextOf(std::current_exception());
    }
    return {};
}

// Input that is not base64url or not a JSON object ends as an empty object. Lookups in it then
// give undefined values, and the caller's comparison fails rather than this helper.
QJsonObject decodedJson(const QString &base64Url)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(base64Url.toLatin1(), QByteArray::Base64UrlEncoding))
        .object();
}

// Refuses the empty string as well as "+", "/" and the padding "=", which belong to ordinary
// base64. A value that is not a JSON string is refused before the pattern is tried.
bool isBase64Url(const QJsonValue &value)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return value.isString() && form.match(value.toString()).hasMatch();
}

// The passkey routes of the fake server, seen by the service as those of a server at `address`.
class RepositoryAt : public WebAuthnRepository
{
public:
    RepositoryAt(ProviderContainer &container, QUrl address)
        : WebAuthnRepository(container), m_address(std::move(address))
    {
    }
    // Only the address is replaced. Requests still reach the fake server, while the origin and the
    // relying party are worked out from this URL, which lets a row pretend to be any host without
    // a network.
    QUrl serverAddress() const override { return m_address; }

private:
    QUrl m_address;
};

// Returns the raw bytes and not a parsed object, so that a caller can compare member order and
// spacing, which the signed hash depends on.
QByteArray clientDataOf(const QString &answerJson)
{
    const QJsonObject answer = QJsonDocument::fromJson(answerJson.toUtf8()).object();
    return QByteArray::fromBase64(answer.value("response").toObject().value("clientDataJSON").toString().toLatin1(),
                                  QByteArray::Base64UrlEncoding);
}

// Gives a valid credential as the server would list it, with changes on top. An extra key that is
// already there replaces the default: {"createdAt", null} takes the place of the date and does not
// add a second member.
QJsonObject credentialRecord(std::initializer_list<QPair<QString, QJsonValue>> extra = {})
{
    QJsonObject record{{"id", "cred-1"}, {"name", "YubiKey"}, {"createdAt", "2024-03-07T10:00:00Z"}};
    for (const auto &[key, value] : extra)
        record.insert(key, value);
    return record;
}

} // namespace

// Qt Test runs a slot once for each row added by the function of the same name with "_data" at the
// end, so the two must be renamed together, and the QFETCH names and types must match the columns.
class TestWebAuthn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signInSendsTheEmailOnlyWhenGivenAndNeverABearerToken_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("beginBody");
        // Without an e-mail the body must be an empty object: neither an empty "email" text nor a
        // null is accepted by the comparison.
        QTest::newRow("no e-mail") << QString() << QByteArray("{}");
        QTest::newRow("e-mail") << "ada@example.com" << QByteArray(R"({"email":"ada@example.com"})");
    }
    void signInSendsTheEmailOnlyWhenGivenAndNeverABearerToken()
    {
        QFETCH(QString, email);
        QFETCH(QByteArray, beginBody);
        PasskeyEnv env; // a token is stored
        // Gives the authenticator a credential to sign in with. It also shows that a stored token
        // is really there to be left out of the sign-in requests.
        awaitTask(env.service().registerPasskey(QStringLiteral("Laptop")));

        // The empty text of the first row becomes nullopt, so that row tests a missing e-mail and
        // not an empty one.
        const PasskeyTokens tokens = awaitTask(
            env.service().loginWithPasskey(email.isEmpty() ? std::nullopt : std::optional<QString>(email)));
        QCOMPARE(tokens.accessToken, QStringLiteral("pk-access"));
        QCOMPARE(tokens.refreshToken, QStringLiteral("pk-refresh"));

        // Filtering by path leaves out the registration requests made above, which do carry the
        // token.
        const QList<TestHttpRequest> begins = env.server.requestsTo("POST", kBase + "/login/begin");
        const QList<TestHttpRequest> completes = env.server.requestsTo("POST", kBase + "/login/complete");
        QCOMPARE(begins.size(), 1);
        QCOMPARE(completes.size(), 1);
        QCOMPARE(begins.first().body, beginBody);
        QVERIFY(!begins.first().headers.contains("authorization"));
        QVERIFY(!completes.first().headers.contains("authorization"));
        const QJsonObject body = completes.first().json().object();
        QCOMPARE(body.value("sessionId").toString(), QStringLiteral("login-session"));
        // The answer travels as JSON text inside a string. Were it sent as a nested object,
        // toString() would give an empty text and this check would fail.
        QVERIFY(body.value("assertionResponse").toString().startsWith(QLatin1Char('{')));
        // The platform was asked for the server's relying party and a hash of our client data.
        QCOMPARE(env.authenticator->assertions.size(), 1);
        QCOMPARE(env.authenticator->assertions.first().rpId, QStringLiteral("127.0.0.1"));
        // The authenticator gets the SHA-256 of the client data, 32 bytes long, and not the client
        // data itself.
        QCOMPARE(env.authenticator->assertions.first().clientDataHash.size(), 32);
    }

    void accountRoutesCarryTheTokenOnlyWhenOneIsStored_data()
    {
        // Account routes work in both states here: a missing token changes only the header and
        // does not stop the request.
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("no token stored") << false;
    }
    void accountRoutesCarryTheTokenOnlyWhenOneIsStored()
    {
        QFETCH(bool, signedIn);
        PasskeyEnv env(signedIn);
        awaitTask(env.service().registerPasskey(QStringLiteral("Laptop")));
        awaitTask(env.service().list());
        // The id has a slash and a space on purpose, to show that it is escaped as one path
        // segment.
        awaitTask(env.service().remove(QStringLiteral("a/b c")));
        const QList<TestHttpRequest> sent = env.server.http.requests();
        // Two requests for the registration (begin and complete), one for the list and one for the
        // removal.
        QCOMPARE(sent.size(), 4);
        for (const TestHttpRequest &request : sent)
            QCOMPARE(request.header("authorization"), signedIn ? QByteArray("Bearer token-1") : QByteArray());
        // Relies on the requests being recorded in the order they were sent, with the removal as
        // the last.
        QCOMPARE(sent.last().method, QByteArray("DELETE"));
        // The slash must arrive as %2F and the space as %20. An unescaped slash would split the id
        // into two segments and address another route.
        QCOMPARE(sent.last().target, kBase + QStringLiteral("/credentials/a%2Fb%20c"));
    }

    // Follows one registration from the name that is sent, through the request put to the
    // authenticator, to the answer posted back, and checks each field that crosses a boundary.
    void theRegistrationAnswerIsTheW3cJsonFormAsAString()
    {
        PasskeyEnv env;
        const QString id = awaitTask(env.service().registerPasskey(QStringLiteral("Work laptop")));
        const QList<TestHttpRequest> begins = env.server.requestsTo("POST", kBase + "/register/begin");
        QCOMPARE(begins.size(), 1);
        // Compares the whole object, so a further member in the begin body would fail the test as
        // well.
        QCOMPARE(begins.first().json().object(), (QJsonObject{{"name", "Work laptop"}}));

        const QJsonObject body = env.server.requestsTo("POST", kBase + "/register/complete").first().json().object();
        QCOMPARE(body.value("sessionId").toString(), QStringLiteral("reg-session"));
        QCOMPARE(body.value("name").toString(), QStringLiteral("Work laptop"));
        QVERIFY(body.value("attestationResponse").isString());
        const QJsonObject answer =
            QJsonDocument::fromJson(body.value("attestationResponse").toString().toUtf8()).object();
        // QJsonObject keeps its keys sorted, so this alphabetical list is an exact check: a
        // missing member and an extra one both fail.
        QCOMPARE(answer.keys(), (QStringList{"clientExtensionResults", "id", "rawId", "response", "type"}));
        QCOMPARE(answer.value("type").toString(), QStringLiteral("public-key"));
        QCOMPARE(answer.value("clientExtensionResults").toObject(), QJsonObject());
        QVERIFY(isBase64Url(answer.value("id")));
        QCOMPARE(answer.value("rawId"), answer.value("id"));
        // The value handed back to the caller is the credential id in its base64url text form, the
        // same as in the posted answer.
        QCOMPARE(id, answer.value("id").toString());
        const QJsonObject response = answer.value("response").toObject();
        // The software authenticator names no transport, so none is sent.
        QCOMPARE(response.keys(), (QStringList{"attestationObject", "clientDataJSON"}));
        QVERIFY(isBase64Url(response.value("attestationObject")));
        QVERIFY(isBase64Url(response.value("clientDataJSON")));
        const QJsonObject clientData = decodedJson(response.value("clientDataJSON").toString());
        QCOMPARE(clientData.value("type").toString(), QStringLiteral("webauthn.create"));
        // The challenge must come back exactly as issued, since the server matches it against the
        // one it handed out.
        QCOMPARE(clientData.value("challenge").toString(),
                 env.server.registrationOptions.value("challenge").toString());
        QCOMPARE(clientData.value("origin").toString(), env.server.http.baseUrl());
        // The default of true makes a missing member fail, so "crossOrigin" must be present and
        // false.
        QCOMPARE(clientData.value("crossOrigin").toBool(true), false);

        // The same registration seen from the other side: what the server's options had become
        // when they reached the authenticator.
        const PasskeyCreationRequest asked = env.authenticator->creations.first();
        QCOMPARE(asked.rpId, QStringLiteral("127.0.0.1"));
        // The user id reaches the authenticator as plain bytes, not in the base64url form that is
        // used in JSON.
        QCOMPARE(asked.userId, QByteArray("user-123"));
        QCOMPARE(asked.userName, QStringLiteral("ada@example.com"));
        // These are the COSE numbers of ES256 and RS256. The list is in order of preference, and
        // the comparison is sensitive to that order.
        QCOMPARE(asked.algorithms, (QList<int>{-7, -257}));
        QVERIFY(asked.residentKey);
        QCOMPARE(asked.timeoutMs, 60000);
    }

    // The registration and the sign-in, as produced through the software authenticator, checked
    // by @simplewebauthn/server against the options the server issued.
    void anIndependentVerifierAcceptsBothCeremonies()
    {
        // Node and its package are optional on a developer's machine, so their absence skips the
        // test and does not fail it.
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty())
            QSKIP("node is not installed: the independent WebAuthn verifier cannot run");
        const QString peer = QStringLiteral(OLVARIN_TEST_DATA_DIR "/passkeys");
        if (!QFileInfo::exists(peer + QStringLiteral("/node_modules/@simplewebauthn/server")))
            QSKIP("tests/data/passkeys/node_modules is missing (run npm ci --prefix tests/data/passkeys)");

        PasskeyEnv env;
        // Both ceremonies must come from one environment, because the sign-in signature is checked
        // with the public key from this registration.
        awaitTask(env.service().registerPasskey(QStringLiteral("Laptop")));
        awaitTask(env.service().loginWithPasskey(std::nullopt));
        const QString attestation = env.server.requestsTo("POST", kBase + "/register/complete")
                                        .first()
                                        .json()
                                        .object()
                                        .value("attestationResponse")
                                        .toString();
        const QString assertion = env.server.requestsTo("POST", kBase + "/login/complete")
                                      .first()
                                      .json()
                                      .object()
                                      .value("assertionResponse")
                                      .toString();
        // This sign-in named no e-mail, so the user handle in the answer is what tells a server
        // which account is meant.
        QVERIFY(
            QJsonDocument::fromJson(assertion.toUtf8()).object().value("response").toObject().contains("userHandle"));

        // Writes the issued options and both answers to a file, runs the Node script on it and
        // returns its exit code with its output. Each call has its own temporary directory,
        // removed on return, so the genuine and the forged run cannot read each other's input. The
        // code is -1 when the input file cannot be opened.
        const auto verify = [&](const QString &attestationText, const QString &assertionText) {
            QTemporaryDir dir;
            QFile file(dir.filePath(QStringLiteral("ceremonies.json")));
            if (!file.open(QIODevice::WriteOnly))
                return qMakePair(-1, QString());
            // The options are those the fake server really issued, so the verifier checks the
            // challenges against their source and not against a copy taken from the answers.
            const QJsonObject input{
                {"origin", env.server.http.baseUrl()},
                {"rpId", "127.0.0.1"},
                {"registration",
                 QJsonObject{{"options", env.server.registrationOptions}, {"response", attestationText}}},
                {"authentication", QJsonObject{{"options", env.server.loginOptions}, {"response", assertionText}}}};
            file.write(QJsonDocument(input).toJson());
            // Closing flushes the buffered text; the child process could otherwise read an
            // incomplete file.
            file.close();
            QProcess process;
            // Errors and normal output end up in one text, which the QVERIFY2 calls below print as
            // the reason for a failure.
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(node, {peer + QStringLiteral("/verify.mjs"), file.fileName()});
            process.waitForFinished(60000);
            return qMakePair(process.exitCode(), QString::fromUtf8(process.readAll()));
        };
        const auto [code, output] = verify(attestation, assertion);
        QVERIFY2(code == 0, qPrintable(output));
        // The exit code alone would not show that the sign-in was reached, so the script's own
        // line about it is required too.
        QVERIFY2(output.contains("authentication verified=true"), qPrintable(output));

        // The verifier is not a yes-sayer: a signature over other data is refused.
        QJsonObject forged = QJsonDocument::fromJson(assertion.toUtf8()).object();
        QJsonObject response = forged.value("response").toObject();
        QByteArray data = QByteArray::fromBase64(response.value("authenticatorData").toString().toLatin1(),
                                                 QByteArray::Base64UrlEncoding);
        // Authenticator data starts with 32 bytes of relying party hash (0 to 31) and one flags
        // byte (32); the big-endian counter fills bytes 33 to 36. Flipping the lowest bit of byte
        // 33 turns a counter of 1 into 16777217. Hash and flags stay valid, and the counter still
        // looks like progress, so it is the signature that no longer fits.
        data[33] = char(data[33] ^ 0x01); // the sign counter
        response.insert("authenticatorData", passkeyBase64Url(data));
        forged.insert("response", response);
        const auto [forgedCode, forgedOutput] = verify(
            attestation, QString::fromUtf8(QJsonDocument(forged).toJson(QJsonDocument::Compact)));
        // The registration passed in is the genuine one, so the changed sign-in is the only
        // difference from the run that was accepted.
        QVERIFY2(forgedCode != 0, qPrintable(forgedOutput));
    }

    // Each row replaces the answer to one completion request. The two ceremonies treat failures
    // differently: a failed sign-in request is shown as a passkey error, whereas a failed
    // registration request keeps its HTTP status.
    void completionFailures_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<TestHttpResponse>("answer");
        QTest::addColumn<QString>("shown");
        const QString login = QStringLiteral("POST /api/webauthn/login/complete");
        const QString registration = QStringLiteral("POST /api/webauthn/register/complete");
        TestHttpResponse dropped;
        // The fake server gives no HTTP answer at all for this one, so there is neither a status
        // nor a body to take a reason from.
        dropped.drop = true;
        QTest::newRow("sign-in: server unreachable") << login << dropped << "Passkey server error: invalid_passkey";
        QTest::newRow("sign-in: refused with an error text")
            << login << TestHttpResponse::json(401, R"({"error":"x"})") << "Passkey server error: x";
        // A null error counts as no error text, so the general "invalid_passkey" is shown and not
        // an empty reason.
        QTest::newRow("sign-in: refused with a null error")
            << login << TestHttpResponse::json(400, R"({"error":null})") << "Passkey server error: invalid_passkey";
        QTest::newRow("sign-in: refused with a body that is no object")
            << login << TestHttpResponse::json(500, "[\"x\"]") << "Passkey server error: invalid_passkey";
        // A success status is not enough: both tokens must be there as text, and this failure is
        // reported as a malformed answer and not as a refused passkey.
        QTest::newRow("sign-in: success without a refresh token")
            << login << TestHttpResponse::json(200, R"({"access_token":"a"})") << "refresh_token is not a text";
        // Here the HTTP request succeeds and the body says no. The body's message becomes the
        // reason, with "unknown" standing in when there is none.
        QTest::newRow("registration: no success, no message")
            << registration << TestHttpResponse::json(200, R"({"success":false})") << "Passkey server error: unknown";
        QTest::newRow("registration: no success, a message")
            << registration << TestHttpResponse::json(200, R"({"success":false,"message":"duplicate"})")
            << "Passkey server error: duplicate";
        // The message "down" must not be shown as a passkey error, because the status is judged
        // before the body's success flag.
        QTest::newRow("registration: a refused request stays an HTTP failure")
            << registration << TestHttpResponse::json(500, R"({"message":"down"})") << "Exception: HTTP 500";
    }
    void completionFailures()
    {
        QFETCH(QString, route);
        QFETCH(TestHttpResponse, answer);
        QFETCH(QString, shown);
        PasskeyEnv env;
        // Only the completion route is canned; the begin route still answers normally, so the
        // ceremony gets as far as the step under test.
        env.server.canned.insert(route, answer);
        // The comma expression registers a passkey first and then yields the text of the sign-in
        // failure. That registration succeeds, because in these rows only the login route has the
        // canned answer.
        const QString failure = route.contains("login")
                                    ? (awaitTask(env.service().registerPasskey(QStringLiteral("k"))),
                                       failureText(env.service().loginWithPasskey(std::nullopt)))
                                    : failureText(env.service().registerPasskey(QStringLiteral("k")));
        // Compares the beginning only, since some messages carry further detail after the expected
        // text, such as the type error for a missing token.
        QVERIFY2(failure.startsWith(shown), qPrintable(failure));
    }

    // Covers how each kind of authenticator failure is shown. The last column counts requests: 1
    // when the authenticator fails after the begin call, 0 when its absence is noticed before
    // anything is sent.
    void authenticatorOutcomes_data()
    {
        using Kind = PasskeyAuthenticatorError::Kind;
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<int>("kind"); // -1: the platform layer is unavailable
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("requests");
        QTest::newRow("sign-in cancelled") << true << int(Kind::Cancelled) << "Passkey ceremony cancelled by user" << 1;
        // A missing credential has a text of its own only at sign-in. In the registration row
        // below the same kind passes through with the authenticator's own message.
        QTest::newRow("sign-in without a credential")
            << true << int(Kind::NoCredentials) << "Passkey server error: no_credentials" << 1;
        QTest::newRow("sign-in, device cannot")
            << true << int(Kind::DeviceNotSupported) << "Passkey not supported on this platform" << 1;
        QTest::newRow("sign-in, other failure passes on") << true << int(Kind::Other) << "scripted failure" << 1;
        QTest::newRow("sign-in, no platform layer") << true << -1 << "Passkey not supported on this platform" << 0;
        QTest::newRow("registration cancelled")
            << false << int(Kind::Cancelled) << "Passkey ceremony cancelled by user" << 1;
        QTest::newRow("registration without a credential passes on")
            << false << int(Kind::NoCredentials) << "scripted failure" << 1;
        QTest::newRow("registration, passkeys unsupported")
            << false << int(Kind::Unsupported) << "Passkey not supported on this platform" << 1;
        QTest::newRow("registration, no platform layer")
            << false << -1 << "Passkey not supported on this platform" << 0;
    }
    void authenticatorOutcomes()
    {
        QFETCH(bool, signIn);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QFETCH(int, requests);
        // No passkey is registered beforehand: the authenticator fails before it would need one,
        // and a registration would add to the request count checked at the end.
        PasskeyEnv env;
        // A negative kind cannot be cast to the enum, so it switches the whole platform layer off;
        // the other values make the authenticator throw that kind.
        if (kind < 0)
            env.authenticator->available = false;
        else
            env.authenticator->failWith = PasskeyAuthenticatorError::Kind(kind);
        const QString failure = signIn ? failureText(env.service().loginWithPasskey(std::nullopt))
                                       : failureText(env.service().registerPasskey(QStringLiteral("k")));
        QCOMPARE(failure, shown);
        // Only the begin call went out: the completion is never reached.
        QCOMPARE(env.server.http.requests().size(), requests);
    }

    // Every row has one fault in otherwise usable options. "YWJj" is the base64url form of "abc",
    // and an empty "rp" object is allowed by itself, because the relying party then defaults to
    // the server.
    void serverOptionsAreCheckedBeforeTheAuthenticatorIsAsked_data()
    {
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<QByteArray>("options");
        QTest::newRow("options not an object") << false << QByteArray(R"("x")");
        QTest::newRow("rp not an object")
            << false << QByteArray(R"({"challenge":"YWJj","rp":"x","user":{"id":"YWJj"}})");
        QTest::newRow("user missing") << false << QByteArray(R"({"challenge":"YWJj","rp":{"id":"127.0.0.1"}})");
        // "+" and "/" are valid in ordinary base64 but not in base64url, so a lenient decoder
        // would let this challenge through.
        QTest::newRow("challenge not base64url")
            << false << QByteArray(R"({"challenge":"a+b/","rp":{},"user":{"id":"YWJj"}})");
        QTest::newRow("user id missing") << false << QByteArray(R"({"challenge":"YWJj","rp":{},"user":{}})");
        // The algorithm is the text "-7" where a number is required; it is refused and not
        // converted.
        QTest::newRow("algorithm not a number")
            << false
            << QByteArray(R"({"challenge":"YWJj","rp":{},"user":{"id":"YWJj"},"pubKeyCredParams":[{"alg":"-7"}]})");
        QTest::newRow("another site's relying party")
            << false << QByteArray(R"({"challenge":"YWJj","rp":{"id":"bank.example"},"user":{"id":"YWJj"}})");
        QTest::newRow("sign-in for another site")
            << true << QByteArray(R"({"challenge":"YWJj","rpId":"bank.example"})");
        QTest::newRow("sign-in without a challenge") << true << QByteArray(R"({"rpId":"127.0.0.1"})");
        QTest::newRow("allowed credential without an id")
            << true << QByteArray(R"({"challenge":"YWJj","allowCredentials":[{"type":"public-key"}]})");
    }
    void serverOptionsAreCheckedBeforeTheAuthenticatorIsAsked()
    {
        QFETCH(bool, signIn);
        QFETCH(QByteArray, options);
        PasskeyEnv env;
        // Has to run before the canned answer is set, or it would itself receive the broken
        // options. With a passkey present, a sign-in that slipped past the check could really
        // reach the authenticator.
        awaitTask(env.service().registerPasskey(QStringLiteral("k")));
        // Forgets the creation just made, so that the emptiness check below speaks only of the
        // ceremony under test.
        env.authenticator->creations.clear();
        const QString route = signIn ? QStringLiteral("POST /api/webauthn/login/begin")
                                     : QStringLiteral("POST /api/webauthn/register/begin");
        // The options are joined in as raw text and not built as a QJsonObject, since one row
        // needs options that are no object.
        env.server.canned.insert(route, TestHttpResponse::json(200, R"({"sessionId":"s","options":)" + options + "}"));
        const QString failure = signIn ? failureText(env.service().loginWithPasskey(std::nullopt))
                                       : failureText(env.service().registerPasskey(QStringLiteral("k")));
        // The prefix shows that the options check refused, and not the authenticator or the HTTP
        // layer.
        QVERIFY2(failure.startsWith(QStringLiteral("FormatException: Passkey options")), qPrintable(failure));
        QVERIFY(env.authenticator->creations.isEmpty());
        QVERIFY(env.authenticator->assertions.isEmpty());
    }

    // Calls for a server at vault.example.org. A name is accepted when it equals the host or is a
    // parent at a label boundary.
    void theRelyingPartyMayBeTheServerOrAParentDomain_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("used"); // empty: refused
        QTest::newRow("none named: the server") << ""
                                                << "vault.example.org";
        // Host names do not depend on case, and the accepted name is passed on in lower case.
        QTest::newRow("the server itself") << "Vault.Example.org"
                                           << "vault.example.org";
        QTest::newRow("a parent domain") << "example.org"
                                         << "example.org";
        QTest::newRow("a bare top-level domain") << "org"
                                                 << "";
        // "vault.example.org" does end with "ample.org" as plain text. Only a comparison that
        // wants a dot before the suffix refuses it.
        QTest::newRow("a look-alike suffix") << "ample.org"
                                             << "";
        // The relation works upwards only: a name longer than the server's own host is refused.
        QTest::newRow("a sub-domain of the server") << "a.vault.example.org"
                                                    << "";
        QTest::newRow("not a host name") << "example.org/evil"
                                         << "";
    }
    void theRelyingPartyMayBeTheServerOrAParentDomain()
    {
        QFETCH(QString, named);
        QFETCH(QString, used);
        QJsonObject options{{"challenge", "YWJj"}};
        // Leaves the member out altogether when no name is given, so the row tests absent options
        // and not an empty text.
        if (!named.isEmpty())
            options.insert("rpId", named);
        const QString json = QString::fromUtf8(QJsonDocument(options).toJson());
        try {
            const PasskeyRequestOptions parsed = parsePasskeyRequestOptions(json, QStringLiteral("vault.example.org"));
            // In a row that must be refused "used" is empty, so a parse that wrongly succeeds
            // fails here, while a wrongly refused name fails in the handler below.
            QCOMPARE(parsed.request.rpId, used);
            QCOMPARE(parsed.challenge, QByteArray("abc"));
        } catch (const FormatError &) {
            QVERIFY(used.isEmpty());
        }
    }

    // The client data carries the configured server's origin whatever relying party the server
    // names, and the server may name only its own host or a parent domain that is no public
    // suffix; an address only itself.
    void theOriginIsTheServersAndTheRelyingPartyItsOwnDomain_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("named");  // empty: the options name none
        QTest::addColumn<QString>("origin"); // empty: both ceremonies refused
        QTest::newRow("own host, none named") << "https://vault.example.com"
                                              << ""
                                              << "https://vault.example.com";
        QTest::newRow("own host named") << "https://vault.example.com"
                                        << "Vault.Example.com"
                                        << "https://vault.example.com";
        QTest::newRow("parent domain: the origin stays the server's") << "https://vault.corp.example"
                                                                      << "corp.example"
                                                                      << "https://vault.corp.example";
        // "co.uk" is itself a public suffix, so example.co.uk is the shortest name allowed here.
        // Counting labels would not tell it from the refused row that follows.
        QTest::newRow("parent below a two-label suffix") << "https://vault.example.co.uk"
                                                         << "example.co.uk"
                                                         << "https://vault.example.co.uk";
        QTest::newRow("public suffix") << "https://vault.example.co.uk"
                                       << "co.uk"
                                       << "";
        QTest::newRow("top-level domain") << "https://vault.example.com"
                                          << "com"
                                          << "";
        // Users of such a service own only their sub-domain. A passkey for github.io would be
        // valid for all the other sites under it.
        QTest::newRow("suffix of a hosting service") << "https://ada.github.io"
                                                     << "github.io"
                                                     << "";
        QTest::newRow("a sibling") << "https://vault.example.com"
                                   << "mail.example.com"
                                   << "";
        QTest::newRow("an address, none named") << "https://127.0.0.1"
                                                << ""
                                                << "https://127.0.0.1";
        QTest::newRow("an address named") << "https://192.168.1.20"
                                          << "192.168.1.20"
                                          << "https://192.168.1.20";
        // "0.0.1" is what remains after the first dot, so a rule made for host names would take it
        // for a parent. Addresses have no such hierarchy.
        QTest::newRow("an address has no parent") << "https://127.0.0.1"
                                                  << "0.0.1"
                                                  << "";
        // The port belongs to the origin but not to the relying party, which is a host name only.
        QTest::newRow("other port kept") << "https://vault.example.com:8443"
                                         << "example.com"
                                         << "https://vault.example.com:8443";
        // Port 443 is implied by https and the trailing slash is no part of an origin, so both
        // vanish, as they do in a browser.
        QTest::newRow("default port dropped") << "https://vault.example.com:443/"
                                              << ""
                                              << "https://vault.example.com";
        QTest::newRow("plain http with a port") << "http://127.0.0.1:8080"
                                                << "127.0.0.1"
                                                << "http://127.0.0.1:8080";
        // The default depends on the scheme: 80 is dropped for http, while 8080 in the row above
        // stays.
        QTest::newRow("plain http, default port") << "http://vault.lan:80"
                                                  << ""
                                                  << "http://vault.lan";
        // The origin is scheme, host and port only, so the path is cut off and the host is put in
        // lower case.
        QTest::newRow("a path, upper case") << "https://Vault.Example.com/bw/"
                                            << ""
                                            << "https://vault.example.com";
    }
    void theOriginIsTheServersAndTheRelyingPartyItsOwnDomain()
    {
        QFETCH(QString, server);
        QFETCH(QString, named);
        QFETCH(QString, origin);
        const QUrl address(server);
        // Swaps in a repository that reports the row's address. Everything else in the environment
        // stays, so the requests are still answered and recorded by the fake server.
        PasskeyEnv env(true, {webAuthnRepositoryProvider.overrideWith([address](Ref &ref) {
                           return std::make_shared<RepositoryAt>(ref.container(), address);
                       })});
        // Sets the relying party that the fake server names in its options for both ceremonies.
        env.server.rpId = named;
        // Refused rows need no registered passkey, since both ceremonies must stop at the options.
        // Neither the authenticator nor a completion route may have been reached.
        if (origin.isEmpty()) {
            const QString registering = failureText(env.service().registerPasskey(QStringLiteral("k")));
            const QString signingIn = failureText(env.service().loginWithPasskey(std::nullopt));
            QVERIFY2(registering.startsWith(QStringLiteral("FormatException: Passkey options")),
                     qPrintable(registering));
            QVERIFY2(signingIn.startsWith(QStringLiteral("FormatException: Passkey options")), qPrintable(signingIn));
            QVERIFY(env.authenticator->creations.isEmpty());
            QVERIFY(env.authenticator->assertions.isEmpty());
            QVERIFY(env.server.requestsTo("POST", kBase + "/register/complete").isEmpty());
            QVERIFY(env.server.requestsTo("POST", kBase + "/login/complete").isEmpty());
            return;
        }
        awaitTask(env.service().registerPasskey(QStringLiteral("k")));
        const PasskeyTokens tokens = awaitTask(env.service().loginWithPasskey(std::nullopt));
        QCOMPARE(tokens.accessToken, QStringLiteral("pk-access"));
        // QUrl::host() is already in lower case, while the name from the row has to be lowered for
        // the comparison.
        const QString rpId = named.isEmpty() ? address.host() : named.toLower();
        QCOMPARE(env.authenticator->creations.first().rpId, rpId);
        QCOMPARE(env.authenticator->assertions.first().rpId, rpId);
        // Byte for byte: for a server at https://vault.example.com this is what was always sent.
        const auto expected = [&origin](const char *type, const QJsonObject &options) {
            // Written out by hand because QJsonDocument would sort the members and put "challenge"
            // first. The three-argument arg() fills all places in one pass, so a percent sign
            // inside a value is not taken for a placeholder.
            return QStringLiteral(R"({"type":"%1","challenge":"%2","origin":"%3","crossOrigin":false})")
                .arg(QLatin1String(type), options.value("challenge").toString(), origin)
                .toUtf8();
        };
        const QJsonObject registration =
            env.server.requestsTo("POST", kBase + "/register/complete").first().json().object();
        const QJsonObject signIn = env.server.requestsTo("POST", kBase + "/login/complete").first().json().object();
        QCOMPARE(clientDataOf(registration.value("attestationResponse").toString()),
                 expected("webauthn.create", env.server.registrationOptions));
        QCOMPARE(clientDataOf(signIn.value("assertionResponse").toString()),
                 expected("webauthn.get", env.server.loginOptions));
    }

    void listAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected"); // "name/synced/lastUsed" per credential, or the failure
        // An answer without success counts as having no passkeys and is not reported as a failure.
        QTest::newRow("no success is an empty list") << QByteArray(R"({"success":false})") << "";
        // Builds a successful answer with exactly one credential. The extra pairs replace or add
        // members, and dropName removes the name, which an extra pair could only set to null.
        const auto list = [](std::initializer_list<QPair<QString, QJsonValue>> extra, bool dropName = false) {
            QJsonObject record = credentialRecord(extra);
            if (dropName)
                record.remove("name");
            return QJsonDocument(
                       QJsonObject{{"success", true}, {"data", QJsonObject{{"credentials", QJsonArray{record}}}}})
                .toJson(QJsonDocument::Compact);
        };
        // The default record has neither "backupState" nor "lastUsedAt", so they show as 0 and
        // "-".
        QTest::newRow("plain") << list({}) << "YubiKey/0/-";
        QTest::newRow("nameless is called Passkey") << list({}, true) << "Passkey/0/-";
        // The time has fractional seconds, which the other dates do not have, so both forms must
        // be read.
        QTest::newRow("synced and used") << list({{"backupState", true}, {"lastUsedAt", "2024-04-01T08:00:00.123Z"}})
                                         << "YubiKey/1/2024-04-01";
        QTest::newRow("null last use is none") << list({{"lastUsedAt", QJsonValue::Null}}) << "YubiKey/0/-";
        // One bad member fails the whole list. The credential is neither skipped nor given a
        // default, even though the same member may be missing, as in the plain row.
        QTest::newRow("eligibility of the wrong type fails the list") << list({{"backupEligible", "yes"}}) << "!";
        QTest::newRow("verification of the wrong type fails the list") << list({{"userVerified", 1}}) << "!";
        // A null is accepted for the last use but not for the creation date, which every
        // credential must have.
        QTest::newRow("creation date missing fails the list") << list({{"createdAt", QJsonValue::Null}}) << "!";
        QTest::newRow("creation date not a date fails the list") << list({{"createdAt", "yesterday"}}) << "!";
    }
    void listAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        PasskeyEnv env;
        // The status is 200 in every row, so the outcome depends on the body alone.
        env.server.canned.insert(QStringLiteral("GET /api/webauthn/credentials"), TestHttpResponse::json(200, answer));
        try {
            const QList<PasskeyCredential> credentials = awaitTask(env.service().list());
            QStringList shown;
            // The date is printed in UTC, so the result does not change with the time zone of the
            // machine. No credentials at all give an empty text, as the first row expects.
            for (const PasskeyCredential &c : credentials)
                shown << QStringLiteral("%1/%2/%3")
                             .arg(c.name)
                             .arg(int(c.backupState))
                             .arg(c.lastUsedAt ? c.lastUsedAt->toUTC().toString("yyyy-MM-dd") : QStringLiteral("-"));
            QCOMPARE(shown.join(QLatin1Char(',')), expected);
        } catch (const JsonTypeError &) {
            // Only type errors are caught, so a failure of another kind still ends the test. A
            // list that is read although "!" was expected fails in the comparison above.
            QCOMPARE(expected, QStringLiteral("!"));
        }
    }
};

// The .moc file is included below because the Q_OBJECT class is declared in a .cpp file; without
// it the generated meta-object code would be missing at link time.
OLVARIN_TEST_GUILESS(TestWebAuthn)
#include "tst_web_authn.moc"
