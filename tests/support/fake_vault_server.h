#pragma once

#include "support/test_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

#include <optional>

// One part of a multipart/form-data body.
struct FakeFormPart
{
    QString name;
    std::optional<QString> fileName; // absent for a plain field
    QByteArray data;
};

// An attachment as the server keeps it: what the upload's form carried.
struct FakeAttachment
{
    QString cipherId;
    QString key;      // the form's "key" field
    QString fileName; // the "data" part's file name
    QByteArray data;  // the "data" part's bytes
};
#include <functional>

// A Bitwarden-compatible server for tests, on 127.0.0.1: prelogin, password and refresh-token
// grants, GET /api/sync, and the vault's write routes: items (create, update, trash, restore,
// delete, bulk), folders, collections and attachments. Vault routes need a valid bearer token
// (401 otherwise). Failures can be scripted per route, and the server can go down (every request
// dropped, then the port closed) and come back on the same port.
class FakeVaultServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeVaultServer(QObject *parent = nullptr);

    bool start();
    bool start(quint16 port); // where an earlier process's server was: its accounts' rows are filed under it
    // Drops every later request and closes the port shortly after, as a server that went away.
    void goDown();
    bool restart(); // on the same port
    QString baseUrl() const;
    quint16 port() const { return m_port; }

    // The answer of GET /api/sync.
    void setSyncAnswer(const QByteArray &json) { m_syncAnswer = json; }

    // Tokens: only tokens in the valid set open the vault routes. A refresh grant with the current
    // refresh token issues "access-<n>" (made valid) and, unless switched off, "refresh-<n>".
    void setValidAccessTokens(const QSet<QString> &tokens) { m_validTokens = tokens; }
    void setRefreshToken(const QString &token) { m_refreshToken = token; }
    void setIssueRefreshToken(bool on) { m_issueRefreshToken = on; }
    QString refreshToken() const { return m_refreshToken; }
    QString lastIssuedAccessToken() const { return m_lastIssued; }

    // Sign-in: prelogin parameters and the account's password hash (base64) for the password grant;
    // the token answer carries `tokenExtras` (Key, PrivateKey, Kdf…) beside the tokens.
    void setPrelogin(const QJsonObject &answer) { m_prelogin = answer; }
    void setPasswordHash(const QString &hash) { m_passwordHash = hash; }
    void setTokenExtras(const QJsonObject &extras) { m_tokenExtras = extras; }

    // The next `times` requests whose method and path match are answered with `status` and `body`
    // (before any token check). `goDownAfter` makes the server go down once such an answer is sent.
    void failNext(const QByteArray &method, const QString &path, int status, int times = 1,
                  const QByteArray &body = {});
    // The next `times` requests whose method and path match are carried out (an item is stored),
    // and then their connection is closed without an answer.
    void dropAnswerOf(const QByteArray &method, const QString &path, int times = 1)
    {
        m_droppedAnswers.append({method, path, 0, times, {}});
    }
    // The server goes down after answering the `n`-th request matching method and path.
    void goDownAfter(const QByteArray &method, const QString &pathPrefix, int n);

    // Extra routes a test adds for one method and path; tried before the built-in routes, after
    // scripted failures. With `needsToken` they answer 401 unless a valid bearer token is sent.
    using Route = std::function<TestHttpResponse(const TestHttpRequest &)>;
    void addRoute(const QByteArray &method, const QString &path, Route route, bool needsToken = true);

    // What the server received.
    const QList<TestHttpRequest> &requests() const { return m_http.requests(); }
    void clearRequests() { m_http.clearRequests(); }
    int count(const QByteArray &method, const QString &pathPrefix) const;
    QList<TestHttpRequest> matching(const QByteArray &method, const QString &pathPrefix) const;
    // Another device changed the item: an update that names another revision as the last one
    // its client saw ("lastKnownRevisionDate") is refused as out of date, as standard servers do.
    // Every accepted update gives the item a new revision, which its answer carries.
    void setRevisionDate(const QString &id, const QString &revisionDate) { m_revisions.insert(id, revisionDate); }
    // The item records received by PUT /api/ciphers/{id}, by id, last one wins.
    const QHash<QString, QJsonObject> &storedCiphers() const { return m_ciphers; }
    // Ids that the trash routes moved to the trash and restore routes took out of it.
    const QSet<QString> &trashedIds() const { return m_trashed; }
    const QHash<QString, QString> &folders() const { return m_folders; } // id -> encrypted name
    const QHash<QString, FakeAttachment> &attachments() const { return m_attachments; }
    // Puts an attachment in place as if uploaded, e.g. with bytes made by another client.
    void addAttachment(const QString &id, const FakeAttachment &attachment) { m_attachments.insert(id, attachment); }

    // How GET /api/ciphers/{id}/attachment/{attId} answers: with the file's bytes, or as standard
    // servers do, with the attachment's metadata whose "url" leads to the file, on this server or
    // on `fileServerBaseUrl` (whose own server must then serve the file).
    enum class DownloadMode { RawBytes, UrlOnThisServer, UrlElsewhere };
    void setDownloadMode(DownloadMode mode, const QString &fileServerBaseUrl = {})
    {
        m_downloadMode = mode;
        m_fileServerBaseUrl = fileServerBaseUrl;
    }

    static QList<FakeFormPart> parseMultipart(const TestHttpRequest &request);

    // The product's own routes. Dark-web monitoring: an address given breaches here is reported
    // compromised with them (an empty list: compromised without breaches); others are clean.
    void setBreaches(const QString &email, const QJsonArray &breaches) { m_breaches.insert(email, breaches); }
    // URL safety: a URI given a threat word here is unsafe with it (an empty word: unsafe
    // without "threatType"); others are safe.
    void setUrlThreat(const QString &url, const QString &threatType) { m_urlThreats.insert(url, threatType); }
    // The audit log: its entries, newest first, paged by the request's "page" and "pageSize"
    // and filtered by its "action"; `pageSize` other than 0 replaces the requested page size.
    void setAuditEntries(const QList<QJsonObject> &entries) { m_auditEntries = entries; }
    void setAuditPageSize(int pageSize) { m_auditPageSize = pageSize; }

    // Devices: the account's device records as GET /api/devices lists them (in "data"); sign-out
    // removes a record, a wipe order sets or clears its "wipeRequestedAt". A device identifier
    // given to orderWipe has its status answer {"wipeRequired": true} until it acknowledges.
    void setDevices(const QList<QJsonObject> &devices) { m_devices = devices; }
    const QList<QJsonObject> &devices() const { return m_devices; }
    void orderWipe(const QString &deviceIdentifier) { m_wipeOrdered.insert(deviceIdentifier); }
    // The device identifiers that acknowledged a wipe, in order.
    const QStringList &wipeAcknowledgements() const { return m_wipeAcks; }

