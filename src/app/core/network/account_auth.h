#pragma once

#include "core/network/http_request.h"
#include "core/storage/secure_storage_service.h"

#include <QCoro/QCoroTask>

// Options of a request to the account routes of the server: the stored access token as a bearer
// token. Throws StateError "not_authenticated" when signed out, before anything is sent.
QCoro::Task<HttpRequestOptions> accountRequestOptions(SecureStorageService &storage);
