/*
 * Sets up what the alias screens need to run in a test, in an order that matters: the server
 * listens before its address is stored, and the settings and key are stored before the container
 * reads them. The configuration is already loaded when the constructor returns, and teardown runs
 * from the widgets back to the store.
 */
#pragma once

#include "core/widgets/localization_scope.h"
#include "features/email_alias/domain/email_alias_notifier.h"

#include "support/await_task.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/test_http_server.h"
#include "support/test_storage.h"

#include <QWidget>

// The alias screens over a throwaway store, a fake clock and clipboard, and both alias services
// answered by one local server; an English root widget to show them in.
struct AliasScreenFixture
{
    TestStorage store;
    TestHttpServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;

    // An empty provider or a nullopt key writes nothing, so the defaults stand for a user who has
    // never set up the service.
    explicit AliasScreenFixture(const QString &provider = {}, const std::optional<QString> &key = {})
    {
        server.listen();
        server.setHandler([](const TestHttpRequest &request) {
            // The path tells the providers apart: this one gets Addy's nested "data" object, any
            // other path the flat SimpleLogin answer.
            if (request.path == QLatin1String("/api/v1/aliases"))
                return TestHttpResponse::json(201, R"({"data":{"email":"first@anonaddy.me"}})");
            return TestHttpResponse::json(201, R"({"email":"first@simplelogin.com"})");
        });
        store.setSetting("simplelogin_api_url", server.baseUrl());
        store.setSetting("addy_api_url", server.baseUrl());
        if (!provider.isEmpty())
            store.setSetting("email_alias_provider", provider);
        if (key)
            awaitTask(store.storage->saveEmailAliasApiKey(*key));
        container = store.container(
            {clockProvider.overrideWithValue(clock), clipboardProvider.overrideWithValue(clipboard)});
        awaitTask(container->future(emailAliasConfigProvider));
        root = std::make_unique<QWidget>();
        new LocalizationScope(root.get(), QStringLiteral("en"));
        root->resize(700, 600);
        // Child widgets report isVisible() only while their ancestors are shown too.
        root->show();
    }
    ~AliasScreenFixture()
    {
        // The widgets go first because they were built with a reference to the container, and the
        // container goes before the store, server and fakes that it works with.
        root.reset();
        container.reset();
    }
};
