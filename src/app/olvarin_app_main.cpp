/*
 * Starts the application inside the host's window. The secure storage is opened first, then the
 * database crypto service is built on it; both go as overrides into the one container that the
 * root view uses. An exception from either step ends in a message box and exit status 1. The
 * window is held weakly, because it may be closed while a step is awaited, and start-up then stops
 * silently.
 */
#include "olvarin_app_main.h"

#include "app/after_first_frame.h"
#include "app/olvarin_app.h"
#include "core/widgets/first_frame.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/url_safety/presentation/url_safety_marks_adapter.h"
#include "features/vault/presentation/detail/url_safety_marks.h"
#include "platform/debug_log.h"
#include "platform/platform_error.h"
#include "platform/state/state.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

namespace {

// Null until both services are built and again once the container is destroyed, so callers of
// rootProviderContainer() must expect null.
ProviderContainer *rootContainer = nullptr;

void showStartFailure(QMainWindow *window, const QString &reason)
{
    debugLog(QStringLiteral("[Main] start-up failed: ") + reason);
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Olvarin"),
                                QStringLiteral("Olvarin cannot start."), QMessageBox::Close, window);
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, qApp, []() { QCoreApplication::exit(1); });
    // open() returns at once; the exit follows from the finished signal, however the box is
    // closed.
    box->open();
}

QString failureText(const std::exception &e)
{
    // A platform error's own detail is preferred and gets a full stop: "no reply" becomes "no
    // reply.". An empty detail falls through to the general text.
    if (const auto *platform = dynamic_cast<const PlatformError *>(&e); platform && !platform->detail().isEmpty())
        return platform->detail() + QLatin1Char('.');
    return displayTextOf(e);
}

QCoro::Task<> startApp(QPointer<QMainWindow> window)
{
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<DbCryptoService> dbCrypto;
    try {
        auto buildingStorage = buildSecureStorageService();
        storage = co_await buildingStorage;
        if (!window)
            co_return;
        // The builder gets the storage by reference; the shared pointer in this coroutine keeps it
        // alive during the wait.
        auto buildingCrypto = buildDbCryptoService(*storage);
        dbCrypto = co_await buildingCrypto;
    } catch (const std::exception &e) {
        if (window)
            showStartFailure(window, failureText(e));
        co_return;
    }
    if (!window)
        co_return;
    // One container for the whole process, ended with the window.
    rootContainer = new ProviderContainer({secureStorageProvider.overrideWithValue(storage),
                                           dbCryptoServiceProvider.overrideWithValue(dbCrypto),
                                           urlSafetyMarksProvider.overrideWith(makeUrlSafetyMarks)},
                                          window);
    QObject::connect(rootContainer, &QObject::destroyed, []() { rootContainer = nullptr; });
    window->setCentralWidget(new OlvarinApp(*rootContainer, window));
    // The callback runs in a later frame, when the window and its container may already be gone.
    QPointer<ProviderContainer> container(rootContainer);
    callAfterNextFrame(window, [container] {
        if (container)
            runAfterFirstFrame(*container, defaultAfterFirstFrameDuties());
    });
}

} // namespace

void runOlvarinApp(QMainWindow *window)
{
    // The coroutine runs up to its first suspension and goes on from the event loop; dropping the
    // returned task does not cancel it.
    startApp(window);
}

ProviderContainer *rootProviderContainer()
{
    return rootContainer;
}
