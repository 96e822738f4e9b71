/*
 * Takes the password that unlocks the local vault and shows how the attempt went. A submit hands
 * the typed text to the auth notifier and moves on; the outcome comes back through the
 * subscription as a state, which render() turns into the message under the field and the busy look
 * of the button. An empty submission is known to this page alone, through m_emptySubmitted, and
 * never reaches the notifier. A separate button leaves for server mode.
 */
#include "features/local_vault/presentation/local_login_page.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_logo.h"
#include "features/local_vault/domain/local_auth_notifier.h"
#include "features/local_vault/domain/server_mode_switch.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

LocalLoginPage::LocalLoginPage(ProviderContainer &container, QWidget *parent)
    : LocalPageBase(460, parent), m_container(container)
{
    QVBoxLayout *form = addHeaderAndCard(&m_title, &m_subtitle);
    m_passwordLabel = new QLabel;
    m_passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
    m_password = new LocalPasswordField;
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_passwordError = errorLabel(QStringLiteral("passwordError"));
    m_unlockButton = new QPushButton;
    m_unlockButton->setObjectName(QStringLiteral("submitButton"));
    m_unlockButton->setMinimumHeight(40);
    form->addWidget(m_passwordLabel);
    form->addWidget(m_password);
    form->addWidget(m_passwordError);
    form->addWidget(m_unlockButton);
    m_switchButton = new QPushButton;
    m_switchButton->setObjectName(QStringLiteral("switchToServerButton"));
    // A text button: unlocking is the page's main action and stands out alone.
    m_switchButton->setProperty(AppTheme::kVariantProperty, "text");
    column()->addWidget(m_switchButton, 0, Qt::AlignHCenter);
    column()->addStretch();

    // The handlers below keep this reference, so the notifier has to outlive their connections.
    auto &auth = container.read(localAuthNotifierProvider.notifier);
    // textEdited fires for the user's typing only, not for setText(); the check leaves a login in
    // progress undisturbed.
    connect(m_password->edit(), &QLineEdit::textEdited, this, [this, &auth] {
        if (std::holds_alternative<LocalAuthError>(auth.state()))
            auth.resetError();
    });
    connect(m_password, &LocalPasswordField::eyePressed, this, [this, &auth] {
        auth.resetError();
        m_password->setTextHidden(!m_password->isHidden());
    });
    connect(m_password->edit(), &QLineEdit::returnPressed, this, &LocalLoginPage::submit);
    connect(m_unlockButton, &QPushButton::clicked, this, &LocalLoginPage::submit);
    connect(m_switchButton, &QPushButton::clicked, this, [this] { switchToServer(); });
    m_subscription = container.listen(
        localAuthNotifierProvider, [this](const LocalAuthState &state) { render(state); }, true);
}

void LocalLoginPage::showEvent(QShowEvent *event)
{
    LocalPageBase::showEvent(event);
    // Focus is set from the event loop, once this show event is handled; with the field as
    // context, the call is dropped if the field is gone by then.
    QTimer::singleShot(0, m_password->edit(), qOverload<>(&QWidget::setFocus));
}

void LocalLoginPage::retranslate(const AppLocalizations &l10n)
{
    m_title->setText(l10n.standaloneLoginTitle());
    m_subtitle->setText(l10n.standaloneLoginSubtitle());
    m_passwordLabel->setText(l10n.standaloneLoginPassword());
    m_password->setTexts(l10n.standaloneLoginPassword(), l10n);
    m_switchButton->setText(l10n.standaloneSwitchToServer());
    m_switchButton->setAccessibleName(l10n.standaloneSwitchToServer());
    m_required = l10n.loginPasswordRequired();
    m_incorrect = l10n.standaloneLoginError();
    m_unlockText = l10n.standaloneLoginUnlock();
    m_unlockButton->setAccessibleName(m_unlockText);
    m_unreadable = l10n.loginErrorGeneric();
    // render() picks from the strings stored above, so a message already on screen changes
    // language only when the state is rendered again.
    render(m_container.read(localAuthNotifierProvider));
}

// An auth error takes precedence over the notice for an empty field; with neither, the label is
// hidden.
void LocalLoginPage::render(const LocalAuthState &state)
{
    QString message;
    if (const auto *error = std::get_if<LocalAuthError>(&state))
        message = error->message == kLocalVaultUnreadable ? m_unreadable : m_incorrect;
    else if (m_emptySubmitted)
        message = m_required;
    m_passwordError->setText(message);
    m_passwordError->setVisible(!message.isEmpty());
    setButtonBusy(m_unlockButton, std::holds_alternative<LocalAuthLoading>(state), m_unlockText);
}

void LocalLoginPage::submit()
{
    const QString password = m_password->edit()->text();
    // Set before render(), which reads it. The text is not trimmed: a password of spaces alone
    // goes on to login().
    m_emptySubmitted = password.isEmpty();
    render(m_container.read(localAuthNotifierProvider));
    if (m_emptySubmitted)
        return;
    m_container.read(localAuthNotifierProvider.notifier).login(password);
}

// The click handler drops the returned task, which runs on regardless; nothing of the page is
// touched after the wait.
QCoro::Task<> LocalLoginPage::switchToServer()
{
    QCoro::Task<> switching = m_container.read(serverModeSwitchProvider).switchToServer();
    co_await switching;
}
