/*
 * Answers HTTP requests in memory as a vault server would, for tests. Every request enters through
 * handle(), which looks for an answer in a fixed order: server down, scripted failures, extra
 * routes, then the built-in routes, with the bearer check in the middle of them. Afterwards the
 * answer may still be dropped or may take the server down. Tokens, items, folders, attachments and
 * devices are members that outlive goDown() and restart(), so a client finds its data again.
 * ThreadedFakeVaultServer owns such a server on a second thread and reaches it only through
 * blocking calls.
 */
#include "support/fake_vault_server.h"

#include <QDateTime>
#include <QUrl>
#include <QJsonDocument>
#include <QJsonArray>
#include <QTimer>

#include <algorithm>

FakeVaultServer::FakeVaultServer(QObject *parent) : QObject(parent)
{
    // Set once here; start() does not set it again, so the same handler serves after every
    // restart.
    m_http.setHandler([this](const TestHttpRequest &r) { return handle(r); });
}

// The first call passes port 0 unless one was given, then reads back the port really in use. Later
// calls pass that number again, so baseUrl() stays the same for clients that stored it.
bool FakeVaultServer::start()
{
    // Also calls off a close that goDown() still has pending: its timer looks at this flag before
    // closing.
    m_down = false;
    if (!m_http.listen(m_port))
        return false;
    m_port = m_http.port();
    return true;
}

bool FakeVaultServer::start(quint16 port)
{
    m_port = port;
    return start();
}

// Relies on m_port still holding the number of the last start; goDown() leaves it alone. Tokens,
// stored items and scripted failures carry over too.
bool FakeVaultServer::restart()
{
    return start();
}

void FakeVaultServer::goDown()
{
    // Takes effect at once: handle() drops requests from here on, although the port is still open
    // until the timer fires.
    m_down = true;
    // Closing at once would discard an answer still being written; a short delay lets it out,
    // and requests arriving meanwhile are dropped.
    QTimer::singleShot(50, this, [this] {
        // The flag is tested again because a restart may have come within the 50 ms. With `this`
        // as the timer's context, nothing runs once the server is destroyed.
        if (m_down)
            m_http.close();
    });
}

// Has no trailing slash, so paths are appended with their own leading one. Before the first start
// the port in it is 0, unless start(port) set another.
QString FakeVaultServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// The path must match exactly. Entries for the same route are used in the order added: a 500 with
// times 1 followed by a 503 gives 500, then 503. A count of 0 still answers one request, because
// the count is lowered after the answer is taken.
void FakeVaultServer::failNext(const QByteArray &method, const QString &path, int status, int times,
                               const QByteArray &body)
{
    m_scripted.append({method, path, status, times, body});
}

// There is one countdown, so a second call replaces the first. Counting starts with the next
// matching request, and an `n` of 0 or less switches it off.
void FakeVaultServer::goDownAfter(const QByteArray &method, const QString &pathPrefix, int n)
{
    m_downMethod = method;
    m_downPath = pathPrefix;
    m_downAfter = n;
}

// The first route added for a method and path wins; adding another for the same pair does not
// replace it.
void FakeVaultServer::addRoute(const QByteArray &method, const QString &path, Route route, bool needsToken)
{
    m_extraRoutes.append({method, path, std::move(route), needsToken});
}

// The prefix is compared as plain text, so "/api/ciphers" also matches "/api/ciphers/cipher-1" and
// "/api/ciphers/delete". End the prefix with a slash to leave out the bare collection path.
QList<TestHttpRequest> FakeVaultServer::matching(const QByteArray &method, const QString &pathPrefix) const
{
    QList<TestHttpRequest> result;
    for (const TestHttpRequest &r : m_http.requests()) {
        if (r.method == method && r.path.startsWith(pathPrefix))
            result.append(r);
    }
    return result;
}

int FakeVaultServer::count(const QByteArray &method, const QString &pathPrefix) const
{
    return int(matching(method, pathPrefix).size());
}

bool FakeVaultServer::authorised(const TestHttpRequest &request) const
{
    const QByteArray auth = request.header("authorization");
    // "Bearer " is 7 characters long, so "Bearer access-1" is looked up as "access-1".
    return auth.startsWith("Bearer ") && m_validTokens.contains(QString::fromUtf8(auth.mid(7)));
}

