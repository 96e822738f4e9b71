/*
 * Answers MEGA's command batches and file transfers from memory. The HTTP handler leads to
 * answer(), which passes the commands of a batch one by one to run() and serves the upload and
 * download paths itself. An upload takes three steps tied together by handles: "u" gives an
 * address, the POST stores the bytes and returns an upload handle, and "p" turns that into a node.
 * Keys and attributes are encrypted as a client expects, so real client code can decrypt the node
 * list.
 */
#include "support/fake_mega_server.h"

#include "core/crypto/aes128.h"
#include "core/crypto/crypto_primitives.h"
#include "features/cloud_backup/data/mega_crypto.h"
#include "support/mega_fixtures.h"

#include <QDateTime>
#include <QJsonDocument>

using namespace MegaCrypto;

FakeMegaServer::FakeMegaServer(TestHttpServer &http) : m_http(http)
{
    const QJsonObject login = megaFixture(QStringLiteral("passwords.json")).value("login").toObject();
    const QJsonObject session = megaFixture(QStringLiteral("session.json"));
    m_email = login.value("email").toString();
    m_password = login.value("password").toString();
    m_userHash = login.value("sent_uh").toString();
    m_k = login.value("k").toString();
    privk = session.value("privk").toString();
    pubk = session.value("pubk").toString();
    m_csid = session.value("csid").toString();
    m_masterKey = megaBase64Decode(session.value("master_key").toString());
    m_sessionId = session.value("session_id").toString();
    nodes.append(QJsonObject{{"h", kRootHandle}, {"p", ""}, {"t", 2}, {"a", ""}, {"k", ""}, {"ts", 1}});
    // The handler captures this object, which must therefore outlive the requests made to the
    // server.
    m_http.setHandler([this](const TestHttpRequest &request) { return answer(request); });
}

QString FakeMegaServer::newHandle()
{
    // Pads to seven digits, so 1 gives "H0000001". The counter also numbers upload addresses, so
    // node handles can skip numbers.
    return QStringLiteral("H%1").arg(m_nextHandle++, 7, 10, QLatin1Char('0'));
}

QString FakeMegaServer::addFolder(const QString &parent, const QString &name)
{
    // The name is encrypted under the plain folder key, and the node carries that key wrapped
    // under the master key; a client unwraps the key first, then reads the name.
    const QByteArray folderKey = randomBytes(16);
    const QString handle = newHandle();
    nodes.append(
        QJsonObject{{"h", handle},
                    {"p", parent},
                    {"t", 1},
                    {"a", megaBase64Encode(encryptAttributes({{"n", name}}, folderKey))},
                    {"k", QStringLiteral("owner:") + megaBase64Encode(aes128EcbEncrypt(m_masterKey, folderKey))},
                    {"ts", 1700000000}});
    return handle;
}

QString FakeMegaServer::addFile(const QString &parent, const QString &name, const QByteArray &nodeKey,
                                const QByteArray &content, qint64 ts)
{
    // The node key is stored as given, so it must already be wrapped. Its first 16 bytes are
    // unwrapped here to encrypt the name.
    const QByteArray attributesKey = aes128EcbDecrypt(m_masterKey, nodeKey.left(16)).toByteArray();
    const QString handle = newHandle();
    QJsonObject node{{"h", handle},
                     {"p", parent},
                     {"t", 0},
                     {"a", megaBase64Encode(encryptAttributes({{"n", name}}, attributesKey))},
                     {"k", QStringLiteral("owner:") + megaBase64Encode(nodeKey)}};
    // A negative time leaves "ts" out of the node altogether.
    if (ts >= 0)
        node.insert("ts", ts);
    nodes.append(node);
    files.insert(handle, content);
    return handle;
}

