#include "core/network/http_client.h"

#include "core/network/announced_length.h"
#include "core/network/certificate_pin.h"
#include "core/network/reply_body_collector.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSslConfiguration>
#include <QSslError>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>

using Kind = HttpException::Kind;

namespace {

// Follows one reply through its phases and aborts it when a phase takes too long. One timer,
// re-armed per phase: connecting (until the TLS handshake is done or the first bytes of a body
// go out), sending (between upload progress), receiving (first byte, then between body chunks).
// Qt 6.4's own transfer time-out cannot tell these apart.
//
// QNetworkReply reports no "connected" for a body-less request over plain HTTP, nor anything
// for a request that reuses a kept-alive connection. When the connect timer runs out without
// any sign, a reply that never started a socket was on a live connection, and for a new plain
// connection a quick TCP probe tells a listening server (then the wait counts as receiving)
// from an unreachable one.
class ReplyWatch
{
public:
    enum class Phase { Connecting, Sending, Receiving };

    ReplyWatch(QNetworkReply *reply, const HttpRequest &request)
        : m_reply(reply), m_timer(new QTimer(reply)), m_hasBody(!request.body.isEmpty()),
          m_connectMs(request.connectTimeoutMs.value_or(0)), m_sendMs(request.sendTimeoutMs.value_or(0)),
          m_receiveMs(request.receiveTimeoutMs.value_or(0)),
          m_firstByteMs(request.firstByteTimeoutMs.value_or(m_receiveMs))
    {
        m_timer->setSingleShot(true);
        m_started.start();
        QObject::connect(m_timer, &QTimer::timeout, reply, [this] { timedOut(); });
        QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, [this] { m_startedConnecting = true; });
        QObject::connect(reply, &QNetworkReply::encrypted, reply, [this] { connected(); });
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this](qint64 sent, qint64) {
            if (sent <= 0)
                return;
            connected();
            if (m_phase == Phase::Sending)
                arm(m_sendMs, Kind::SendTimeout);
        });
        QObject::connect(reply, &QNetworkReply::requestSent, reply, [this] { awaitingAnswer(); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { answered(); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { answered(); });
        if (request.cancelToken) {
            m_cancelConnection = QObject::connect(request.cancelToken.get(), &HttpCancelToken::cancelled, reply,
                                                  [this] { abortAs(Kind::Cancel); });
        }
        arm(m_connectMs, Kind::ConnectTimeout);
    }

    // The reply may outlive this watch by a deleteLater; nothing of it may call back here.
    ~ReplyWatch()
    {
        QObject::disconnect(m_cancelConnection);
        m_timer->stop();
        m_timer->disconnect();
        if (m_probe) {
            m_probe->disconnect();
            m_probe->abort();
        }
    }

    void abortAs(Kind kind)
    {
        m_abortedAs = kind;
        m_reply->abort();
    }
    // The reply is finished: nothing may end it any more.
    void stop()
    {
        m_timer->stop();
        QObject::disconnect(m_cancelConnection);
    }
    bool requestSent() const { return m_phase == Phase::Receiving; }
    const std::optional<Kind> &abortedAs() const { return m_abortedAs; }
    // For a time-out of this watch: how long it waited, and for what.
    qint64 waitedMs() const { return m_waitedMs; }
    const QString &waitedFor() const { return m_waitedFor; }
    // A deadline outside this watch ended the request.
    void abortAfterDeadline(qint64 ms, const QString &what)
    {
        m_waitedMs = ms;
        m_waitedFor = what;
        abortAs(Kind::ReceiveTimeout);
    }

private:
    void arm(int ms, Kind kind)
    {
        m_timerKind = kind;
        if (ms > 0)
            m_timer->start(ms);
        else
            m_timer->stop();
    }

    void connected()
    {
        if (m_phase != Phase::Connecting)
            return;
        if (m_probe) {
            m_probe->abort();
            m_probe->deleteLater();
            m_probe = nullptr;
        }
        if (m_hasBody) {
            m_phase = Phase::Sending;
            arm(m_sendMs, Kind::SendTimeout);
        } else {
            awaitingAnswer();
        }
    }

    void awaitingAnswer()
    {
        if (m_answered)
            return;
        m_phase = Phase::Receiving;
        arm(m_firstByteMs, Kind::ReceiveTimeout);
    }

    // From the answer's first byte on, the limit counts the silence between its bytes.
    void answered()
    {
        m_answered = true;
        m_phase = Phase::Receiving;
        arm(m_receiveMs, Kind::ReceiveTimeout);
    }

    // The first byte is awaited from the start of the request when the connection went unseen.
    void receivingSinceStart()
    {
        m_phase = Phase::Receiving;
        m_timerKind = Kind::ReceiveTimeout;
        if (m_firstByteMs > 0)
            m_timer->start(std::max<qint64>(0, m_firstByteMs - m_started.elapsed()));
        else
            m_timer->stop();
    }

    void timedOut()
    {
        if (m_phase == Phase::Connecting && !m_probe) {
            if (!m_startedConnecting) {
                receivingSinceStart();
                return;
            }
            const QUrl url = m_reply->url();
            if (url.scheme() == QLatin1String("http")) {
                m_probe = new QTcpSocket(m_reply);
                QObject::connect(m_probe, &QTcpSocket::connected, m_reply, [this] {
                    m_probe->abort();
                    m_probe->deleteLater();
                    m_probe = nullptr;
                    receivingSinceStart();
                });
                QObject::connect(m_probe, &QTcpSocket::errorOccurred, m_reply,
                                 [this] { abortAs(Kind::ConnectTimeout); });
                m_probe->connectToHost(url.host(), url.port(80));
                m_timer->start(std::min(m_connectMs, 1000));
                return;
            }
        }
        if (m_timerKind == Kind::ReceiveTimeout) {
            m_waitedMs = m_answered ? m_receiveMs : m_started.elapsed();
            m_waitedFor = m_answered ? QStringLiteral("the body's next bytes") : QStringLiteral("the first byte");
        }
        abortAs(m_timerKind);
    }

    QNetworkReply *m_reply;
    QTimer *m_timer;
    QTcpSocket *m_probe = nullptr;
    QElapsedTimer m_started;
    const bool m_hasBody;
    const int m_connectMs;
    const int m_sendMs;
    const int m_receiveMs;
    const int m_firstByteMs;
    bool m_answered = false;
    qint64 m_waitedMs = 0;
    QString m_waitedFor;
    Phase m_phase = Phase::Connecting;
    Kind m_timerKind = Kind::ConnectTimeout;
    bool m_startedConnecting = false;
    std::optional<Kind> m_abortedAs;
    QMetaObject::Connection m_cancelConnection;
};

