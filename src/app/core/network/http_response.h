#pragma once

#include "core/network/http_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

// A body that does not have the JSON shape the reader needs (not an object, a missing or
// mistyped field). Reported by callers as a generic failure.
class JsonTypeError : public std::runtime_error
{
public:
    explicit JsonTypeError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct HttpResponse
{
    int status = 0;
    HttpHeaders headers; // as received
    QByteArray body;
    HttpRequest request; // the request that got this answer

    QByteArray header(const QByteArray &name) const;
    // The body as a JSON object / array; JsonTypeError when it is something else.
    QJsonObject jsonObject() const;
    QJsonArray jsonArray() const;
};
