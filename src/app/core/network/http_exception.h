#pragma once

#include "core/errors.h"
#include "core/network/http_response.h"

#include <optional>

// A failed request of HttpClient. The kind tells callers apart what they treat differently:
// an unreachable server (connection error, time-outs), a refused certificate, a cancellation,
// or a server that answered with an error status (status and body kept).
class HttpException : public CodedException
{
public:
    enum class Kind {
        ConnectionError, // the server could not be reached or the connection broke
        ConnectTimeout,
        SendTimeout,
        ReceiveTimeout, // no first byte, or the body stalled
        BadCertificate, // the certificate policy refused the server's certificate
        Cancel,
        BadResponse,      // the server answered with a status outside 200..299
        ResponseTooLarge, // the answer's body went over the client's cap
        Unknown,          // anything else (invalid URL, protocol failure)
    };

    HttpException(Kind kind, HttpRequest request, std::optional<HttpResponse> response = {},
                  const QString &detail = {});

    Kind kind() const { return m_kind; }
    const HttpRequest &request() const { return m_request; }
    // Present when the server answered (always for BadResponse; possibly for a body that broke off).
    const std::optional<HttpResponse> &response() const { return m_response; }
    int status() const { return m_response ? m_response->status : 0; }
    QByteArray body() const { return m_response ? m_response->body : QByteArray(); }
    const QString &detail() const { return m_detail; }
    // For a time-out: how long the request waited for what did not come, in milliseconds.
    qint64 waitedMs() const { return m_waitedMs; }
    void setWaitedMs(qint64 ms) { m_waitedMs = ms; }

    // Connection error or one of the three time-outs: the server did not answer in time.
    bool isConnectionFailure() const;

    // True when the whole request went out before the failure: a write may then have been
    // carried out although no answer came.
    bool requestSent() const { return m_requestSent; }
    void setRequestSent(bool sent) { m_requestSent = sent; }

    static QString kindName(Kind kind);

private:
    Kind m_kind;
    HttpRequest m_request;
    std::optional<HttpResponse> m_response;
    QString m_detail;
    bool m_requestSent = false;
    qint64 m_waitedMs = 0;
};