// The body of a request that changes data. Qt's HTTP layer sends a request again by itself when
// the server closes the connection before answering, also on a fresh connection and for POST;
// a server that stored the item and then dropped the connection would then store it twice. It
// reads the body once more for that, and a body that cannot be read again makes the reply fail
// with ContentReSendError instead: the write went out exactly once.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    bool atEnd() const override { return m_read >= m_data.size() && QIODevice::atEnd(); }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_read);
        if (n <= 0)
            return m_read >= m_data.size() ? -1 : 0;
        memcpy(data, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_data;
    qint64 m_read = 0;
};

bool changesData(const QByteArray &method)
{
    return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        reply->disconnect();
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

Kind transportKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    // The connection broke after the request went out, and it was not sent again.
    case QNetworkReply::ContentReSendError: return Kind::ConnectionError;
    case QNetworkReply::TimeoutError: return Kind::ConnectTimeout;
    case QNetworkReply::OperationCanceledError: return Kind::Cancel;
    default: return Kind::Unknown;
    }
}

} // namespace

std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options)
{
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(options)));
}

namespace {

std::unique_ptr<QNetworkAccessManager> newNetwork()
{
    auto network = std::make_unique<QNetworkAccessManager>();
    // A redirect is never followed: it would carry the bearer token or the sign-in form to
    // wherever the answer points. A 3xx answer fails with its status like any other.
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network->setProxy(QNetworkProxy::NoProxy);
    return network;
}

// One thread for the process's requests that receive on a thread of their own; it runs until the
// process ends.
QThread &networkThread()
{
    static QThread *const thread = [] {
        auto *t = new QThread;
        t->setObjectName(QStringLiteral("http receive"));
        t->start();
        return t;
    }();
    return *thread;
}

} // namespace

// Own connections per client: a certificate accepted under one client's policy must not be reused
// by a client with a stricter one.
HttpClient::HttpClient(HttpClientOptions options) : m_options(std::move(options)), m_network(newNetwork()) {}

HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    m_interceptors.append(std::move(interceptor));
}

