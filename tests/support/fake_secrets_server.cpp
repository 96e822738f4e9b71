/*
 * Keeps three lists of JSON records and serves create, read, update and delete requests on them
 * over HTTP. Each request is first held against the refusal a test may have set, then goes by the
 * third part of its path to one list and by its method to an action; delays are put on the
 * finished response. The lists are public, so a test can fill them or look at them between
 * requests.
 */
#include "support/fake_secrets_server.h"

#include <QJsonArray>

FakeSecretsServer::FakeSecretsServer(TestHttpServer &http)
{
    // The refusal is decided before answer() runs, so a refused request changes no record. It is
    // read anew on each request, so a test can set or clear it midway.
    http.setHandler([this](const TestHttpRequest &request) {
        TestHttpResponse response = refusal && request.method == refusal->method
                                            && request.path.startsWith(refusal->pathPrefix)
                                        ? TestHttpResponse::json(refusal->status, R"({"message":"refused"})")
                                        : answer(request);
        // Runs to the end of the list, so the last matching delay wins; a refused answer is
        // delayed too.
        for (const Delay &delay : m_delays)
            if (request.method == delay.method && request.path.startsWith(delay.pathPrefix))
                response.delayMs = delay.ms;
        return response;
    });
}

void FakeSecretsServer::setDelay(const QByteArray &method, const QString &pathPrefix, int ms)
{
    m_delays.append({method, pathPrefix, ms});
}

TestHttpResponse FakeSecretsServer::list(const QList<QJsonObject> &records) const
{
    QJsonArray data;
    for (const QJsonObject &record : records)
        data.append(record);
    return TestHttpResponse::json(QJsonDocument(QJsonObject{{"Data", data}}));
}

QList<QJsonObject> *FakeSecretsServer::pick(FakeSecretsServer &self, const QString &kind)
{
    if (kind == u"items")
        return &self.secrets;
    if (kind == u"projects")
        return &self.projects;
    if (kind == u"machine-accounts")
        return &self.accounts;
    return nullptr;
}

TestHttpResponse FakeSecretsServer::answer(const TestHttpRequest &request)
{
    if (!request.header("Authorization").startsWith("Bearer "))
        return TestHttpResponse::json(401, R"({"message":"unauthorized"})");
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts); // api secrets kind [id]
    if (parts.size() < 3 || parts[0] != u"api" || parts[1] != u"secrets")
        return TestHttpResponse::json(404, R"({"message":"not found"})");
    QList<QJsonObject> *records = pick(*this, parts[2]);
    if (!records)
        return TestHttpResponse::json(404, R"({"message":"not found"})");
    // Empty when the path stops at the kind.
    const QString id = parts.value(3);
    const auto find = [&]() -> QJsonObject * {
        for (QJsonObject &record : *records)
            if (record.value("Id").toString() == id)
                return &record;
        return nullptr;
    };
    const QJsonObject body = request.json().object();

    if (request.method == "GET") {
        if (records == &secrets && request.query.hasQueryItem("projectId")) {
            QList<QJsonObject> inProject;
            for (const QJsonObject &secret : secrets)
                if (secret.value("ProjectId").toString() == request.query.queryItemValue("projectId"))
                    inProject << secret;
            return list(inProject);
        }
        return list(*records);
    }
    if (request.method == "DELETE") {
        // An id that matches nothing still gets 200.
        records->removeIf([&](const QJsonObject &r) { return r.value("Id").toString() == id; });
        return TestHttpResponse::empty(200);
    }
    if (request.method == "POST") {
        QJsonObject record = body;
        // Replaces an Id the client sent. The counter is shared by the three kinds: a project and
        // then a secret get projects-1 and items-2.
        record.insert("Id", QStringLiteral("%1-%2").arg(parts[2]).arg(m_nextId++));
        if (records == &projects)
            record.insert("UpdatedAt", updatedAt);
        QJsonObject answer = record;
        if (records == &accounts) {
            // The counter has already moved on: a first account has the Id machine-accounts-1 and
            // the prefix pfx2, and its token carries the same pfx2.
            record.insert("TokenPrefix", QStringLiteral("pfx%1").arg(m_nextId));
            answer = record;
            // The token goes into the answer and not into the stored record, so a later GET does
            // not repeat it.
            if (!omitToken)
                answer.insert("Token", QStringLiteral("vexa_sm_pfx%1_s3cr3t").arg(m_nextId));
        }
        records->append(record);
        return TestHttpResponse::json(QJsonDocument(answer));
    }
    if (request.method == "PUT") {
        QJsonObject *record = find();
        if (!record)
            return TestHttpResponse::json(404, R"({"message":"not found"})");
        // Merges the body into the record: fields it leaves out keep their values.
        for (auto it = body.begin(); it != body.end(); ++it)
            record->insert(it.key(), it.value());
        return TestHttpResponse::json(QJsonDocument(*record));
    }
    return TestHttpResponse::json(405, R"({"message":"method"})");
}
