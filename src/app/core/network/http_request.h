#pragma once

#include "core/network/http_cancel_token.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>

#include <memory>
#include <optional>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// What a caller may set on a single request besides its method, path and body.
struct HttpRequestOptions
{
    HttpHeaders headers; // take precedence over the client's default headers (names compared case-insensitively)
    QUrlQuery query;
    QVariantMap extra;                   // per-request values for interceptors (e.g. a "this is a retry" mark)
    std::optional<int> connectTimeoutMs; // unset: the client's value; 0: no limit
    std::optional<int> sendTimeoutMs;
    std::optional<int> receiveTimeoutMs;
    // The wait for the first byte of the answer; unset: the receive time-out. An answer a server
    // assembles for long (a big vault's sync) is silent for longer than between its body's bytes.
    std::optional<int> firstByteTimeoutMs;
    std::shared_ptr<HttpCancelToken> cancelToken;
    // The answer is received and its body read on a thread of the process's own rather than the
    // calling thread, which only gets the finished answer: a body of a hundred megabytes arrives
    // in thousands of pieces, each a turn of the caller's event loop. Ignored with a cancelToken,
    // which belongs to the calling thread. A connection of its own, not the client's.
    bool receiveOnNetworkThread = false;
};

// A request as sent. Once a client has sent it, base URL, default headers and time-outs are
// filled in, so a copy can be sent again elsewhere unchanged (failover, retry after refresh).
struct HttpRequest : HttpRequestOptions
{
    QByteArray method = "GET";
    QString baseUrl; // empty: the client's base URL
    QString path;    // relative to the base URL, or an absolute http(s) URL
    QByteArray body;

    QUrl url() const;
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value);
};
