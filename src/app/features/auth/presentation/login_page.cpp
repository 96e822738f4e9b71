/*
 * Builds the sign-in form and keeps it in step with the shared sign-in state. User actions go out
 * through submit() and loginWithPasskey(), which launch the notifier's flows and do not wait for
 * them; results come back through the subscription to onAuthState(). That handler redraws the busy
 * state and then shows a failure either as a lasting note or as a snack bar. Texts are set apart
 * from this in retranslate(), which can run at any moment, so it asks for the current state again
 * instead of relying on an earlier one.
 */
#include "features/auth/presentation/login_page.h"

#include "core/error_reporter.h"
#include "core/storage/secure_storage_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/auth_page_frame.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/password_field.h"
#include "core/widgets/initial_focus.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_background.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/webauthn/domain/web_authn_service.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

LoginPage::LoginPage(ProviderContainer &container, QWidget *parent) : LocalizedPage(parent), m_container(container)
{
    // Asked once per page: the answer decides whether the passkey button is visible, and render()
    // later changes only whether it is enabled.
    m_passkeySupported = container.read(webAuthnServiceProvider).isPlatformSupported();

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new AppLogo(72), 0, Qt::AlignHCenter);
    column->addSpacing(24);

    m_emailLabel = new QLabel;
    m_emailField = new QLineEdit;
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
    m_emailError = formErrorLabel();
    column->addWidget(m_emailLabel);
    column->addWidget(m_emailField);
    column->addWidget(m_emailError);

    m_passwordLabel = new QLabel;
    m_passwordField = new PasswordField;
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordError = formErrorLabel();
    column->addWidget(m_passwordLabel);
    column->addWidget(m_passwordField);
    column->addWidget(m_passwordError);

    m_rememberBox = new QCheckBox;
    m_rememberBox->setObjectName(QStringLiteral("rememberBox"));
    column->addWidget(m_rememberBox);
    column->addSpacing(8);

    m_signInButton = new QPushButton;
    m_signInButton->setObjectName(QStringLiteral("signInButton"));
    m_progress = smallProgress();
    column->addWidget(m_signInButton);
    column->addWidget(m_progress);
    m_failureNote = formErrorLabel();
    m_failureNote->setObjectName(QStringLiteral("failureNote"));
    // Selectable by mouse and keyboard, so the user can copy the message.
    m_failureNote->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_failureNote);

    m_passkeyButton = new QPushButton;
    m_passkeyButton->setObjectName(QStringLiteral("passkeyButton"));
    m_passkeyButton->setProperty(AppTheme::kVariantProperty, "outlined");
    m_passkeyButton->setVisible(m_passkeySupported);
    column->addWidget(m_passkeyButton);

    m_settingsButton = new QToolButton;
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setIconSize(QSize(22, 22));
    QWidget *bar = appBar();
    // The cast is unchecked: the bar from appBar() must have a QBoxLayout. The stretch pushes the
    // settings button to the far end.
    static_cast<QBoxLayout *>(bar->layout())->addStretch();
    bar->layout()->addWidget(m_settingsButton);
    buildAuthPageFrame(this, bar, form);

    connect(m_emailField, &QLineEdit::returnPressed, m_passwordField, qOverload<>(&QWidget::setFocus));
    // Return in the password field does the same as the button, which render() disables during a
    // sign-in; the key press needs its own check.
    connect(m_passwordField, &QLineEdit::returnPressed, this, [this] {
        if (!isSignInRunning(m_container))
            submit();
    });
    connect(m_signInButton, &QPushButton::clicked, this, &LoginPage::submit);
    connect(m_passkeyButton, &QPushButton::clicked, this, &LoginPage::loginWithPasskey);
    connect(m_settingsButton, &QToolButton::clicked, this, &LoginPage::settingsRequested);

    // Subscribed only after the widgets exist, because the handler goes straight to render(). It
    // captures the bare page pointer, so the subscription, held in a member, must not outlive the
    // page.
    m_authSubscription = container.listen(authNotifierProvider,
                                          [this](const AsyncValue<AuthState> &state) { onAuthState(state); });
    loadSavedCredentials();
    // A remembered e-mail leaves only the password to type.
    focusOnShow(this, [this]() -> QWidget * {
        return m_emailField->text().isEmpty() ? static_cast<QWidget *>(m_emailField) : m_passwordField;
    });
    // Must follow the building of the widgets: when a scope is already above the page, this calls
    // retranslate() at once, which writes to nearly all of them.
    bindScope();
    // Brings the controls in line with the state even when no scope was found, for instance when a
    // sign-in is already running as the page opens.
    render();
}