HttpRequest HttpClient::prepared(HttpRequest request) const
{
    if (request.baseUrl.isEmpty())
        request.baseUrl = m_options.baseUrl;
    for (const auto &[name, value] : m_options.headers) {
        if (!request.hasHeader(name))
            request.headers.append({name, value});
    }
    if (!request.connectTimeoutMs)
        request.connectTimeoutMs = m_options.connectTimeoutMs;
    if (!request.sendTimeoutMs)
        request.sendTimeoutMs = m_options.sendTimeoutMs;
    if (!request.receiveTimeoutMs)
        request.receiveTimeoutMs = m_options.receiveTimeoutMs;
    return request;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    const auto self = shared_from_this();
    request = prepared(std::move(request));

    std::optional<HttpException> failure;
    try {
        if (request.receiveOnNetworkThread && !request.cancelToken)
            co_return co_await performOnNetworkThread(request);
        co_return co_await perform(request, *m_network);
    } catch (const HttpException &error) {
        failure = error;
    }
    const auto interceptors = m_interceptors;
    for (const auto &interceptor : interceptors) {
        std::optional<HttpResponse> answer = co_await interceptor->onError(*failure, *this);
        if (answer)
            co_return std::move(*answer);
    }
    throw *failure;
}

QCoro::Task<HttpResponse> HttpClient::performOnNetworkThread(HttpRequest request)
{
    // The caller's task holds the client until the answer is back, and the answer is handed back
    // only once the request's whole run on the other thread, reply and timers included, is over:
    // nothing there outlives the client.
    auto answer = std::make_shared<QPromise<HttpResponse>>();
    QFuture<HttpResponse> answered = answer->future();
    answer->start();
    auto *context = new QObject;
    context->moveToThread(&networkThread());
    QMetaObject::invokeMethod(context, [this, request, answer, context] {
        // Started on the network thread: the connection, the reply and its timers live there.
        const auto run = [](HttpClient *client, HttpRequest request, std::shared_ptr<QPromise<HttpResponse>> answer,
                            QObject *context) -> QCoro::Task<> {
            {
                const std::unique_ptr<QNetworkAccessManager> network = newNetwork();
                std::optional<HttpResponse> response;
                std::exception_ptr failure;
                try {
                    QCoro::Task<HttpResponse> performing = client->perform(std::move(request), *network);
                    response = co_await performing;
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure)
                    answer->setException(failure);
                else
                    answer->addResult(std::move(*response));
            }
            context->deleteLater();
            answer->finish();
        };
        // Runs on to its end by itself, which the caller learns from the promise.
        run(this, request, answer, context);
    });
    co_return co_await answered;
}