TestHttpResponse FakeVaultServer::handle(const TestHttpRequest &request)
{
    // Comes before everything else, so a request dropped here uses up no scripted failure and does
    // not move the countdown.
    if (m_down) {
        TestHttpResponse dropped;
        dropped.drop = true;
        return dropped;
    }

    TestHttpResponse response;
    // True once a scripted failure or an extra route has answered; the later sources are then
    // skipped.
    bool scripted = false;
    for (auto it = m_scripted.begin(); it != m_scripted.end(); ++it) {
        if (it->method == request.method && it->path == request.path) {
            response = TestHttpResponse::json(it->status, it->body);
            // With times 2 the first match leaves 1 and the second reaches 0 and removes the
            // entry. erase() invalidates the iterator, so the loop must end right after it.
            if (--it->times <= 0)
                m_scripted.erase(it);
            scripted = true;
            break;
        }
    }

    if (!scripted) {
        for (const ExtraRoute &extra : std::as_const(m_extraRoutes)) {
            if (extra.method == request.method && extra.path == request.path) {
                // Without a valid token the route's function is not called, so it has no side
                // effects then.
                response = extra.needsToken && !authorised(request)
                               ? TestHttpResponse::json(401, R"({"message":"Unauthorized"})")
                               : extra.route(request);
                scripted = true;
                break;
            }
        }
    }

    if (!scripted) {
        // The order of this chain matters. Sign-in, the file store and the device's own routes
        // come before the 401 branch because they take no token; an "/api/" request that gets past
        // that branch has a valid one.
        const bool isApi = request.path.startsWith(QLatin1String("/api/"));
        if (request.method == "POST" && request.path == QLatin1String("/identity/accounts/prelogin")) {
            response = TestHttpResponse::json(QJsonDocument(m_prelogin));
        } else if (request.method == "POST" && request.path == QLatin1String("/identity/connect/token")) {
            response = token(request);
        } else if (request.method == "GET" && request.path.startsWith(QLatin1String("/attachments/"))) {
            // The file store of standard servers: the address itself is the permission.
            const QStringList parts = request.path.split(QLatin1Char('/'));
            // "/attachments/cipher-1/att-2" splits into "", "attachments", "cipher-1" and "att-2",
            // so index 3 is the attachment's id. A shorter path gives an empty id. The query token
            // must equal the one write() puts into the download address.
            const auto it = m_attachments.constFind(parts.value(3));
            response = it != m_attachments.cend() && request.query.queryItemValue("token") == "file-token"
                           ? TestHttpResponse{200, it->data, "application/octet-stream"}
                           : TestHttpResponse::json(404, R"({"message":"Not found"})");
        } else if (const std::optional<TestHttpResponse> own = ownDeviceRoute(request)) {
            response = *own;
        } else if (isApi && !authorised(request)) {
            response = TestHttpResponse::json(401, R"({"message":"Unauthorized"})");
        } else if (request.method == "GET" && request.path == QLatin1String("/api/sync")) {
            // Sent just as the test set it. Items and folders stored by the write routes do not
            // appear in it until the test sets a new answer.
            response = TestHttpResponse::json(200, m_syncAnswer);
        } else if (const std::optional<TestHttpResponse> product = productRoute(request)) {
            response = *product;
        } else if (const std::optional<TestHttpResponse> written = write(request)) {
            response = *written;
        } else if (request.path.startsWith(QLatin1String("/api/ciphers/"))
                   && (request.method == "PUT" || request.method == "DELETE")) {
            // write() had its turn first and took the trash, restore, bulk and attachment paths.
            // What remains is an update or deletion of one item, with the rest of the path as its
            // id.
            const QString id = request.path.mid(QStringLiteral("/api/ciphers/").size());
            if (request.method == "DELETE") {
                m_ciphers.remove(id);
                response = TestHttpResponse::empty(200);
            } else {
                QJsonObject record = request.json().object();
                // Taken out of the record, not just read, so that the stored item does not contain
                // it.
                const QJsonValue seen = record.take("lastKnownRevisionDate");
                // Refused only if the server knows a revision for the item and the client names a
                // different one; nothing is stored then. Creating an item records no revision, so
                // its first update passes unless setRevisionDate() was called. Dates are compared
                // as text, so the same moment written differently counts as different.
                if (m_revisions.contains(id) && seen.isString() && seen.toString() != m_revisions.value(id)) {
                    response = TestHttpResponse::json(
                        400,
                        R"({"message":"The client copy of this cipher is out of date. Resync the client and try again.","object":"error"})");
                } else {
                    // Stored before the id and revision are added, so storedCiphers() shows what
                    // the client sent and not what the server answered.
                    m_ciphers.insert(id, record);
                    // The seconds come from a counter shared by all items: the first accepted
                    // update gives :01, the ninth :09, and the sixtieth wraps to :00.
                    const QString revision =
                        QStringLiteral("2024-09-01T00:00:%1.000Z").arg(++m_updates % 60, 2, 10, QLatin1Char('0'));
                    // Remembered so that the client's next update, naming the revision from this
                    // answer, is accepted.
                    m_revisions.insert(id, revision);
                    record.insert("id", id);
                    record.insert("revisionDate", revision);
                    response = TestHttpResponse::json(QJsonDocument(record));
                }
            }
        } else {
            response = TestHttpResponse::json(404, R"({"message":"Not found"})");
        }
    }

    // Runs after the route has done its work, which is why the change stays in place though the
    // client sees no answer. Scripted answers can be dropped in the same way.
    for (auto it = m_droppedAnswers.begin(); it != m_droppedAnswers.end(); ++it) {
        if (it->method == request.method && it->path == request.path) {
            response.drop = true;
            if (--it->times <= 0)
                m_droppedAnswers.erase(it);
            break;
        }
    }

    // The decrement stands last, so only matching requests count. With n = 2 the first leaves 1
    // and the second reaches 0 and triggers; at 0 the first test fails, so it does not fire again.
    if (m_downAfter > 0 && request.method == m_downMethod && request.path.startsWith(m_downPath)
        && --m_downAfter == 0) {
        // Tells the client not to reuse this connection. The answer is already built, so the flag
        // set by goDown() does not drop it, and the delayed close gives it time to go out.
        response.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        goDown();
    }
    return response;
}