// The credentials flag is tested before the codes, so a refused sign-in gets its text whatever its
// code says. Codes without a branch of their own, "generic" among them, fall through to the last
// line. A new code in errorFor() needs a branch here to get its own message.
QString LoginPage::localizeError(const AppLocalizations &l, const AuthStateError &error)
{
    if (error.isCredentialsError)
        return l.loginErrorInvalidCredentials();
    if (error.code == QLatin1String("no_server"))
        return l.loginErrorNoServer();
    if (error.code == QLatin1String("endpoint_not_found"))
        return l.loginErrorEndpointNotFound();
    if (error.code == QLatin1String("passkey_unsupported"))
        return l.passkeyUnsupportedPlatform();
    if (error.code == QLatin1String("passkey_failed"))
        return l.loginErrorPasskey();
    if (error.code == QLatin1String("passkey_pin_blocked"))
        return l.passkeyPinBlocked();
    if (error.code == QLatin1String("kdf_out_of_range"))
        return l.loginErrorUnsafeKdf();
    if (error.code == QLatin1String("bad_certificate"))
        return l.loginErrorCertificate();
    // The detail is the number of seconds as text, so "30" becomes 30; text that is not a number
    // would come out as 0.
    if (error.code == AuthStateError::kTimedOutCode)
        return l.loginErrorTimedOut(error.detail.toInt());
    return l.loginErrorGeneric();
}

void LoginPage::retranslate(const AppLocalizations &l)
{
    m_emailLabel->setText(l.loginEmailLabel());
    m_emailField->setPlaceholderText(l.loginEmailHint());
    m_passwordLabel->setText(l.loginPasswordLabel());
    m_rememberBox->setText(l.loginRememberPassword());
    const ColorScheme s = AppTheme::scheme();
    m_passkeyButton->setText(l.loginWithPasskey());
    m_passkeyButton->setAccessibleName(l.loginWithPasskey());
    m_passkeyButton->setIcon(SvgIcon::icon(QStringLiteral("fingerprint"), s.primary, 20));
    m_settingsButton->setIcon(SvgIcon::icon(QStringLiteral("settings"), s.onSurfaceVariant, 22));
    m_settingsButton->setToolTip(l.settingsTitle());
    m_settingsButton->setAccessibleName(l.settingsTitle());
    renderFailureNote();
    m_emailField->setAccessibleName(l.loginEmailLabel());
    m_passwordField->setAccessibleName(l.loginPasswordLabel());
    // A language change can arrive in the middle of a sign-in, so the caption is chosen by the
    // current state, as in render().
    m_signInButton->setText(isSignInRunning(m_container) ? l.loginInProgress() : l.loginButtonText());
    // A filled label means the error is standing: it is reworded in the new language, and an empty
    // one stays empty. This works because each field has just one possible message; a second kind
    // would need its cause remembered.
    if (!m_emailError->text().isEmpty())
        m_emailError->setText(l.loginEmailRequired());
    if (!m_passwordError->text().isEmpty())
        m_passwordError->setText(l.loginPasswordRequired());
}

// Depends only on the current state, so it can be called at any time and repeatedly. Without a
// catalogue the button keeps its caption until retranslate() sets it.
void LoginPage::render()
{
    const bool busy = isSignInRunning(m_container);
    m_rememberBox->setEnabled(!busy);
    m_signInButton->setEnabled(!busy);
    m_passkeyButton->setEnabled(!busy);
    m_progress->setVisible(busy);
    if (const AppLocalizations *l = localizations())
        m_signInButton->setText(busy ? l->loginInProgress() : l->loginButtonText());
    renderFailureNote();
}

