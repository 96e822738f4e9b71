#include "support/fake_vault_server.h"

#include <QJsonDocument>
#include <QTimer>

FakeVaultServer::FakeVaultServer(QObject *parent) : QObject(parent)
{
    m_http.setHandler([this](const TestHttpRequest &r) { return handle(r); });
}

bool FakeVaultServer::start()
{
    m_down = false;
    if (!m_http.listen(m_port))
        return false;
    m_port = m_http.port();
    return true;
}

bool FakeVaultServer::restart()
{
    return start();
}

void FakeVaultServer::goDown()
{
    m_down = true;
    // Closing at once would discard an answer still being written; a short delay lets it out,
    // and requests arriving meanwhile are dropped.
    QTimer::singleShot(50, this, [this] {
        if (m_down)
            m_http.close();
    });
}

QString FakeVaultServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakeVaultServer::failNext(const QByteArray &method, const QString &path, int status, int times,
                               const QByteArray &body)
{
    m_scripted.append({method, path, status, times, body});
}

void FakeVaultServer::goDownAfter(const QByteArray &method, const QString &pathPrefix, int n)
{
    m_downMethod = method;
    m_downPath = pathPrefix;
    m_downAfter = n;
}

void FakeVaultServer::addRoute(const QByteArray &method, const QString &path, Route route, bool needsToken)
{
    m_extraRoutes.append({method, path, std::move(route), needsToken});
}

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
    return auth.startsWith("Bearer ") && m_validTokens.contains(QString::fromUtf8(auth.mid(7)));
}

TestHttpResponse FakeVaultServer::handle(const TestHttpRequest &request)
{
    if (m_down) {
        TestHttpResponse dropped;
        dropped.drop = true;
        return dropped;
    }

    TestHttpResponse response;
    bool scripted = false;
    for (auto it = m_scripted.begin(); it != m_scripted.end(); ++it) {
        if (it->method == request.method && it->path == request.path) {
            response = TestHttpResponse::json(it->status, it->body);
            if (--it->times <= 0)
                m_scripted.erase(it);
            scripted = true;
            break;
        }
    }

    if (!scripted) {
        for (const ExtraRoute &extra : std::as_const(m_extraRoutes)) {
            if (extra.method == request.method && extra.path == request.path) {
                response = extra.needsToken && !authorised(request)
                               ? TestHttpResponse::json(401, R"({"message":"Unauthorized"})")
                               : extra.route(request);
                scripted = true;
                break;
            }
        }
    }

    if (!scripted) {
        const bool isApi = request.path.startsWith(QLatin1String("/api/"));
        if (request.method == "POST" && request.path == QLatin1String("/identity/accounts/prelogin")) {
            response = TestHttpResponse::json(QJsonDocument(m_prelogin));
        } else if (request.method == "POST" && request.path == QLatin1String("/identity/connect/token")) {
            response = token(request);
        } else if (isApi && !authorised(request)) {
            response = TestHttpResponse::json(401, R"({"message":"Unauthorized"})");
        } else if (request.method == "GET" && request.path == QLatin1String("/api/sync")) {
            response = TestHttpResponse::json(200, m_syncAnswer);
        } else if (request.path.startsWith(QLatin1String("/api/ciphers/"))
                   && (request.method == "PUT" || request.method == "DELETE")) {
            const QString id = request.path.mid(QStringLiteral("/api/ciphers/").size());
            if (request.method == "DELETE") {
                m_ciphers.remove(id);
                response = TestHttpResponse::empty(200);
            } else {
                QJsonObject record = request.json().object();
                m_ciphers.insert(id, record);
                record.insert("id", id);
                record.insert("revisionDate", "2024-09-01T00:00:00.000Z");
                response = TestHttpResponse::json(QJsonDocument(record));
            }
        } else {
            response = TestHttpResponse::json(404, R"({"message":"Not found"})");
        }
    }

    if (m_downAfter > 0 && request.method == m_downMethod && request.path.startsWith(m_downPath)
        && --m_downAfter == 0) {
        response.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        goDown();
    }
    return response;
}

TestHttpResponse FakeVaultServer::token(const TestHttpRequest &request)
{
    const QUrlQuery form = request.form();
    const QString grant = form.queryItemValue("grant_type", QUrl::FullyDecoded);
    bool ok = false;
    if (grant == QLatin1String("refresh_token"))
        ok = !m_refreshToken.isEmpty() && form.queryItemValue("refresh_token", QUrl::FullyDecoded) == m_refreshToken;
    else if (grant == QLatin1String("password"))
        ok = !m_passwordHash.isEmpty() && form.queryItemValue("password", QUrl::FullyDecoded) == m_passwordHash;
    if (!ok)
        return TestHttpResponse::json(400, R"({"error":"invalid_grant","error_description":"invalid_username_or_password"})");

    ++m_issued;
    m_lastIssued = QStringLiteral("access-%1").arg(m_issued);
    m_validTokens.insert(m_lastIssued);
    QJsonObject answer = m_tokenExtras;
    answer.insert("access_token", m_lastIssued);
    answer.insert("expires_in", 3600);
    answer.insert("token_type", "Bearer");
    answer.insert("scope", "api offline_access");
    if (m_issueRefreshToken || grant == QLatin1String("password")) {
        m_refreshToken = QStringLiteral("refresh-%1").arg(m_issued);
        answer.insert("refresh_token", m_refreshToken);
    }
    return TestHttpResponse::json(QJsonDocument(answer));
}
