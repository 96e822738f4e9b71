#pragma once

#include "support/fake_vault_server.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// The server account made by tests/data/standalone/make_server_account.py.
inline QJsonObject migrationTestAccount()
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/standalone/server_account.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing server_account.json");
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A fake server that signs that account in and creates folders and items, numbering them
// "server-folder-<n>" and "server-item-<n>". The item POST numbered `failItemNumber` is answered 500.
class MigrationTestServer : public FakeVaultServer
{
public:
    MigrationTestServer()
    {
        const QJsonObject a = migrationTestAccount();
        setPasswordHash(a["passwordHash"].toString());
        setTokenExtras(QJsonObject{{"Key", a["protectedUserKey"]}, {"Kdf", 0}, {"KdfIterations", a["kdfIterations"]}});
        const QJsonObject prelogin{{"kdf", 0}, {"kdfIterations", a["kdfIterations"]}};
        addRoute(
            "POST", "/api/accounts/prelogin",
            [prelogin](const TestHttpRequest &) { return TestHttpResponse::json(QJsonDocument(prelogin)); }, false);
        addRoute("POST", "/api/folders", [this](const TestHttpRequest &r) {
            QJsonObject folder = r.json().object();
            folder.insert("id", QStringLiteral("server-folder-%1").arg(++folders));
            folder.insert("revisionDate", "2024-09-01T00:00:00.000Z");
            return TestHttpResponse::json(QJsonDocument(folder));
        });
        addRoute("POST", "/api/ciphers", [this](const TestHttpRequest &r) {
            if (++items == failItemNumber)
                return TestHttpResponse::json(500, R"({"message":"disk full"})");
            QJsonObject record = r.json().object();
            record.insert("id", QStringLiteral("server-item-%1").arg(items));
            record.insert("revisionDate", "2024-09-01T00:00:00.000Z");
            return TestHttpResponse::json(QJsonDocument(record));
        });
    }

    int folders = 0;
    int items = 0;
    int failItemNumber = 0;
};