// A failure the user has to act on outside the form stays on it until the next attempt; a
// pop-up would be gone before it was read.
void LoginPage::renderFailureNote()
{
    // The failure is read from the state each time and not stored in the page. The loading state
    // of the next attempt therefore clears the note, and a language change rewords it.
    const std::optional<AuthStateError> error = lastingFailure(m_container.read(authNotifierProvider));
    const AppLocalizations *l = localizations();
    const QString text = error && l ? localizeError(*l, *error) : QString();
    m_failureNote->setText(text);
    m_failureNote->setAccessibleName(text);
    m_failureNote->setVisible(!text.isEmpty());
}

// Only a time-out counts as lasting; other errors, and a state without a value, give nothing and
// leave the note hidden.
std::optional<AuthStateError> LoginPage::lastingFailure(const AsyncValue<AuthState> &state)
{
    if (!state.hasValue())
        return std::nullopt;
    const auto *error = std::get_if<AuthStateError>(&state.value());
    if (!error || error->code != AuthStateError::kTimedOutCode)
        return std::nullopt;
    return *error;
}

void LoginPage::onAuthState(const AsyncValue<AuthState> &state)
{
    // Comes before the checks below, so the controls and the note are updated even when the state
    // holds no value.
    render();
    if (!state.hasValue())
        return;
    // The note already shows this failure, and a snack bar would say it twice.
    if (lastingFailure(state))
        return;
    if (const auto *error = std::get_if<AuthStateError>(&state.value())) {
        if (const AppLocalizations *l = localizations())
            SnackBar::show(this, localizeError(*l, *error), true);
    }
}

void LoginPage::loadSavedCredentials()
{
    // The secure storage is a service of the root container, which outlives the task.
    auto load = [](QPointer<LoginPage> page, SecureStorageService &storage) -> QCoro::Task<> {
        // Both reads are asked for before either is awaited, so the second need not wait for the
        // first to finish.
        auto emailTask = storage.getUserEmail();
        auto rememberTask = storage.getRememberPassword();
        const std::optional<QString> email = co_await std::move(emailTask);
        const bool remembered = co_await std::move(rememberTask);
        // The page may have been destroyed during the waits; the QPointer is then null and the
        // fields must not be touched.
        if (!page)
            co_return;
        if (email)
            page->m_emailField->setText(*email);
        page->m_rememberBox->setChecked(remembered);
    };
    // Catches what is thrown before there is a task to launch, such as a failure to read the
    // storage provider.
    try {
        launchReported(load(QPointer<LoginPage>(this), m_container.read(secureStorageProvider)),
                       QStringLiteral("loading the saved sign-in"));
    } catch (...) {
        ErrorReporter::instance().report(std::current_exception(), QStringLiteral("loading the saved sign-in"));
    }
}

bool LoginPage::validate()
{
    // Both fields are checked before returning, so two empty fields show two messages at once.
    // Spaces alone fail as an e-mail but pass as a password, which is used as typed. Without a
    // catalogue no message can be shown, yet the result is still false.
    const AppLocalizations *l = localizations();
    const bool emailOk = !m_emailField->text().trimmed().isEmpty();
    const bool passwordOk = !m_passwordField->text().isEmpty();
    setFieldError(m_emailField, m_emailError, emailOk || !l ? QString() : l->loginEmailRequired());
    setFieldError(m_passwordField, m_passwordError, passwordOk || !l ? QString() : l->loginPasswordRequired());
    return emailOk && passwordOk;
}

void LoginPage::submit()
{
    // The running check comes first, so a second submit during a sign-in neither starts another
    // flow nor alters the field errors.
    if (isSignInRunning(m_container) || !validate())
        return;
    // The address is trimmed here because login() expects that of its caller. The values are
    // passed as copies, so later edits to the fields do not reach the running sign-in.
    launchReported(m_container.read(authNotifierProvider.notifier)
                       .login(m_emailField->text().trimmed(), m_passwordField->text(), m_rememberBox->isChecked()),
                   QStringLiteral("sign-in"));
}

void LoginPage::loginWithPasskey()
{
    if (isSignInRunning(m_container))
        return;
    // The address is optional for a passkey, so validate() is not called; a blank field is passed
    // as no address and not as an empty string.
    const QString email = m_emailField->text().trimmed();
    launchReported(m_container.read(authNotifierProvider.notifier)
                       .loginWithPasskey(email.isEmpty() ? std::nullopt : std::optional<QString>(email)),
                   QStringLiteral("passkey sign-in"));
}
