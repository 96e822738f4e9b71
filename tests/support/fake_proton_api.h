#pragma once

#include "support/test_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The Proton Pass API on 127.0.0.1 as far as the import uses it. The sign-in is the server side
// of SRP-6a with SHA-512 and g = 2, written here with OpenSSL's big numbers and Qt's hashes,
// apart from the client's code. The other routes answer the JSON a test puts in place and want
// the bearer token that the sign-in handed out.
class FakeProtonApi
{
public:
    // The account and how the service behaves.
    struct Account
    {
        QString email;
        QString password;
        QByteArray modulus; // big-endian prime, 2048 bits unless a test wants less
        QByteArray salt = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90");
        QString accessToken = QStringLiteral("access-1");
        QString refreshToken = QStringLiteral("refresh-1"); // empty: none sent
        bool sendAccessToken = true;
        bool sendServerProof = true;
        bool wrongServerProof = false;
        bool ephemeralIsModulus = false; // sends B = N
        bool shortEphemeral = false;     // B with a leading zero octet, sent without it
        int version = 4;
    };

    explicit FakeProtonApi(Account account);
    ~FakeProtonApi();

    QString apiRoot() const { return m_http.baseUrl() + QStringLiteral("/api"); }
    const QList<TestHttpRequest> &requests() const { return m_http.requests(); }
    void clearRequests() { m_http.clearRequests(); }
    // "METHOD /path" of every request, in order.
    QStringList trail() const;

    Account &account() { return m_account; }

    // Answers of the authenticated routes, by path below /api ("/core/v4/keys",
    // "/pass/v1/share/<id>/item", …); a path without one answers 404.
    void setAnswer(const QString &path, const QJsonObject &answer) { m_answers.insert(path, answer); }
    // A status other than 200 for a path.
    void setStatus(const QString &path, int status) { m_statuses.insert(path, status); }
    // Accepts requests for the path and never answers them.
    void stall(const QString &path) { m_statuses.insert(path, 0); }

    // The server ephemeral B as last sent.
    QByteArray lastServerEphemeral() const { return m_lastB; }

private:
    TestHttpResponse answer(const TestHttpRequest &request);
    TestHttpResponse authInfo(const TestHttpRequest &request);
    TestHttpResponse auth(const TestHttpRequest &request);

    Account m_account;
    TestHttpServer m_http;
    QHash<QString, QJsonObject> m_answers;
    QHash<QString, int> m_statuses;
    QByteArray m_b;     // the server's secret of the running sign-in
    QByteArray m_lastB; // B as sent
    QString m_session;
};