TestHttpResponse FakeVaultServer::token(const TestHttpRequest &request)
{
    const QUrlQuery form = request.form();
    const QString grant = form.queryItemValue("grant_type", QUrl::FullyDecoded);
    // Stays false for an unknown grant type. An empty stored secret refuses its grant too, so
    // password sign-in fails until setPasswordHash() is called.
    bool ok = false;
    if (grant == QLatin1String("refresh_token"))
        ok = !m_refreshToken.isEmpty() && form.queryItemValue("refresh_token", QUrl::FullyDecoded) == m_refreshToken;
    else if (grant == QLatin1String("password"))
        ok = !m_passwordHash.isEmpty() && form.queryItemValue("password", QUrl::FullyDecoded) == m_passwordHash;
    if (!ok)
        return TestHttpResponse::json(
            400, R"({"error":"invalid_grant","error_description":"invalid_username_or_password"})");

    // Counts up before use, so the first token issued is "access-1"; "access-0" is valid from the
    // start. Earlier tokens remain valid until the test replaces the set.
    ++m_issued;
    m_lastIssued = QStringLiteral("access-%1").arg(m_issued);
    m_validTokens.insert(m_lastIssued);
    // The extras go in first, so a key they share with the fields below is overwritten.
    QJsonObject answer = m_tokenExtras;
    answer.insert("access_token", m_lastIssued);
    answer.insert("expires_in", 3600);
    answer.insert("token_type", "Bearer");
    answer.insert("scope", "api offline_access");
    // A password grant yields a refresh token even when issuing is switched off. The new one
    // replaces the old, which is refused from then on; when none is issued, the current one stays
    // usable. Both tokens of one answer carry the same number.
    if (m_issueRefreshToken || grant == QLatin1String("password")) {
        m_refreshToken = QStringLiteral("refresh-%1").arg(m_issued);
        answer.insert("refresh_token", m_refreshToken);
    }
    return TestHttpResponse::json(QJsonDocument(answer));
}

