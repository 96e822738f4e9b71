/*
 * Chooses the application's root screen from its global state and swaps it when that state
 * changes. Each evaluation drops the old subscriptions, lets chooseRoute() ask for inputs, and
 * subscribes to those it asks for; a change in one of them schedules the next evaluation. A new
 * screen is built only when the route differs. For the local vault's sign-in, LocalAuthGate is a
 * second, smaller switch that picks login or set-up after reading the stored salt.
 */
#include "shell/app_entry_point.h"

#include "core/config/server_config_notifier.h"
#include "core/errors.h"
#include "core/storage/secure_storage_service.h"
#include "core/widgets/busy_indicator.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/auth/presentation/login_page.h"
#include "features/auth/presentation/two_factor_page.h"
#include "features/devices/presentation/device_wiped_page.h"
#include "features/local_vault/domain/local_auth_notifier.h"
#include "features/local_vault/domain/local_vault_logging.h"
#include "features/local_vault/domain/local_vault_notifier.h"
#include "features/local_vault/presentation/local_login_page.h"
#include "features/local_vault/presentation/local_setup_page.h"
#include "features/local_vault/presentation/local_vault_layout.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/lock/presentation/lock_screen.h"
#include "features/onboarding/domain/onboarding_done_provider.h"
#include "features/onboarding/presentation/onboarding_page.h"
#include "features/server_config/presentation/server_setup_page.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/settings/presentation/settings_page.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/vault_modes/presentation/mode_picker_page.h"
#include "shell/default_settings_page_links.h"

#include <QPointer>
#include <QStackedLayout>
#include <QTimer>

namespace {

// The settings page opens over the screen that asks for it, and closes with it.
template<typename Page, typename Signal>
Page *withSettings(Page *page, Signal settingsRequested, ProviderContainer &container)
{
    // The page is also the context object, so the connection ends with it. The container is
    // captured by reference and must outlive the page.
    QObject::connect(page, settingsRequested, page,
                     [page, &container] { SettingsPage::open(page, container, defaultSettingsPageLinks()); });
    return page;
}

} // namespace

// Subscribes and reads in one call, so an input cannot influence the route without also triggering
// a new choice when it changes.
template<typename P>
auto AppEntryPoint::watch(const P &provider)
{
    m_watched.push_back(m_container.listen(provider, [this](const auto &) { scheduleEvaluate(); }));
    return m_container.read(provider);
}

AppEntryPoint::AppEntryPoint(ProviderContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    m_stack = new QStackedLayout(this);
    // The first routeChanged is emitted in here, before anyone can connect; a creator reads
    // route() for the initial value.
    evaluate();
}

void AppEntryPoint::scheduleEvaluate()
{
    // Several inputs often change together; choose once for all of them.
    if (m_evaluateScheduled)
        return;
    m_evaluateScheduled = true;
    // Running from the event loop also matters for lifetime: evaluate() clears m_watched, which
    // would otherwise destroy the subscription whose callback is still running.
    QTimer::singleShot(0, this, [this] {
        // Reset before evaluating, so that a change caused by the evaluation itself schedules
        // another pass.
        m_evaluateScheduled = false;
        evaluate();
    });
}

// The inputs are functions, not values: a provider is read and watched only if chooseRoute() calls
// its function. Inputs that play no part in the present route therefore cause no evaluation.
RouteInputs AppEntryPoint::inputs()
{
    RouteInputs in;
    in.onboarding = [this] {
        const AsyncValue<bool> done = watch(onboardingDoneProvider);
        if (done.isLoading())
            return OnboardingInput::Loading;
        // A failed read has no value and counts as not done, so it is treated like a first start.
        return done.valueOrNull().value_or(false) ? OnboardingInput::Done : OnboardingInput::NotDone;
    };
    in.vaultMode = [this] {
        // The mode is itself optional, so valueOrNull() gives an optional within an optional;
        // value_or() below folds "no value" and "no mode" into one empty result.
        const AsyncValue<std::optional<VaultMode>> mode = watch(vaultModeProvider);
        if (mode.isLoading())
            return VaultModeInput::Loading;
        // A failed read, no choice yet and a text of neither mode: the mode choice follows.
        const std::optional<VaultMode> chosen = mode.valueOrNull().value_or(std::nullopt);
        if (chosen == VaultMode::Local)
            return VaultModeInput::Local;
        if (chosen == VaultMode::Server)
            return VaultModeInput::Server;
        return VaultModeInput::Other;
    };
    in.standaloneVault = [this] {
        const LocalVaultState state = watch(localVaultNotifierProvider);
        if (std::holds_alternative<LocalVaultLoading>(state))
            return LocalVaultInput::Loading;
        if (std::holds_alternative<LocalVaultLoaded>(state))
            return LocalVaultInput::Loaded;
        return LocalVaultInput::Other;
    };
    in.serverConfig = [this] {
        const AsyncValue<ServerConfig> config = watch(serverConfigProvider);
        if (config.isLoading())
            return ServerConfigInput::Loading;
        // One address is enough: with only the internal or only the external one set, the result
        // is HasUrl. A failed read counts as no address.
        if (!config.hasValue() || (!config.value().internalUrl() && !config.value().externalUrl()))
            return ServerConfigInput::NoUrl;
        return ServerConfigInput::HasUrl;
    };
    in.auth = [this] {
        const AsyncValue<AuthState> auth = watch(authNotifierProvider);
        if (auth.isLoading())
            return AuthInput::Loading;
        // A failed read ends as Other, the same as a state that none of the checks below names.
        if (!auth.hasValue())
            return AuthInput::Other;
        const AuthState &state = auth.value();
        if (std::holds_alternative<AuthStateDeviceWiped>(state))
            return AuthInput::DeviceWiped;
        if (std::holds_alternative<AuthStateAuthenticated>(state))
            return AuthInput::Authenticated;
        if (std::holds_alternative<AuthStateTwoFactorRequired>(state))
            return AuthInput::TwoFactorRequired;
        return AuthInput::Other;
    };
    in.locked = [this] { return watch(lockNotifierProvider) == LockState::Locked; };
    return in;
}

