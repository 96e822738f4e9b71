/*
 * Runs the connectivity probe and turns its result into the active server URL.
 * checkConnectivityAndChoose waits for the repository, checks that the choice still matters, and
 * hands the chosen URL to the configuration notifier. startConnectivityCheck wraps it for a
 * screen, using the screen's existence as the condition both for the choice and for calling done.
 */
#include "features/server_config/data/connectivity_check.h"

#include "core/config/server_config_notifier.h"
#include "features/server_config/data/connectivity_repository.h"

#include <QPointer>

// `container` is read only before the first wait (a task starts at once); after it, the guard says whether it
// is still there.
QCoro::Task<ConnectivityResult> checkConnectivityAndChoose(ProviderContainer &container, QString internalUrl,
                                                           QString externalUrl, std::function<bool()> stillWanted)
{
    QPointer<ProviderContainer> guarded(&container);
    QCoro::Task<ConnectivityResult> probing =
        container.read(connectivityRepositoryProvider).testUrls(internalUrl, externalUrl);
    const ConnectivityResult result = co_await probing;
    // The container is tested first, so stillWanted is not called once it has gone. An empty
    // stillWanted counts as yes. The caller gets the probe result even when the choice is dropped.
    if (!guarded || (stillWanted && !stillWanted()))
        co_return result;
    if (const std::optional<QString> active = chooseActiveUrl(result, internalUrl, externalUrl))
        guarded->read(serverConfigProvider.notifier).setActiveUrl(*active);
    co_return result;
}

void startConnectivityCheck(QObject *screen, ProviderContainer &container, QString internalUrl, QString externalUrl,
                            std::function<void(const ConnectivityResult &)> done)
{
    // The lambda captures nothing; its parameters are kept in the coroutine, so the URLs and done
    // stay valid after this function returns. The screen is held by a QPointer, which turns null
    // when the screen is destroyed.
    [](QPointer<QObject> screen, ProviderContainer *container, QString internalUrl, QString externalUrl,
       std::function<void(const ConnectivityResult &)> done) -> QCoro::Task<> {
        QCoro::Task<ConnectivityResult> checking = checkConnectivityAndChoose(*container, internalUrl, externalUrl,
                                                                              [screen] { return !screen.isNull(); });
        const ConnectivityResult result = co_await checking;
        if (screen)
            done(result);
    }(QPointer<QObject>(screen), &container, std::move(internalUrl), std::move(externalUrl), std::move(done));
}
