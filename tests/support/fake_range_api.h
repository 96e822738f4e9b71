#pragma once

#include "support/test_http_server.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>

// The password range API on 127.0.0.1: GET /range/<5 hex> answers "SUFFIX:COUNT" lines for the
// passwords given here, padded with other suffixes counted 0 as the real service does when asked
// with "Add-Padding: true". Answers may be delayed and prefixes made to fail; it records when
// each request came, to tell how many were in flight at once.
class FakeRangeApi
{
public:
    FakeRangeApi()
    {
        m_clock.start();
        m_http.setHandler([this](const TestHttpRequest &request) { return answer(request); });
        m_http.listen();
    }

    QString baseUrl() const { return m_http.baseUrl(); }
    const QList<TestHttpRequest> &requests() const { return m_http.requests(); }

    static QString digest(const QString &password)
    {
        return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex())
            .toUpper();
    }
    // Lists the password with the count; `lowerCase` writes its suffix in lower case.
    void add(const QString &password, int count, bool lowerCase = false)
    {
        const QString d = digest(password);
        const QString suffix = lowerCase ? d.mid(5).toLower() : d.mid(5);
        m_lines[d.left(5)].append(suffix + QLatin1Char(':') + QString::number(count));
    }
    void failFor(const QString &password, int status = 503) { m_failing.insert(digest(password).left(5), status); }
    void setDelayMs(int ms) { m_delayMs = ms; }

    // The most requests that were waiting for their answers at one time.
    int maxInFlight() const
    {
        int most = 0;
        for (const qint64 start : m_arrivals) {
            const int open = int(std::count_if(m_arrivals.cbegin(), m_arrivals.cend(), [&](qint64 other) {
                return other <= start && start < other + m_delayMs;
            }));
            most = std::max(most, open);
        }
        return most;
    }

private:
    TestHttpResponse answer(const TestHttpRequest &request)
    {
        m_arrivals.append(m_clock.elapsed());
        const QString prefix = request.path.mid(QStringLiteral("/range/").size());
        if (m_failing.contains(prefix))
            return {m_failing.value(prefix), "Service unavailable", "text/plain"};
        QStringList lines = m_lines.value(prefix);
        for (int i = 0; i < 3; ++i)
            lines.append(
                QStringLiteral("%1:0").arg(QString::number(0xABCDEF00 + i, 16).toUpper().repeated(5).left(35)));
        TestHttpResponse response{200, lines.join(QStringLiteral("\r\n")).toUtf8(), "text/plain"};
        response.delayMs = m_delayMs;
        return response;
    }

    TestHttpServer m_http;
    QElapsedTimer m_clock;
    QHash<QString, QStringList> m_lines;
    QHash<QString, int> m_failing;
    QList<qint64> m_arrivals;
    int m_delayMs = 0;
};
