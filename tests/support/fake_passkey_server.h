/*
 * Runs a local HTTP server that walks a client through passkey registration and login. Requests
 * pass through answer(), which prefers a canned reply, then matches the WebAuthn routes, and ends
 * in a 404. Begin calls keep the options they send, so a test can compare the client's response
 * with the challenge it was given. Complete calls check neither the challenge nor the session id,
 * so such checks belong in the test.
 */
#pragma once

#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonObject>

// The server's passkey routes on 127.0.0.1: begin calls issue fresh WebAuthn options (ES256,
// a discoverable credential, relying party "127.0.0.1"), complete calls succeed, and a route
// may be given a canned answer instead.
class FakePasskeyServer
{
public:
    TestHttpServer http;
    QString rpId = QStringLiteral("127.0.0.1");
    QJsonArray credentials;
    QHash<QString, TestHttpResponse> canned; // "METHOD /path" → answer
    QJsonObject registrationOptions;         // the last ones issued
    QJsonObject loginOptions;

    FakePasskeyServer()
    {
        http.listen();
        // The handler captures this object, so it must stay at the address where it was built.
        http.setHandler([this](const TestHttpRequest &request) { return answer(request); });
    }

    // The requests to one route, in order.
    QList<TestHttpRequest> requestsTo(const QByteArray &method, const QString &path) const
    {
        QList<TestHttpRequest> found;
        // Both parts must match exactly, so the deletion of a credential is found only by its full
        // path, id included.
        for (const TestHttpRequest &request : http.requests())
            if (request.method == method && request.path == path)
                found << request;
        return found;
    }

private:
    static QString challenge()
    {
        // Static, so the count runs on across all servers in the process and no two challenges are
        // alike. The first encodes the 43 bytes of "challenge-1" and 32 x's into 58 characters,
        // without padding.
        static int serial = 0;
        return QString::fromLatin1(QByteArray("challenge-")
                                       .append(QByteArray::number(++serial))
                                       .append(32, 'x')
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    TestHttpResponse answer(const TestHttpRequest &request)
    {
        const QString route = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
        // Comes first, so a canned begin call issues no challenge and leaves the stored options as
        // they were.
        if (canned.contains(route))
            return canned.value(route);
        const QString base = QStringLiteral("/api/webauthn");
        // Apart from the deletion route, the paths below are matched whatever the request's
        // method.
        if (request.path == base + QStringLiteral("/register/begin")) {
            // Built anew on each call, so a changed rpId takes effect from the next begin. The
            // algorithms are in order of preference: -7 is ES256, -257 is RS256.
            registrationOptions = QJsonObject{
                {"challenge", challenge()},
                {"rp", QJsonObject{{"id", rpId}, {"name", "Olvarin test server"}}},
                {"user", QJsonObject{{"id", "dXNlci0xMjM"}, {"name", "ada@example.com"}, {"displayName", "Ada"}}},
                {"pubKeyCredParams", QJsonArray{QJsonObject{{"type", "public-key"}, {"alg", -7}},
                                                QJsonObject{{"type", "public-key"}, {"alg", -257}}}},
                {"timeout", 60000},
                {"excludeCredentials", QJsonArray{}},
                {"authenticatorSelection", QJsonObject{{"residentKey", "required"}, {"userVerification", "preferred"}}},
                {"attestation", "none"}};
            return TestHttpResponse::json(
                QJsonDocument(QJsonObject{{"options", registrationOptions}, {"sessionId", "reg-session"}}));
        }
        if (request.path == base + QStringLiteral("/register/complete")) {
            // The attestation arrives as a string holding JSON, so it is parsed a second time. Its
            // id is echoed as the new credential's id; if the text does not parse, the id is empty
            // and the call still succeeds.
            const QJsonObject attestation =
                QJsonDocument::fromJson(request.json().object().value("attestationResponse").toString().toUtf8())
                    .object();
            return TestHttpResponse::json(QJsonDocument(QJsonObject{
                {"success", true}, {"data", QJsonObject{{"credentialId", attestation.value("id").toString()}}}}));
        }
        // Lists what the test put in the array; completing a registration adds nothing to it.
        if (request.path == base + QStringLiteral("/credentials"))
            return TestHttpResponse::json(
                QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{"credentials", credentials}}}}));
        // Reports success for any id and leaves the array unchanged, so a test that lists again
        // afterwards must remove the entry itself.
        if (request.method == "DELETE" && request.path.startsWith(base + QStringLiteral("/credentials/")))
            return TestHttpResponse::json(QJsonDocument(QJsonObject{{"success", true}}));
        if (request.path == base + QStringLiteral("/login/begin")) {
            // The empty allowCredentials names no credential, which leaves the authenticator to
            // find a discoverable one for the relying party.
            loginOptions = QJsonObject{{"challenge", challenge()},
                                       {"rpId", rpId},
                                       {"allowCredentials", QJsonArray{}},
                                       {"timeout", 60000},
                                       {"userVerification", "preferred"}};
            return TestHttpResponse::json(
                QJsonDocument(QJsonObject{{"options", loginOptions}, {"sessionId", "login-session"}}));
        }
        // Hands out the same fixed tokens whatever the body holds.
        if (request.path == base + QStringLiteral("/login/complete"))
            return TestHttpResponse::json(
                QJsonDocument(QJsonObject{{"access_token", "pk-access"}, {"refresh_token", "pk-refresh"}}));
        return TestHttpResponse::json(404, R"({"error":"not_found"})");
    }
};
