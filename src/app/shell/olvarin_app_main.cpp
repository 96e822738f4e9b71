#include "shell/olvarin_app_main.h"

#include "core/failure_text.h"
#include "core/l10n/localizations_without_scope.h"
#include "core/l10n/toolkit_translator.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "core/widgets/first_frame.h"
#include "foundation/state/state.h"
#include "platform/preferences/preferences_store.h"
#include "shell/after_first_frame.h"
#include "shell/app_logging.h"
#include "shell/feature_wiring.h"
#include "shell/olvarin_app.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

bool startFailed = false;
constexpr int kExplanationCharacters = 50;

// The language chosen in the settings, or empty for the system's.
QString storedLanguage()
{
    const PreferencesStore preferences;
    return storedPreferredLocale(preferences).value_or(QString());
}

void showStartFailure(QMainWindow *window, std::exception_ptr failure)
{
    qCWarning(lcMain).noquote() << "start-up failed:" << displayTextOf(failure);
    // No window of the app runs yet: the box speaks the chosen language, read from the
    // preferences file (the keychain may be what failed).
    const auto l = localizationsWithoutScope(storedLanguage());
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Olvarin"), l->appStartFailed(),
                                QMessageBox::Close, window);
    box->button(QMessageBox::Close)->setText(l->appStartClose());
    // As the application's own buttons: a word, without the style's small stock picture.
    box->button(QMessageBox::Close)->setIcon(QIcon());
    box->setInformativeText(failureText(*l, failure));
    // The box sizes itself to its short first line and wraps the explanation under it into a
    // narrow column; a line of about fifty characters reads as a paragraph.
    if (auto *explanation = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        explanation->setMinimumWidth(explanation->fontMetrics().averageCharWidth() * kExplanationCharacters);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, qApp, []() { QCoreApplication::exit(1); });
    // The box stands alone: the main window behind it would be empty. A failure met before the
    // host shows the window keeps it from being shown (see olvarinStartFailed()).
    startFailed = true;
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    window->hide();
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
        auto buildingCrypto = buildDbCryptoService(*storage);
        dbCrypto = co_await buildingCrypto;
    } catch (...) {
        if (window)
            showStartFailure(window, std::current_exception());
        co_return;
    }
    if (!window)
        co_return;
    // One container for the whole process, ended with the window.
    std::vector<Override> overrides = featureWiring();
    overrides.push_back(secureStorageProvider.overrideWithValue(storage));
    overrides.push_back(dbCryptoServiceProvider.overrideWithValue(dbCrypto));
    auto *root = new ProviderContainer(std::move(overrides), window);
    window->setCentralWidget(new OlvarinApp(*root, window));
    QPointer<ProviderContainer> container(root);
    callAfterNextFrame(window, [container] {
        if (container)
            runAfterFirstFrame(*container, defaultAfterFirstFrameDuties());
    });
}

} // namespace

void runOlvarinApp(QMainWindow *window)
{
    // Qt's own words in the chosen language before any window shows; the root view's scope
    // takes over once it exists.
    installStartupToolkitTranslator(localizationsWithoutScope(storedLanguage())->catalogueLocale());
    startApp(window);
}

bool olvarinStartFailed()
{
    return startFailed;
}

void showRunningCopyUnreachable()
{
    const auto l = localizationsWithoutScope(storedLanguage());
    installStartupToolkitTranslator(l->catalogueLocale());
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Olvarin"), l->appRunningCopyUnreachable(),
                                QMessageBox::Close);
    box->button(QMessageBox::Close)->setText(l->appStartClose());
    box->button(QMessageBox::Close)->setIcon(QIcon());
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, qApp, []() { QCoreApplication::exit(1); });
    box->show();
}
