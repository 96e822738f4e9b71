#pragma once

#include "support/fake_vault_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <functional>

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

// `value` with every string in it replaced by what `replace` makes of it.
inline QJsonValue mapStrings(const QJsonValue &value, const std::function<QJsonValue(const QString &)> &replace)
{
    if (value.isString())
        return replace(value.toString());
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), mapStrings(it.value(), replace));
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(mapStrings(v, replace));
        return out;
    }
    return value;
}

// Every cipher string in `value`, in document order, and a copy of it whose cipher strings are
// replaced by placeholders "#<n>" into that list.
inline QJsonValue collectCipherStrings(const QJsonValue &value, QStringList &found)
{
    return mapStrings(value, [&found](const QString &text) -> QJsonValue {
        if (!text.startsWith(QLatin1String("2.")))
            return text;
        found << text;
        return QStringLiteral("#%1").arg(found.size() - 1);
    });
}

inline QJsonValue fillPlaintexts(const QJsonValue &value, const QJsonArray &plain)
{
    return mapStrings(value, [&plain](const QString &text) -> QJsonValue {
        return text.startsWith(QLatin1Char('#')) ? plain.at(text.mid(1).toInt()) : QJsonValue(text);
    });
}

// The plaintexts of `values` as an independent implementation reads them with the key of the
// account of migrationTestAccount() (python3 with the cryptography package).
inline QJsonArray decryptIndependently(const QStringList &values)
{
    const QJsonObject a = migrationTestAccount();
    QJsonObject request{{"email", a["email"]},
                        {"password", a["password"]},
                        {"kdfIterations", a["kdfIterations"]},
                        {"protectedUserKey", a["protectedUserKey"]},
                        {"values", QJsonArray::fromStringList(values)}};
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(OLVARIN_TEST_DATA_DIR "/standalone/decrypt_uploads.py")});
    if (!python.waitForStarted(10000))
        return {};
    python.write(QJsonDocument(request).toJson());
    python.closeWriteChannel();
    python.waitForFinished(30000);
    if (python.exitCode() != 0)
        qWarning("%s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// The items the server received, decrypted, in the order they came.
inline QList<QJsonObject> decryptedUploads(const FakeVaultServer &server)
{
    QStringList values;
    QList<QJsonValue> shapes;
    for (const TestHttpRequest &r : server.matching("POST", "/api/ciphers"))
        shapes << collectCipherStrings(r.json().object(), values);
    const QJsonArray plain = decryptIndependently(values);
    QList<QJsonObject> items;
    if (plain.size() != values.size())
        return items;
    for (const QJsonValue &shape : shapes)
        items << fillPlaintexts(shape, plain).toObject();
    return items;
}

// Whether python3 with the cryptography package can run the independent check.
inline bool canDecryptIndependently()
{
    QProcess probe;
    probe.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import cryptography")});
    return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}
