#pragma once

#include "support/test_http_server.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// MEGA's command API ("/cs") and its transfer addresses over a TestHttpServer, for one account:
// the e-mail, password hash and key set of the fixtures in tests/data/mega, made by another
// client. Nodes live in memory; files keep the bytes uploaded for them.
class FakeMegaServer
{
public:
    explicit FakeMegaServer(TestHttpServer &http);

    // The account, as the fixtures give it.
    QString email() const { return m_email; }
    QString password() const { return m_password; }
    QByteArray masterKey() const { return m_masterKey; }
    QString sessionId() const { return m_sessionId; }
    static constexpr char kRootHandle[] = "ROOTNODE";

    // The node list "f" answers with; starts with the root alone.
    QList<QJsonObject> nodes;
    // Adds a node as another client would: a folder or file named `name` below `parent`, its key
    // wrapped under the master key (`nodeKey` 16 bytes for folders; files may give 32).
    QString addFolder(const QString &parent, const QString &name);
    QString addFile(const QString &parent, const QString &name, const QByteArray &nodeKey,
                    const QByteArray &content = {}, qint64 ts = -1);

    // Every command received, in order, with the query of its request.
    struct Command
    {
        QJsonObject command;
        QString id;
        QString sid;
    };
    QList<Command> commands;
    // Bytes uploaded, by upload handle, and the file bytes served for downloads, by node handle.
    QMap<QString, QByteArray> uploads;
    QMap<QString, QByteArray> files;

    // The "s" the download address answer states; -1: the true size, -2: none.
    qint64 statedDownloadSize = -1;
    // The download serves only this many bytes; -1: all.
    qint64 servedDownloadBytes = -1;
    // The account's wrapped private key as "us" hands it out, and its public key as "ug" does
    // (none when empty); the fixture's unless a test changes them.
    QString privk;
    QString pubk;
    // Answer every command with this whole body instead.
    QByteArray forcedAnswer;
    // The upload and download addresses handed out; empty: this server's own.
    QString transferAddress;

private:
    TestHttpResponse answer(const TestHttpRequest &request);
    QJsonValue run(const QJsonObject &command, const QString &sid);
    QString newHandle();

    TestHttpServer &m_http;
    QString m_email;
    QString m_password;
    QString m_userHash;
    QString m_k;
    QString m_csid;
    QByteArray m_masterKey;
    QString m_sessionId;
    int m_nextHandle = 1;
};
