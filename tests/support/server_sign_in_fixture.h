#pragma once

// A sign-in fixture with the real sign-in repository, set to a test server on 127.0.0.1 that
// answers the prelogin with a light key derivation and hands every other request (the token
// requests) to `answerToken`, counting them.

#include "core/config/server_config_notifier.h"
#include "features/auth/domain/auth_notifier.h"
#include "support/await_task.h"
#include "support/sign_in_fixture.h"
#include "support/test_http_server.h"

#include <functional>

struct ServerSignInFixture
{
    TestHttpServer server;
    SignInFixture fixture{false, SignInFixture::Real};
    TestHttpServer::Handler answerToken;
    int tokenRequests = 0;

    // Listens, sets the server in the settings and waits until they and the sign-in state are
    // read; false when the server cannot listen.
    bool start()
    {
        if (!server.listen())
            return false;
        server.setHandler([this](const TestHttpRequest &request) {
            if (request.path == QLatin1String("/api/accounts/prelogin"))
                return TestHttpResponse::json(200, R"({"kdf":0,"kdfIterations":5000})");
            ++tokenRequests;
            return answerToken(request);
        });
        awaitTask(fixture.storage->saveServerConfig(server.baseUrl(), QString()));
        awaitTask(fixture.container->future(serverConfigProvider));
        awaitTask(fixture.container->future(authNotifierProvider));
        return true;
    }
};