private:
    // The routes above; none when the request is not one of them.
    std::optional<TestHttpResponse> productRoute(const TestHttpRequest &request);
    // This device's own routes, which name it by its identifier header and take no token.
    std::optional<TestHttpResponse> ownDeviceRoute(const TestHttpRequest &request);
    TestHttpResponse handle(const TestHttpRequest &request);
    TestHttpResponse token(const TestHttpRequest &request);
    // The vault's write routes; none when the request is not one of them.
    std::optional<TestHttpResponse> write(const TestHttpRequest &request);
    QJsonObject cipherAnswer(const QString &id, QJsonObject record) const;
    bool authorised(const TestHttpRequest &request) const;

    struct Scripted
    {
        QByteArray method;
        QString path;
        int status;
        int times;
        QByteArray body;
    };

    TestHttpServer m_http;
    quint16 m_port = 0;
    bool m_down = false;
    QByteArray m_syncAnswer = R"({"object":"sync","profile":{},"folders":[],"collections":[],"ciphers":[]})";
    QSet<QString> m_validTokens{QStringLiteral("access-0")};
    QString m_refreshToken = QStringLiteral("refresh-0");
    bool m_issueRefreshToken = true;
    QString m_lastIssued;
    int m_issued = 0;
    QJsonObject m_prelogin{{"kdf", 0}, {"kdfIterations", 600000}};
    QString m_passwordHash;
    QJsonObject m_tokenExtras;
    QList<Scripted> m_scripted;
    QList<Scripted> m_droppedAnswers;
    QByteArray m_downMethod;
    QString m_downPath;
    int m_downAfter = -1;
    QHash<QString, QJsonObject> m_ciphers;
    QHash<QString, QString> m_revisions;
    int m_updates = 0;
    QSet<QString> m_trashed;
    QHash<QString, QString> m_folders;
    QHash<QString, FakeAttachment> m_attachments;
    DownloadMode m_downloadMode = DownloadMode::RawBytes;
    QString m_fileServerBaseUrl;
    int m_created = 0;
    struct ExtraRoute
    {
        QByteArray method;
        QString path;
        Route route;
        bool needsToken;
    };
    QList<ExtraRoute> m_extraRoutes;
    QHash<QString, QJsonArray> m_breaches;
    QHash<QString, QString> m_urlThreats;
    QList<QJsonObject> m_auditEntries;
    int m_auditPageSize = 0;
    QList<QJsonObject> m_devices;
    QSet<QString> m_wipeOrdered;
    QStringList m_wipeAcks;
};

// The same server on a thread of its own, for measurements: the client on the caller's thread is
// then timed without the server building and writing its answers. Calls reach the server through
// `onServer`, which runs them on the server's thread and waits for them.
class ThreadedFakeVaultServer
{
public:
    ThreadedFakeVaultServer();
    ~ThreadedFakeVaultServer();

    bool start();
    QString baseUrl() const { return m_baseUrl; }
    void onServer(const std::function<void(FakeVaultServer &)> &call);

private:
    QThread m_thread;
    QObject *m_context = nullptr;
    FakeVaultServer *m_server = nullptr;
    QString m_baseUrl;
};
