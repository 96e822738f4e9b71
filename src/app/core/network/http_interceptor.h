#pragma once

#include "core/network/http_exception.h"

#include <QCoro/QCoroTask>

#include <optional>

class HttpClient;

// Sees every failed request of the client it is added to, in the order interceptors were added.
// onError gives an answer that replaces the failure, std::nullopt to pass the failure on
// unchanged, or throws to pass another failure on. A request sent again through `client`
// reaches the interceptors again; mark it in HttpRequest::extra to avoid loops.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;
    virtual QCoro::Task<std::optional<HttpResponse>> onError(HttpException error, HttpClient &client) = 0;
};
