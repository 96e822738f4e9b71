#pragma once

#include "core/network/http_exception.h"
#include "core/network/http_interceptor.h"
#include "core/network/multipart_body.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>

#include <functional>
#include <memory>

class QNetworkAccessManager;

struct HttpClientOptions
{
    QString baseUrl;
    int connectTimeoutMs = 0; // 0: no limit
    int sendTimeoutMs = 0;
    int receiveTimeoutMs = 0; // for the first byte of the answer and between bytes of its body
    HttpHeaders headers;      // sent with every request unless the request sets the same header
    // The SHA-256 of the server certificate's DER bytes in hex, as typed (":" and " " allowed).
    // When set it is checked on every connection, also one whose chain the platform trusts, and
    // a certificate the platform rejects is accepted exactly when it matches.
    QString pinnedCertSha256;
    // Without a pin: accept a certificate whose chain the platform does not trust (self-signed),
    // but never one made out for another host name.
    bool allowSelfSignedCerts = false;
    // A body beyond this many bytes fails the request (ResponseTooLarge); 0: no limit.
    qint64 maxBodyBytes = 0;
    // The whole request, from sending to the last byte, however steadily the bytes trickle in;
    // fails as a receive time-out. 0: no limit.
    int totalTimeoutMs = 0;
    // The body, from the answer's head to its last byte; fails as a receive time-out. 0: no limit.
    int bodyTimeoutMs = 0;
};

// An HTTP client in the style the server API needs: JSON in and out, base URL plus relative
// paths, separate connect / send / receive time-outs, typed failures (HttpException) and
// error interceptors. Lives on the thread that created it; shared, so a request in flight
// keeps its client alive even when the owner replaces it.
class HttpClient : public std::enable_shared_from_this<HttpClient>
{
public:
    static std::shared_ptr<HttpClient> create(HttpClientOptions options = {});
    ~HttpClient();

    const HttpClientOptions &options() const { return m_options; }
    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);

    // Sends the request, then lets the interceptors handle a failure. Throws HttpException.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    QCoro::Task<HttpResponse> get(QString path, HttpRequestOptions options = {});
    QCoro::Task<HttpResponse> postJson(QString path, QJsonDocument body, HttpRequestOptions options = {});
    QCoro::Task<HttpResponse> putJson(QString path, QJsonDocument body, HttpRequestOptions options = {});
    // A null document sends no body.
    QCoro::Task<HttpResponse> deleteJson(QString path, QJsonDocument body = {}, HttpRequestOptions options = {});
    // application/x-www-form-urlencoded, fields in the given order.
    QCoro::Task<HttpResponse> postForm(QString path, QList<QPair<QString, QString>> fields,
                                       HttpRequestOptions options = {});
    QCoro::Task<HttpResponse> postMultipart(QString path, MultipartBody body, HttpRequestOptions options = {});
    // The raw bytes of a successful answer.
    QCoro::Task<QByteArray> download(QString path, HttpRequestOptions options = {});

    static QByteArray encodeForm(const QList<QPair<QString, QString>> &fields);

private:
    explicit HttpClient(HttpClientOptions options);
    HttpRequest prepared(HttpRequest request) const;
    // Runs on the thread of `network`, which the caller keeps until the task ends: `network`
    // outlives the task.
    QCoro::Task<HttpResponse> perform(HttpRequest request, QNetworkAccessManager &network);
    QCoro::Task<HttpResponse> performOnNetworkThread(HttpRequest request);
    QCoro::Task<HttpResponse> sendWith(QByteArray method, QString path, QByteArray body, QByteArray contentType,
                                       HttpRequestOptions options);

    HttpClientOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QList<std::shared_ptr<HttpInterceptor>> m_interceptors;
};
