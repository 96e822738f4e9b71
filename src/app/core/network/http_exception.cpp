/*
 * Gives a failed request its readable message and sorts failure kinds. The constructor has
 * describe() compose the text from the kind, the request and any response, and kindName() supplies
 * the wording where no HTTP status is shown.
 */
#include "core/network/http_exception.h"

namespace {

QString describe(HttpException::Kind kind, const HttpRequest &request, const std::optional<HttpResponse> &response,
                 const QString &detail)
{
    // The URL without its query: queries may carry tokens.
    const QString url = request.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    QString text;
    // A bad response without an answer attached falls through to the kind's name. With one, the
    // detail is left out: status 404 and body "gone" give "HTTP 404: gone".
    if (kind == HttpException::Kind::BadResponse && response) {
        text = QStringLiteral("HTTP %1").arg(response->status);
        const QByteArray body = response->body.trimmed();
        // The limit counts bytes before decoding, so 300 bytes of two-byte characters show as 150.
        if (!body.isEmpty())
            text += QStringLiteral(": ") + QString::fromUtf8(body.left(300));
    } else {
        text = HttpException::kindName(kind);
        if (!detail.isEmpty())
            text += QStringLiteral(": ") + detail;
    }
    if (!url.isEmpty())
        text += QStringLiteral(" [") + QString::fromLatin1(request.method) + QLatin1Char(' ') + url + QLatin1Char(']');
    return text;
}

} // namespace

// The base class is initialized first, so describe() reads the request and response before they
// are moved into the members.
HttpException::HttpException(Kind kind, HttpRequest request, std::optional<HttpResponse> response,
                             const QString &detail)
    : CodedException(describe(kind, request, response, detail)), m_kind(kind), m_request(std::move(request)),
      m_response(std::move(response)), m_detail(detail)
{
}

// A receive time-out counts too, so true does not mean the server never got the request.
bool HttpException::isConnectionFailure() const
{
    switch (m_kind) {
    case Kind::ConnectionError:
    case Kind::ConnectTimeout:
    case Kind::SendTimeout:
    case Kind::ReceiveTimeout: return true;
    default: return false;
    }
}

QString HttpException::kindName(Kind kind)
{
    switch (kind) {
    case Kind::ConnectionError: return QStringLiteral("connection error");
    case Kind::ConnectTimeout: return QStringLiteral("connection timeout");
    case Kind::SendTimeout: return QStringLiteral("send timeout");
    case Kind::ReceiveTimeout: return QStringLiteral("receive timeout");
    case Kind::BadCertificate: return QStringLiteral("bad certificate");
    case Kind::Cancel: return QStringLiteral("request cancelled");
    case Kind::BadResponse: return QStringLiteral("bad response");
    case Kind::ResponseTooLarge: return QStringLiteral("response too large");
    case Kind::Unknown: return QStringLiteral("unknown error");
    }
    // Reached only by a value outside the cases above.
    return {};
}