// Walks the body from delimiter to delimiter. A request that is not a multipart form gives an
// empty list, and a part without a header end or a following delimiter ends the walk with the
// parts read so far.
QList<FakeFormPart> FakeVaultServer::parseMultipart(const TestHttpRequest &request)
{
    const QByteArray type = request.header("content-type");
    const int at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return {};
    // 9 is the length of "boundary=". Everything after it is taken as the boundary, so it has to
    // be the last parameter and unquoted.
    const QByteArray delimiter = "--" + type.mid(at + 9);
    QList<FakeFormPart> parts;
    qsizetype from = request.body.indexOf(delimiter);
    while (from >= 0) {
        from += delimiter.size();
        // Two dashes after a delimiter mark the end of the form.
        if (request.body.mid(from, 2) == "--")
            break;
        from += 2; // CRLF
        const qsizetype headerEnd = request.body.indexOf("\r\n\r\n", from);
        // The line break before a delimiter belongs to the delimiter, so file bytes that end in a
        // line break keep their own.
        const qsizetype next = request.body.indexOf("\r\n" + delimiter, headerEnd);
        if (headerEnd < 0 || next < 0)
            break;
        const QByteArray headers = request.body.mid(from, headerEnd - from);
        FakeFormPart part;
        for (const QByteArray &line : headers.split('\n')) {
            if (!line.toLower().startsWith("content-disposition:"))
                continue;
            for (QByteArray param : line.split(';')) {
                param = param.trimmed();
                // `skip` is the length of the parameter's name with its equals sign. For
                // name="key", 10 characters with skip 5, this takes 3 characters from index 6:
                // key. The replacements undo the escapes that form encoders use for quotes and
                // line breaks in names.
                const auto unquoted = [&](int skip) {
                    return QString::fromUtf8(param.mid(skip + 1, param.size() - skip - 2))
                        .replace("%22", "\"")
                        .replace("%0D", "\r")
                        .replace("%0A", "\n");
                };
                if (param.startsWith("name="))
                    part.name = unquoted(5);
                else if (param.startsWith("filename="))
                    part.fileName = unquoted(9);
            }
        }
        // 4 is the length of the blank line that ends the headers.
        part.data = request.body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        // Steps over the line break onto the delimiter, where the loop's start expects to be.
        from = next + 2;
    }
    return parts;
}

// Works on a copy, so the fields added here do not reach the stored record. An id that was never
// stored still gets an answer, made of these fields alone.
QJsonObject FakeVaultServer::cipherAnswer(const QString &id, QJsonObject record) const
{
    record.insert("id", id);
    record.insert("revisionDate", "2024-09-01T00:00:00.000Z");
    record.insert("creationDate", "2024-09-01T00:00:00.000Z");
    record.insert("deletedDate", QJsonValue::Null);
    record.insert("object", "cipherDetails");
    QJsonArray attachments;
    // Attachments are keyed by their own id, so finding an item's means walking them all; their
    // order in the answer is not fixed.
    for (auto it = m_attachments.cbegin(); it != m_attachments.cend(); ++it) {
        if (it->cipherId == id)
            attachments.append(QJsonObject{{"id", it.key()},
                                           {"fileName", it->fileName},
                                           {"key", it->key},
                                           {"size", QString::number(it->data.size())}});
    }
    record.insert("attachments", attachments.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(attachments));
    return record;
}

