#include "features/server_config/data/connectivity_repository.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

enum class Phase { Connecting, AwaitingAnswer };

QString withoutTrailingSpace(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Failures meaning the server could not be reached at all: the remaining paths would fail alike.
bool isConnectionError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

} // namespace

ConnectivityRepository::ConnectivityRepository(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
}

ConnectivityRepository::~ConnectivityRepository() = default;

QCoro::Task<ConnectivityResult> ConnectivityRepository::testUrls(const QString &internalUrl,
                                                                 const QString &externalUrl)
{
    auto internalProbe = ping(internalUrl);
    auto externalProbe = ping(externalUrl);
    const Probe internal = co_await internalProbe;
    const Probe external = co_await externalProbe;
    co_return ConnectivityResult{internal.latencyMs, external.latencyMs, internal.reachable, external.reachable};
}

QCoro::Task<ConnectivityRepository::Probe> ConnectivityRepository::ping(const QString &url)
{
    if (url.isEmpty())
        co_return Probe{};
    const QString base = withoutTrailingSpace(url);
    for (const QString &path : probePaths) {
        if (const std::optional<Probe> outcome = co_await tryGet(base + path))
            co_return *outcome;
    }
    co_return Probe{};
}

QCoro::Task<std::optional<ConnectivityRepository::Probe>> ConnectivityRepository::tryGet(const QString &url)
{
    QElapsedTimer clock;
    clock.start();
    QNetworkRequest request{QUrl(url)};
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        m_network->get(request), [](QNetworkReply *r) { r->deleteLater(); });

    // Connecting and sending share one time-out; once the request is out, the receive time-out
    // runs and restarts whenever data comes in.
    auto phase = Phase::Connecting;
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(timeout);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &timer, [&] {
        phase = Phase::AwaitingAnswer;
        timer.start();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &timer, [&] { timer.start(); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &timer, [&] { timer.start(); });
    timer.start();

    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    timer.stop();
    const int elapsed = int(clock.elapsed());

    // Every HTTP status is an answer, 404 and 500 included.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (answered && !timedOut)
        co_return Probe{elapsed, true};
    if (timedOut) {
        if (phase == Phase::Connecting)
            co_return Probe{};
        co_return answered ? std::optional(Probe{elapsed, true}) : std::nullopt;
    }
    if (isConnectionError(reply->error()))
        co_return Probe{};
    co_return std::nullopt; // e.g. a refused certificate: the next path may fare better
}
