#include "shell/olvarin_app_main.h"

#include "core/failure_text.h"
#include "core/l10n/localizations_without_scope.h"
#include "core/l10n/toolkit_translator.h"
#include "core/preferences/theme_notifier.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/first_frame.h"
#include "foundation/state/state.h"
#include "platform/preferences/preferences_store.h"
#include "shell/after_first_frame.h"
#include "shell/app_logging.h"
#include "shell/feature_wiring.h"
#include "shell/olvarin_app.h"
#include "shell/startup_page.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <optional>

namespace {

bool startFailed = false;
constexpr int kExplanationCharacters = 50;

// The language chosen in the settings, or empty for the system's.
QString storedLanguage()
{
    const PreferencesStore preferences;
    return storedPreferredLocale(preferences).value_or(QString());
}

// The stored theme, read from the preferences file: the first screen shows before the keychain
// (and with it the settings' providers) is there. Dark while none is stored, as the root view.
void applyStoredTheme()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    std::optional<QString> stored;
    try {
        stored = storedThemeMode(PreferencesStore());
    } catch (const std::exception &e) {
        qCWarning(lcMain).noquote() << "stored theme not read:" << displayTextOf(e);
    }
    AppTheme::apply(app, stored ? AppTheme::resolvesToDark(ThemeNotifier::parse(stored)) : true);
}

// No window of the app runs yet: the box speaks the chosen language, read from the preferences
// file (the keychain may be what failed).
void showStartFailureText(QMainWindow *window, const AppLocalizations &l, const QString &informative)
{
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Olvarin"), l.appStartFailed(),
                                QMessageBox::Close, window);
    box->button(QMessageBox::Close)->setText(l.appStartClose());
    // As the application's own buttons: a word, without the style's small stock picture.
    box->button(QMessageBox::Close)->setIcon(QIcon());
    box->setInformativeText(informative);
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

void showStartFailure(QMainWindow *window, std::exception_ptr failure)
{
    qCWarning(lcMain).noquote() << "start-up failed:" << displayTextOf(failure);
    const auto l = localizationsWithoutScope(storedLanguage());
    showStartFailureText(window, *l, failureText(*l, failure));
}

QString keychainGaveUpText(const AppLocalizations &l, KeychainWait why, int seconds)
{
    switch (why) {
    case KeychainWait::Locked: return l.startupKeyringLockedGaveUp(seconds);
    case KeychainWait::NeedsNewKeyring: return l.startupKeyringNeedsPasswordGaveUp(seconds);
    case KeychainWait::NotAnswering: break;
    }
    return l.startupKeyringNotAnsweringGaveUp(seconds);
}

// The keyring's state after a failed call, when it is one the person left it in by cancelling the
// desktop's password window; none when the keyring did not answer or cannot say.
QCoro::Task<std::optional<KeychainWait>> keyringLeftShut(std::shared_ptr<KeychainBackend> keychain,
                                                         std::exception_ptr failure)
{
    if (!keychain || failureCode(failure) != QLatin1String("keychain_error"))
        co_return std::nullopt;
    KeychainWait why = KeychainWait::NotAnswering;
    try {
        // The question the wait asks: a keyring that answers it is there, so its call failed
        // because no keyring was created or the locked one stayed locked.
        auto asking = keychain->whyWaiting();
        why = co_await asking;
    } catch (...) {
        // A keychain that cannot even say why does not answer.
    }
    if (why == KeychainWait::NotAnswering)
        co_return std::nullopt;
    co_return why;
}

QString keyringLeftShutText(const AppLocalizations &l, KeychainWait why)
{
    return why == KeychainWait::Locked ? l.appStartKeyringNotUnlocked() : l.appStartKeyringNotCreated();
}

// The keychain's failure is told as the refusal it was where the keyring says so: "did not
// answer" would send the person to restart a keyring that answered.
QCoro::Task<> showStartFailureOf(QPointer<QMainWindow> window, std::shared_ptr<KeychainBackend> keychain,
                                 std::exception_ptr failure)
{
    auto asking = keyringLeftShut(std::move(keychain), failure);
    const std::optional<KeychainWait> shut = co_await asking;
    if (!window)
        co_return;
    if (!shut) {
        showStartFailure(window, failure);
        co_return;
    }
    qCWarning(lcMain).noquote() << "start-up failed:" << displayTextOf(failure)
                                << "(the keyring's password window was cancelled)";
    const auto l = localizationsWithoutScope(storedLanguage());
    showStartFailureText(window, *l, keyringLeftShutText(*l, *shut));
}

QCoro::Task<> startApp(QPointer<QMainWindow> window, OlvarinStartup startup)
{
    std::shared_ptr<KeychainBackend> keychain;
    std::shared_ptr<SecureStorageService> storage;
    std::exception_ptr failure;
    try {
        keychain = startup.keychain ? startup.keychain() : openSystemKeychain();
        auto buildingStorage = buildSecureStorageService(keychain);
        storage = co_await buildingStorage;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await showStartFailureOf(window, keychain, failure);
        co_return;
    }
    if (!window)
        co_return;
    // The first screen shows at once; reading the cache key is the keychain's first answer, which
    // waits while the desktop asks for the keyring's password (a first start asks for a new one).
    const auto l = localizationsWithoutScope(storedLanguage());
    applyStoredTheme();
    auto *page = new StartupPage(l, window);
    window->setCentralWidget(page);
    QPointer<StartupKeychainWait> wait = new StartupKeychainWait(keychain, page, startup.keychainTiming, window);
    QObject::connect(wait.data(), &StartupKeychainWait::gaveUpWaiting, window.data(),
                     [window, l, wait](KeychainWait why) {
                         if (window && wait)
                             showStartFailureText(window, *l, keychainGaveUpText(*l, why, wait->boundSeconds()));
                     });
    std::shared_ptr<DbCryptoService> dbCrypto;
    try {
        auto buildingCrypto = buildDbCryptoService(*storage);
        dbCrypto = co_await buildingCrypto;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // After the bound the start-up box already says why Olvarin stopped waiting.
        if (window && wait && !wait->gaveUp()) {
            wait->finish();
            co_await showStartFailureOf(window, keychain, failure);
        }
        co_return;
    }
    if (!window || !wait || wait->gaveUp())
        co_return;
    wait->finish();
    wait->deleteLater();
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
    runOlvarinAppWith(window, OlvarinStartup());
}

void runOlvarinAppWith(QMainWindow *window, OlvarinStartup startup)
{
    // Qt's own words in the chosen language before any window shows; the root view's scope
    // takes over once it exists.
    installStartupToolkitTranslator(localizationsWithoutScope(storedLanguage())->catalogueLocale());
    startApp(window, std::move(startup));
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