// Returning none lets handle() go on to its plain item update and deletion, and then to its 404.
std::optional<TestHttpResponse> FakeVaultServer::write(const TestHttpRequest &request)
{
    // "/api/ciphers/cipher-1/delete" becomes "ciphers", "cipher-1", "delete", so the size tells
    // the routes apart. value() gives an empty string past the end, where operator[] needs the
    // size checked first.
    const QStringList path = request.path.split(QLatin1Char('/')).mid(2); // after "/api"
    const QByteArray &method = request.method;
    // A body without "Ids" gives an empty list; the bulk routes then change nothing and still
    // answer 200.
    const auto ids = [&] {
        QStringList list;
        for (const QJsonValue &id : request.json().object().value("Ids").toArray())
            list << id.toString();
        return list;
    };
    const TestHttpResponse ok = TestHttpResponse::empty(200);
    const TestHttpResponse notFound = TestHttpResponse::json(404, R"({"message":"Not found"})");

    if (path.value(0) == QLatin1String("ciphers")) {
        const QString id = path.value(1);
        if (path.size() == 1 && method == "POST") {
            // One counter numbers items, folders and attachments: a folder made right after
            // "cipher-1" is "folder-2".
            const QString created = QStringLiteral("cipher-%1").arg(++m_created);
            m_ciphers.insert(created, request.json().object());
            return TestHttpResponse::json(QJsonDocument(cipherAnswer(created, m_ciphers.value(created))));
        }
        if (path.size() == 1 && method == "DELETE") {
            for (const QString &each : ids())
                m_ciphers.remove(each);
            return ok;
        }
        // Here "delete" stands where an id would. Without this branch handle() would store the
        // request as an item of that name.
        if (path.size() == 2 && id == QLatin1String("delete") && method == "PUT") {
            for (const QString &each : ids())
                m_trashed.insert(each);
            return ok;
        }
        if (path.size() == 3 && method == "PUT" && path[2] == QLatin1String("delete")) {
            // Only the id is noted; the item's record stays in m_ciphers, from which a restore
            // builds its answer.
            m_trashed.insert(id);
            return ok;
        }
        if (path.size() == 3 && method == "PUT" && path[2] == QLatin1String("restore")) {
            m_trashed.remove(id);
            return TestHttpResponse::json(QJsonDocument(cipherAnswer(id, m_ciphers.value(id))));
        }
        if (path.size() == 3 && method == "POST" && path[2] == QLatin1String("attachment")) {
            FakeAttachment attachment{id, {}, {}, {}};
            for (const FakeFormPart &part : parseMultipart(request)) {
                if (part.name == QLatin1String("key")) {
                    attachment.key = QString::fromUtf8(part.data);
                } else if (part.name == QLatin1String("data")) {
                    attachment.fileName = part.fileName.value_or(QString());
                    attachment.data = part.data;
                }
            }
            // Also catches a body that is not a form, since parseMultipart() then returns no
            // parts. A file of zero bytes is refused as well.
            if (attachment.key.isEmpty() || attachment.data.isEmpty())
                return TestHttpResponse::json(400, R"({"message":"Invalid form"})");
            m_attachments.insert(QStringLiteral("att-%1").arg(++m_created), attachment);
            return TestHttpResponse::json(QJsonDocument(cipherAnswer(id, m_ciphers.value(id))));
        }
        if (path.size() == 4 && path[2] == QLatin1String("attachment")) {
            const auto it = m_attachments.constFind(path[3]);
            // The attachment must belong to the item named in the path; knowing its id alone is
            // not enough.
            if (it == m_attachments.cend() || it->cipherId != id)
                return notFound;
            if (method == "DELETE") {
                m_attachments.remove(path[3]);
                return ok;
            }
            if (method != "GET")
                return std::nullopt;
            if (m_downloadMode == DownloadMode::RawBytes)
                return TestHttpResponse{200, it->data, "application/octet-stream"};
            // Only the host differs between the two address modes. The path below puts the item's
            // id before the attachment's, the order in which the file store branch of handle()
            // splits it.
            const QString host = m_downloadMode == DownloadMode::UrlElsewhere ? m_fileServerBaseUrl : baseUrl();
            const QJsonObject meta{
                {"object", "attachment"},
                {"id", path[3]},
                {"fileName", it->fileName},
                {"key", it->key},
                {"size", QString::number(it->data.size())},
                {"url", QStringLiteral("%1/attachments/%2/%3?token=file-token").arg(host, id, path[3])}};
            return TestHttpResponse::json(QJsonDocument(meta));
        }
        return std::nullopt;
    }
    if (path.value(0) == QLatin1String("folders")) {
        const QString id = path.value(1);
        const QString name = request.json().object().value("name").toString();
        if (path.size() == 1 && method == "POST") {
            const QString created = QStringLiteral("folder-%1").arg(++m_created);
            m_folders.insert(created, name);
            return TestHttpResponse::json(QJsonDocument(QJsonObject{
                {"id", created}, {"name", name}, {"revisionDate", "2024-09-01T00:00:00.000Z"}, {"object", "folder"}}));
        }
        if (path.size() == 2 && method == "PUT") {
            // An unknown id creates the folder. The answer's date is a day later than the one
            // given on creation, so a rename looks newer.
            m_folders.insert(id, name);
            return TestHttpResponse::json(QJsonDocument(QJsonObject{
                {"id", id}, {"name", name}, {"revisionDate", "2024-09-02T00:00:00.000Z"}, {"object", "folder"}}));
        }
        if (path.size() == 2 && method == "DELETE") {
            m_folders.remove(id);
            return ok;
        }
        return std::nullopt;
    }
    // No collections are kept, so any id is accepted; a test sees the deletion in the recorded
    // requests.
    if (path.value(0) == QLatin1String("organizations") && path.value(2) == QLatin1String("collections")
        && path.size() == 4 && method == "DELETE") {
        return ok;
    }
    return std::nullopt;
}

