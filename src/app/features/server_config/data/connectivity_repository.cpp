/*
 * Measures whether two server URLs answer and how fast. testUrls starts one ping for each URL,
 * ping walks through the probe paths, and tryGet makes a single request and decides whether the
 * walk goes on. A request that brings any HTTP response counts as reachable, whatever its status.
 */
#include "features/server_config/data/connectivity_repository.h"

#include "core/network/server_http_client.h"

#include <QElapsedTimer>

namespace {

// Trims the end only: "ab" followed by two spaces becomes "ab", while leading spaces stay.
QString withoutTrailingSpace(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

ConnectivityRepository::ConnectivityRepository(std::chrono::milliseconds timeout, QObject *parent,
                                               std::function<std::optional<ServerConfig>()> config)
    : QObject(parent), m_timeoutMs(int(timeout.count())), m_config(std::move(config))
{
}

ConnectivityRepository::~ConnectivityRepository() = default;

QCoro::Task<ConnectivityResult> ConnectivityRepository::testUrls(QString internalUrl, QString externalUrl)
{
    // Both pings are started before the first wait, so they overlap and the total time is about
    // that of the slower one, not the sum.
    auto internalProbe = ping(internalUrl);
    auto externalProbe = ping(externalUrl);
    const Probe internal = co_await internalProbe;
    const Probe external = co_await externalProbe;
    co_return ConnectivityResult{internal.latencyMs, external.latencyMs, internal.reachable, external.reachable};
}

QCoro::Task<ConnectivityRepository::Probe> ConnectivityRepository::ping(QString url)
{
    if (url.isEmpty())
        co_return Probe{};
    const QString base = withoutTrailingSpace(url);
    for (const QString &path : kProbePaths) {
        // An empty optional means that this path settled nothing and the next is tried; a Probe,
        // even a default one, ends the search.
        if (const std::optional<Probe> outcome = co_await tryGet(base + path))
            co_return *outcome;
    }
    co_return Probe{};
}

QCoro::Task<std::optional<ConnectivityRepository::Probe>> ConnectivityRepository::tryGet(QString url)
{
    // Each try has its own clock, so time lost on earlier paths does not count: a first path that
    // fails after 80 ms and a second that answers in 30 give a latency of about 30.
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<HttpClient> client = createServerHttpClient(
        m_config ? m_config() : std::nullopt,
        {.connectTimeoutMs = m_timeoutMs, .sendTimeoutMs = m_timeoutMs, .receiveTimeoutMs = m_timeoutMs});
    try {
        co_await client->get(url);
        co_return Probe{int(clock.elapsed()), true};
    } catch (const HttpException &error) {
        switch (error.kind()) {
        case HttpException::Kind::ConnectionError:
        case HttpException::Kind::ConnectTimeout:
        case HttpException::Kind::SendTimeout:
            // The server cannot be reached at all: the other paths would fail alike.
            co_return Probe{};
        default:
            // Every HTTP status is an answer, 404 and 500 included.
            if (error.response())
                co_return Probe{int(clock.elapsed()), true};
            co_return std::nullopt; // e.g. a refused certificate: try the next path
        }
    }
}