TestHttpResponse FakeMegaServer::answer(const TestHttpRequest &request)
{
    if (request.path == QLatin1String("/cs")) {
        // Returned before the batch is read, so these requests do not appear in the command log.
        if (!forcedAnswer.isEmpty())
            return TestHttpResponse::json(200, forcedAnswer);
        const QJsonArray batch = request.json().array();
        QJsonArray results;
        const QString sid = request.query.queryItemValue(QStringLiteral("sid"));
        for (const QJsonValue command : batch) {
            // Commands of one batch share the id and sid of their request, and their results keep
            // the batch's order.
            commands.append({command.toObject(), request.query.queryItemValue(QStringLiteral("id")), sid});
            results.append(run(command.toObject(), sid));
        }
        return TestHttpResponse::json(QJsonDocument(results));
    }
    if (request.path.startsWith(QLatin1String("/ul/")) && request.method == "POST") {
        // The end of the path becomes the handle: a POST to "/ul/7" is stored and answered as
        // "UP7".
        const QString uploadHandle = QStringLiteral("UP") + request.path.mid(4);
        uploads.insert(uploadHandle, request.body);
        return {200, uploadHandle.toLatin1() + "\n", "text/plain"};
    }
    if (request.path.startsWith(QLatin1String("/dl/")) && request.method == "GET") {
        // An unknown handle gives an empty body with status 200, not a 404. The limit below
        // shortens the body without touching the stored file, which lets a test cut a download
        // short.
        QByteArray bytes = files.value(request.path.mid(4));
        if (servedDownloadBytes >= 0)
            bytes.truncate(servedDownloadBytes);
        return {200, bytes, "application/octet-stream"};
    }
    return TestHttpResponse::empty(404);
}

QJsonValue FakeMegaServer::run(const QJsonObject &command, const QString &sid)
{
    const QString a = command.value("a").toString();
    // Login comes before the session check because the client has no session id yet. The e-mail is
    // compared without regard to case, the hash exactly.
    if (a == QLatin1String("us")) {
        if (command.value("user").toString().toLower() != m_email.toLower()
            || command.value("uh").toString() != m_userHash)
            return QJsonObject{{"e", -9}};
        return QJsonObject{{"k", m_k}, {"privk", privk}, {"csid", m_csid}};
    }
    // Refuses just this command; the other commands of the batch still get their own results.
    if (sid != m_sessionId)
        return -15;
    if (a == QLatin1String("ug")) {
        QJsonObject user{{"u", "USERHNDL"}, {"email", m_email}};
        if (!pubk.isEmpty())
            user.insert("pubk", pubk);
        return user;
    }
    if (a == QLatin1String("f")) {
        QJsonArray list;
        for (const QJsonObject &node : nodes)
            list.append(node);
        return QJsonObject{{"f", list}, {"ok", QJsonArray()}};
    }
    if (a == QLatin1String("p")) {
        QJsonArray created;
        for (const QJsonValue value : command.value("n").toArray()) {
            QJsonObject node = value.toObject();
            // The "h" sent by the client is the upload handle and is replaced by a node handle. On
            // a new server, "u" gives "/ul/1", the POST returns "UP1", and "p" creates "H0000002"
            // with the bytes of "UP1".
            const QString uploadHandle = node.take("h").toString();
            const QString handle = newHandle();
            node.insert("h", handle);
            node.insert("p", command.value("t").toString());
            // The client sends the bare wrapped key; stored nodes carry it after an owner prefix,
            // as addFile() writes it.
            node.insert("k", QStringLiteral("owner:") + node.value("k").toString());
            node.insert("ts", QDateTime::currentSecsSinceEpoch());
            // Only files have content; an upload handle that is not known leaves the file empty.
            if (node.value("t").toInt() == 0)
                files.insert(handle, uploads.value(uploadHandle));
            nodes.append(node);
            created.append(node);
        }
        return QJsonObject{{"f", created}};
    }
    // The number keeps addresses apart, so two uploads do not overwrite each other's bytes.
    if (a == QLatin1String("u"))
        return QJsonObject{{"p", transferAddress.isEmpty()
                                     ? m_http.baseUrl() + QStringLiteral("/ul/") + QString::number(m_nextHandle++)
                                     : transferAddress}};
    if (a == QLatin1String("g")) {
        const QString handle = command.value("n").toString();
        for (const QJsonObject &node : nodes) {
            if (node.value("h").toString() != handle)
                continue;
            QJsonObject result{
                {"g", transferAddress.isEmpty() ? m_http.baseUrl() + QStringLiteral("/dl/") + handle : transferAddress},
                {"k", node.value("k")}};
            // For a 5-byte file, -1 states 5 and 9 states 9 while 5 bytes are still served, so a
            // test can make the stated and the real size differ.
            if (statedDownloadSize != -2)
                result.insert("s", statedDownloadSize >= 0 ? statedDownloadSize : files.value(handle).size());
            return result;
        }
        return -9;
    }
    return -2;
}