ThreadedFakeVaultServer::ThreadedFakeVaultServer()
{
    // Set before the start, because Qt takes the system thread's name from it at that point.
    m_thread.setObjectName(QStringLiteral("fake vault server"));
    m_thread.start();
    m_context = new QObject;
    // Gives the calls below a receiver that lives on the new thread. An object can be moved only
    // from its current thread and without a parent, so it is created bare and moved at once.
    m_context->moveToThread(&m_thread);
    // Made on its thread, so that its sockets live there too.
    QMetaObject::invokeMethod(
        m_context, [this] { m_server = new FakeVaultServer; }, Qt::BlockingQueuedConnection);
}

// Server and context are deleted on the thread they live on, while its event loop still runs. Only
// then is the loop ended and waited for, since a QThread must not be destroyed while running.
// Destroying this from the server's own thread would deadlock.
ThreadedFakeVaultServer::~ThreadedFakeVaultServer()
{
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_server;
            delete m_context;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool ThreadedFakeVaultServer::start()
{
    bool started = false;
    onServer([&](FakeVaultServer &server) {
        started = server.start();
        // Copied so that baseUrl() can be read on the caller's thread without a call across.
        m_baseUrl = server.baseUrl();
    });
    return started;
}

// Blocks until `call` has run, which is why it may capture the caller's locals by reference.
// Calling it from the server's own thread would deadlock. Copy results out: a reference into the
// server's data would be read while its thread may be changing it.
void ThreadedFakeVaultServer::onServer(const std::function<void(FakeVaultServer &)> &call)
{
    QMetaObject::invokeMethod(
        m_context, [&] { call(*m_server); }, Qt::BlockingQueuedConnection);
}

std::optional<TestHttpResponse> FakeVaultServer::productRoute(const TestHttpRequest &request)
{
    // Wraps the monitoring, URL and audit answers; the device routes below answer without this
    // envelope.
    const auto answer = [](const QJsonObject &data) {
        return TestHttpResponse::json(QJsonDocument(QJsonObject{{"success", true}, {"data", data}}));
    };
    if (request.method == "POST" && request.path == QLatin1String("/api/dark-web-monitoring/check")) {
        QJsonArray results;
        for (const QJsonValue &email : request.json().object().value("emails").toArray()) {
            const auto it = m_breaches.constFind(email.toString());
            // Being in the map decides, not the list's length. Each address sent gets its own
            // result, in the order sent, and is compared exactly, including case.
            results.append(QJsonObject{{"email", email},
                                       {"isCompromised", it != m_breaches.cend()},
                                       {"breaches", it != m_breaches.cend() ? *it : QJsonArray()}});
        }
        return answer({{"results", results}});
    }
    if (request.method == "POST" && request.path == QLatin1String("/api/url-safety/check")) {
        QJsonArray results;
        for (const QJsonValue &url : request.json().object().value("urls").toArray()) {
            QJsonObject result{{"url", url}, {"isSafe", !m_urlThreats.contains(url.toString())}};
            if (const QString threat = m_urlThreats.value(url.toString()); !threat.isEmpty())
                result.insert("threatType", threat);
            results.append(result);
        }
        return answer({{"results", results}});
    }
    if (request.method == "GET" && request.path == QLatin1String("/api/audit")) {
        // Pages count from 1. A missing or non-numeric value parses as 0 and is raised to 1, as is
        // the page size below.
        const int page = std::max(1, request.query.queryItemValue("page").toInt());
        const int pageSize = m_auditPageSize ? m_auditPageSize
                                             : std::max(1, request.query.queryItemValue("pageSize").toInt());
        const QString action = request.query.queryItemValue("action", QUrl::FullyDecoded);
        QList<QJsonObject> matching;
        for (const QJsonObject &entry : std::as_const(m_auditEntries)) {
            // Filtering comes before paging, so totalCount is the number of matches and not of all
            // entries.
            if (action.isEmpty() || entry.value("action").toString() == action)
                matching.append(entry);
        }
        QJsonArray items;
        // With 5 matches and a page size of 2, page 2 gives indexes 2 and 3, page 3 gives index 4,
        // and page 4 is empty. The widening to qsizetype comes before the multiplication, so a
        // large page number does not overflow an int.
        for (qsizetype i = qsizetype(page - 1) * pageSize; i < matching.size() && i < qsizetype(page) * pageSize; ++i)
            items.append(matching.at(i));
        return answer({{"items", items}, {"totalCount", int(matching.size())}, {"page", page}, {"pageSize", pageSize}});
    }
    if (request.path == QLatin1String("/api/devices") && request.method == "GET") {
        QJsonArray data;
        for (const QJsonObject &device : std::as_const(m_devices))
            data.append(device);
        return TestHttpResponse::json(QJsonDocument(QJsonObject{{"data", data}}));
    }
    if (request.path.startsWith(QLatin1String("/api/devices/"))) {
        const QStringList parts = request.path.mid(QStringLiteral("/api/devices/").size()).split(QLatin1Char('/'));
        // Decoded only after the split, so an encoded slash inside an id is not taken for a
        // separator.
        const QString id = QUrl::fromPercentEncoding(parts.value(0).toUtf8());
        auto found = std::find_if(m_devices.begin(), m_devices.end(),
                                  [&id](const QJsonObject &device) { return device.value("id").toString() == id; });
        if (found == m_devices.end())
            return TestHttpResponse::json(404, R"({"message":"Device not found"})");
        if (parts.size() == 1 && request.method == "DELETE") {
            m_devices.erase(found);
            return TestHttpResponse::empty(200);
        }
        // POST sets the mark and any other method clears it. This changes only the listed record;
        // the status route reads m_wipeOrdered, which orderWipe() fills.
        if (parts.size() == 2 && parts.at(1) == QLatin1String("wipe")) {
            if (request.method == "POST")
                found->insert("wipeRequestedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
            else
                found->remove("wipeRequestedAt");
            return TestHttpResponse::json(QJsonDocument(*found));
        }
    }
    return std::nullopt;
}

std::optional<TestHttpResponse> FakeVaultServer::ownDeviceRoute(const TestHttpRequest &request)
{
    const QString identifier = QString::fromUtf8(request.header("X-Vexa-Device-Id"));
    if (request.method == "GET" && request.path == QLatin1String("/api/devices/me/status"))
        return TestHttpResponse::json(QJsonDocument(QJsonObject{{"wipeRequired", m_wipeOrdered.contains(identifier)}}));
    if (request.method == "POST" && request.path == QLatin1String("/api/devices/me/wipe-ack")) {
        // remove() reports whether an order was pending and ends it in one step. A second
        // acknowledgement therefore gets 404, and the status goes back to false.
        if (!m_wipeOrdered.remove(identifier))
            return TestHttpResponse::json(404, R"({"message":"No wipe pending"})");
        m_wipeAcks.append(identifier);
        return TestHttpResponse::empty(200);
    }
    return std::nullopt;
}
