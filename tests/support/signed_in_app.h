#pragma once

// The whole server-mode application over a fake server, as a user meets it: the real sign-in,
// lock, vault repository and notifier, the first-screen router, a settings store over a
// throwaway file and an in-memory keychain, and its own data and runtime directories.
// The account is the one of tests/data/standalone/server_account.json (cheap PBKDF2).

#include "core/widgets/localization_scope.h"
#include "core/storage/db_crypto_service.h"
#include "features/auth/presentation/login_page.h"
#include "foundation/worker/worker_runner.h"
#include "shell/app_entry_point.h"
#include "support/await_task.h"
#include "support/fake_vault_server.h"
#include "support/test_storage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

// A sync answer of an empty vault.
inline const QByteArray kEmptySync = R"({"object":"sync","profile":{},"folders":[],"collections":[],"ciphers":[]})";

inline QJsonObject signedInAppAccount()
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/standalone/server_account.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing server_account.json");
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Answers the account's prelogin and signs it in; `prelogin` replaces the prelogin answer.
inline void serveSignedInAppAccount(FakeVaultServer &server, const QJsonObject &prelogin = {})
{
    const QJsonObject a = signedInAppAccount();
    server.setPasswordHash(a["passwordHash"].toString());
    server.setTokenExtras(
        QJsonObject{{"Key", a["protectedUserKey"]}, {"Kdf", 0}, {"KdfIterations", a["kdfIterations"]}});
    const QJsonObject answer = prelogin.isEmpty() ? QJsonObject{{"kdf", 0}, {"kdfIterations", a["kdfIterations"]}}
                                                  : prelogin;
    server.addRoute(
        "POST", "/api/accounts/prelogin",
        [answer](const TestHttpRequest &) { return TestHttpResponse::json(QJsonDocument(answer)); }, false);
}

struct SignedInApp
{
    TestStorage store;
    // Every worker run of the application: key derivations among them.
    std::shared_ptr<CountingWorkerRunner> workers = std::make_shared<CountingWorkerRunner>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<LocalizationScope> scope;
    AppEntryPoint *router = nullptr;
    std::vector<std::unique_ptr<ProviderContainer>> retired;
    // Fakes for the providers a test replaces beyond these; they take effect at the next start.
    std::vector<Override> overrides;

    // `dataDir` holds the sync cache and the private temporary directory.
    explicit SignedInApp(const QString &dataDir)
    {
        qputenv("XDG_DATA_HOME", dataDir.toUtf8());
        qputenv("XDG_RUNTIME_DIR", dataDir.toUtf8());
        store.setSetting(QStringLiteral("onboarding_done"), QStringLiteral("true"));
        store.setSetting(QStringLiteral("vault_mode"), QStringLiteral("server"));
    }
    ~SignedInApp()
    {
        stop();
        // Work the last starts left running (a sync in flight) ends before its services go.
        QTest::qWait(1000);
        retired.clear();
    }

    // Takes effect at the next start.
    void setServer(const QString &internalUrl) { store.setSetting(QStringLiteral("server_internal_url"), internalUrl); }

    // A start of the application over the store as it is now.
    void start()
    {
        stop();
        // As start-up does: the cache key comes from the keychain, the same at every start.
        std::shared_ptr<DbCryptoService> dbCrypto = awaitTask(buildDbCryptoService(*store.storage));
        std::vector<Override> all{secureStorageProvider.overrideWithValue(store.storage),
                                  dbCryptoServiceProvider.overrideWithValue(dbCrypto),
                                  workerRunnerProvider.overrideWithValue(workers)};
        all.insert(all.end(), overrides.begin(), overrides.end());
        container = std::make_unique<ProviderContainer>(withFeatureWiring(std::move(all)));
        root = std::make_unique<QWidget>();
        scope = std::make_unique<LocalizationScope>(root.get(), QStringLiteral("en"));
        // Laid out in the window as the main window's central view holds it, so the screens and
        // the pages opened over them follow the window's size.
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        router = new AppEntryPoint(*container, root.get());
        layout->addWidget(router);
        // The main window's first size.
        root->resize(1200, 800);
        root->show();
    }

    // The screens go; the services stay until the end, as they would for the process, so that
    // nothing still running on them outlives them.
    void stop()
    {
        router = nullptr;
        scope.reset();
        root.reset();
        if (container)
            retired.push_back(std::move(container));
    }

    // Types into the login page and presses "Sign in"; the page must be shown.
    bool signIn(const QString &email, const QString &password)
    {
        auto *page = qobject_cast<LoginPage *>(router->screen());
        if (!page)
            return false;
        page->findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(email);
        page->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(password);
        page->findChild<QPushButton *>(QStringLiteral("signInButton"))->click();
        return true;
    }

    bool signInAccount()
    {
        const QJsonObject a = signedInAppAccount();
        return signIn(a["email"].toString(), a["password"].toString());
    }
};