void AppEntryPoint::evaluate()
{
    // Cleared before choosing, because inputs() subscribes anew while chooseRoute() runs. This
    // also drops inputs that the last route needed and this one does not.
    m_watched.clear();
    const Route route = chooseRoute(inputs());
    // m_route starts as Spinner, so without m_hasScreen a first choice of Spinner would look
    // unchanged and no screen would be built.
    if (m_hasScreen && route == m_route)
        return;
    m_hasScreen = true;
    m_route = route;
    QWidget *next = buildScreen(route);
    // The new screen is in place before the old one is removed, so the stack is not left empty.
    // deleteLater() keeps the old screen alive until control is back in the event loop.
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_screen) {
        m_stack->removeWidget(m_screen);
        m_screen->deleteLater();
    }
    m_screen = next;
    // Emitted last, so that receivers calling route() or screen() already get the new ones.
    Q_EMIT routeChanged(route);
}

QWidget *AppEntryPoint::buildScreen(Route route)
{
    switch (route) {
    case Route::Spinner: return BusyIndicator::centredPage(this);
    case Route::Onboarding: return new OnboardingPage(m_container, this);
    case Route::LocalVault:
        return withSettings(localVaultPage(m_container, this), &VaultPage::settingsRequested, m_container);
    case Route::LocalAuthGate: return new LocalAuthGate(m_container, this);
    case Route::ModePicker: return new ModePickerPage(m_container, this);
    case Route::ServerSetup: return new ServerSetupPage(m_container, this);
    case Route::DeviceWiped: return new DeviceWipedPage(m_container, this);
    case Route::LockScreen: return new LockScreen(m_container, this);
    case Route::Vault:
        return withSettings(serverVaultPage(m_container, this), &VaultPage::settingsRequested, m_container);
    case Route::TwoFactor: {
        const AsyncValue<AuthState> auth = m_container.read(authNotifierProvider);
        // std::get throws unless the state is still TwoFactorRequired, so the screen has to be
        // built straight after the route was chosen from that state.
        return new TwoFactorPage(m_container, std::get<AuthStateTwoFactorRequired>(auth.value()), this);
    }
    case Route::Login:
        return withSettings(new LoginPage(m_container, this), &LoginPage::settingsRequested, m_container);
    }
    // Reached only by a value outside the cases above; a spinner is shown rather than a null
    // widget returned.
    return BusyIndicator::centredPage(this);
}

LocalAuthGate::LocalAuthGate(ProviderContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    m_stack = new QStackedLayout(this);
    m_authSubscription = container.listen(localAuthNotifierProvider, [this](const LocalAuthState &state) {
        // Only a step into or out of LocalAuthDone counts. From idle to busy both sides are false
        // and the form stays; from busy to done they differ and evaluate() runs.
        if (std::holds_alternative<LocalAuthDone>(state) != m_shownDone)
            evaluate();
    });
    evaluate();
}

void LocalAuthGate::show(QWidget *screen)
{
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    if (m_screen) {
        m_stack->removeWidget(m_screen);
        m_screen->deleteLater();
    }
    m_screen = screen;
}

void LocalAuthGate::evaluate()
{
    // Numbers each evaluation so that a late salt read can be told apart: if a second one starts
    // during the first read, that read comes back with 1 while the member is 2, and its result is
    // dropped.
    const int generation = ++m_generation;
    show(BusyIndicator::centredPage(this));
    m_shownDone = std::holds_alternative<LocalAuthDone>(m_container.read(localAuthNotifierProvider));
    // Once done, the spinner stays and no salt is read.
    if (m_shownDone)
        return;
    // The salt is read anew each time, so a vault created a moment ago leads to its login.
    QPointer<LocalAuthGate> self(this);
    // The lambda captures nothing and takes parameters instead: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](QPointer<LocalAuthGate> self, ProviderContainer *container, int generation) -> QCoro::Task<> {
        std::optional<QString> salt;
        try {
            SecureStorageService &storage = container->read(secureStorageProvider);
            auto reading = storage.getStandaloneSalt();
            salt = co_await reading;
        } catch (const std::exception &e) {
            // Without a readable salt the local vault cannot be opened: the set-up page follows.
            qCWarning(lcLocalVault).noquote() << "salt not readable:" << displayTextOf(e);
        }
        // The gate is checked before anything else is touched, as it may have been deleted during
        // the read.
        if (!self || self->m_generation != generation)
            co_return;
        if (salt)
            self->show(new LocalLoginPage(*container, self));
        else
            self->show(new LocalSetupPage(*container, self));
    }(self, &m_container, generation);
}