QCoro::Task<HttpResponse> HttpClient::perform(HttpRequest request, QNetworkAccessManager &network)
{
    const QUrl url = request.url();
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw HttpException(Kind::Unknown, request, {}, QStringLiteral("no valid http(s) URL"));
    if (request.cancelToken && request.cancelToken->isCancelled())
        throw HttpException(Kind::Cancel, request);

    QNetworkRequest networkRequest(url);
    // HTTP/1.1 keeps the phase signals below dependable; cookies are not part of this API.
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setTransferTimeout(0);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkReply *sent = nullptr;
    if (changesData(request.method)) {
        auto *body = new OneShotBody(request.body);
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        // Buffered, the body could be read again, and the write would be sent twice.
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        sent = network.sendCustomRequest(networkRequest, request.method, body);
        body->setParent(sent);
    } else if (request.method == "HEAD") {
        // Sent under a custom verb, Qt would wait for the body the announced length promises.
        sent = network.head(networkRequest);
    } else {
        sent = network.sendCustomRequest(networkRequest, request.method, request.body);
    }
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(sent);
    QNetworkReply *r = reply.get();
    ReplyWatch watch(r, request);
    ReplyBodyCollector body(r, m_options.maxBodyBytes, [&watch] { watch.abortAs(Kind::ResponseTooLarge); });
    // Ends with this call, before the reply is handed to its deleter.
    QTimer deadline;
    if (m_options.totalTimeoutMs > 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, r, [&watch, this] {
            watch.abortAfterDeadline(m_options.totalTimeoutMs, QStringLiteral("the whole answer"));
        });
        deadline.start(m_options.totalTimeoutMs);
    }
    QTimer bodyDeadline;
    if (m_options.bodyTimeoutMs > 0) {
        bodyDeadline.setSingleShot(true);
        QObject::connect(&bodyDeadline, &QTimer::timeout, r, [&watch, this] {
            watch.abortAfterDeadline(m_options.bodyTimeoutMs, QStringLiteral("the whole body"));
        });
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&bodyDeadline, this] {
            if (!bodyDeadline.isActive())
                bodyDeadline.start(m_options.bodyTimeoutMs);
        });
    }
    bool certificateRefused = false;

    QObject::connect(r, &QNetworkReply::sslErrors, r, [&certificateRefused, r, this](const QList<QSslError> &errors) {
        QSslCertificate leaf = r->sslConfiguration().peerCertificate();
        if (leaf.isNull() && !errors.isEmpty())
            leaf = errors.first().certificate();
        const bool hostNameMatches = std::none_of(errors.cbegin(), errors.cend(), [](const QSslError &e) {
            return e.error() == QSslError::HostNameMismatch;
        });
        if (!leaf.isNull()
            && acceptRejectedCertificate(leaf.toDer(), hostNameMatches, m_options.pinnedCertSha256,
                                         m_options.allowSelfSignedCerts))
            r->ignoreSslErrors(errors);
        else
            certificateRefused = true;
    });
    // The handshake is done and nothing of the request has gone out yet: a pinned server must
    // present the pinned certificate even when the platform trusts another one.
    QObject::connect(r, &QNetworkReply::encrypted, r, [&watch, r, this] {
        const QString &pin = m_options.pinnedCertSha256;
        if (!pin.isEmpty() && !matchesPin(r->sslConfiguration().peerCertificate().toDer(), pin))
            watch.abortAs(Kind::BadCertificate);
    });
    if (!r->isFinished())
        co_await qCoro(r, &QNetworkReply::finished);
    watch.stop();
    deadline.stop();
    bodyDeadline.stop();
    while (body.readSlice())
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    std::optional<HttpResponse> response;
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        response = HttpResponse{status.toInt(), r->rawHeaderPairs(), body.take(), request};

    const auto failed = [&](HttpException e) {
        e.setRequestSent(watch.requestSent() || r->error() == QNetworkReply::ContentReSendError);
        return e;
    };
    if (watch.abortedAs()) {
        const bool waited = *watch.abortedAs() == Kind::ReceiveTimeout;
        HttpException failure(
            *watch.abortedAs(), request, response,
            waited ? QStringLiteral("waited %1 ms for %2").arg(watch.waitedMs()).arg(watch.waitedFor()) : QString());
        failure.setWaitedMs(waited ? watch.waitedMs() : 0);
        throw failed(std::move(failure));
    }
    if (certificateRefused)
        throw HttpException(Kind::BadCertificate, request, {}, r->errorString());
    if (response && (response->status < 200 || response->status > 299))
        throw HttpException(Kind::BadResponse, request, response);
    // A body that ended before its announced length is what a dropped connection leaves, also
    // when Qt ended the reply as complete.
    if (r->error() == QNetworkReply::NoError && response && bodyDiffersFromAnnouncedLength(*response)) {
        throw failed(HttpException(Kind::ConnectionError, request, response,
                                   QStringLiteral("the body has %1 bytes of the %2 announced")
                                       .arg(response->body.size())
                                       .arg(QString::fromLatin1(response->header("Content-Length")))));
    }
    if (r->error() == QNetworkReply::NoError && response)
        co_return std::move(*response);
    throw failed(HttpException(r->error() == QNetworkReply::NoError ? Kind::Unknown : transportKind(r->error()),
                               request, response, r->errorString()));
}

QCoro::Task<HttpResponse> HttpClient::sendWith(QByteArray method, QString path, QByteArray body, QByteArray contentType,
                                               HttpRequestOptions options)
{
    HttpRequest request;
    static_cast<HttpRequestOptions &>(request) = std::move(options);
    request.method = std::move(method);
    request.path = path;
    request.body = std::move(body);
    if (!contentType.isEmpty() && !request.hasHeader("Content-Type"))
        request.setHeader("Content-Type", contentType);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::get(QString path, HttpRequestOptions options)
{
    return sendWith("GET", path, {}, {}, std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::postJson(QString path, QJsonDocument body, HttpRequestOptions options)
{
    return sendWith("POST", path, body.toJson(QJsonDocument::Compact), "application/json", std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::putJson(QString path, QJsonDocument body, HttpRequestOptions options)
{
    return sendWith("PUT", path, body.toJson(QJsonDocument::Compact), "application/json", std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::deleteJson(QString path, QJsonDocument body, HttpRequestOptions options)
{
    if (body.isNull())
        return sendWith("DELETE", path, {}, {}, std::move(options));
    return sendWith("DELETE", path, body.toJson(QJsonDocument::Compact), "application/json", std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::postForm(QString path, QList<QPair<QString, QString>> fields,
                                               HttpRequestOptions options)
{
    return sendWith("POST", path, encodeForm(fields), "application/x-www-form-urlencoded", std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::postMultipart(QString path, MultipartBody body, HttpRequestOptions options)
{
    options.headers.removeIf([](const auto &h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    return sendWith("POST", path, body.toBytes(), body.contentType(), std::move(options));
}

QCoro::Task<QByteArray> HttpClient::download(QString path, HttpRequestOptions options)
{
    const HttpResponse response = co_await get(path, std::move(options));
    co_return response.body;
}

QByteArray HttpClient::encodeForm(const QList<QPair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}
