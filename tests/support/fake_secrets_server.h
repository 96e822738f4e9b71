#pragma once

#include "support/test_http_server.h"

#include <QJsonObject>
#include <QList>

#include <optional>

// The server's secrets-manager routes over a TestHttpServer: projects, secrets and machine
// accounts kept in memory as received (cipher strings stay as the client sent them). Routes can
// be slowed down, and the token left out of a creation answer.
class FakeSecretsServer
{
public:
    explicit FakeSecretsServer(TestHttpServer &http);

    // Stored records, in PascalCase as the server answers.
    QList<QJsonObject> projects;
    QList<QJsonObject> secrets;
    QList<QJsonObject> accounts;

    // Answers to requests whose method and path start so wait this long.
    void setDelay(const QByteArray &method, const QString &pathPrefix, int ms);
    // Requests whose method and path start so are refused with this status while it is set.
    struct Refusal
    {
        QByteArray method;
        QString pathPrefix;
        int status = 500;
    };
    std::optional<Refusal> refusal;
    // The creation answer of a machine account carries no "Token".
    bool omitToken = false;
    QString updatedAt = QStringLiteral("2026-03-04T05:06:07.089Z");

private:
    TestHttpResponse answer(const TestHttpRequest &request);
    TestHttpResponse list(const QList<QJsonObject> &records) const;
    static QList<QJsonObject> *pick(FakeSecretsServer &self, const QString &kind);

    struct Delay
    {
        QByteArray method;
        QString pathPrefix;
        int ms;
    };
    QList<Delay> m_delays;
    int m_nextId = 1;
};
