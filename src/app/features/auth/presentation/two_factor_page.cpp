/*
 * Wraps the second-factor form in a full page and connects it to the sign-in state. Return in the
 * field and the verify button both end in submit(), which hands the code to the auth notifier. The
 * outcome comes back through the subscription to onAuthState(), which refreshes the busy state
 * and, after a refusal, empties the field and shows the reason. The refusal is kept as a code in
 * m_failure, so that retranslate() can word it again in another language.
 */
#include "features/auth/presentation/two_factor_page.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/auth_page_frame.h"
#include "core/widgets/initial_focus.h"
#include "core/widgets/svg_icon.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/auth/presentation/two_factor_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TwoFactorPage::TwoFactorPage(ProviderContainer &container, AuthStateTwoFactorRequired state, QWidget *parent)
    : LocalizedPage(parent), m_container(container)
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new LogoBadge(64), 0, Qt::AlignHCenter);
    m_title = new QLabel;
    ColorRoles::setRole(m_title, ColorRoles::kTitle);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    column->addSpacing(16);

    m_form = new TwoFactorForm(state.providers, state.selectedProvider);
    column->addWidget(m_form);
    m_verifyButton = new QPushButton;
    m_verifyButton->setObjectName(QStringLiteral("verifyButton"));
    m_progress = smallProgress();
    column->addSpacing(8);
    column->addWidget(m_verifyButton);
    column->addWidget(m_progress);

    m_backButton = new QToolButton;
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setIconSize(QSize(22, 22));
    QWidget *bar = appBar();
    bar->layout()->addWidget(m_backButton);
    // The cast relies on appBar() giving the bar a box layout. The stretch after the button keeps
    // it at the leading edge.
    static_cast<QBoxLayout *>(bar->layout())->addStretch();
    buildAuthPageFrame(this, bar, form);

    connect(m_backButton, &QToolButton::clicked, this, [this] {
        // Going back is ignored while a sign-in is running, even if a click gets past the disabled
        // button.
        if (!isSignInRunning(m_container))
            runReported([this] { m_container.read(authNotifierProvider.notifier).cancelTwoFactor(); },
                        QStringLiteral("cancelling the second factor"));
    });
    connect(m_form, &TwoFactorForm::submitRequested, this, &TwoFactorPage::submit);
    connect(m_form, &TwoFactorForm::providerChanged, this,
            [this](TwoFactorProvider) { m_verifyButton->setVisible(m_form->takesCode()); });
    connect(m_verifyButton, &QPushButton::clicked, this, &TwoFactorPage::submit);

    // Subscribed only after the widgets exist, since onAuthState() reaches them through render().
    m_authSubscription = container.listen(authNotifierProvider,
                                          [this](const AsyncValue<AuthState> &value) { onAuthState(value); });
    // The form emitted its first providerChanged() inside its own constructor, before the
    // connection above, so the first visibility is set by hand. For WebAuthn there is no code to
    // verify and the button stays hidden.
    m_verifyButton->setVisible(m_form->takesCode());
    focusOnShow(this, [this]() -> QWidget * { return m_form->codeField(); });
    bindScope();
    render();
}

TwoFactorProvider TwoFactorPage::selectedProvider() const
{
    return m_form->selectedProvider();
}

void TwoFactorPage::retranslate(const AppLocalizations &l)
{
    m_title->setText(l.twoFactorTitle());
    m_backButton->setIcon(SvgIcon::icon(QStringLiteral("arrow-left"), AppTheme::scheme().onSurface, 22));
    m_backButton->setToolTip(l.commonBack());
    m_backButton->setAccessibleName(l.commonBack());
    m_form->retranslate(l);
    // The form's own text tells whether the refusal is still on display. Once the person has typed
    // again it is empty, and the old m_failure must not bring it back.
    if (!m_form->error().isEmpty())
        m_form->showError(failureText(l));
    // The language can change during a verification, so the label has to follow the busy state
    // here as well as in render().
    m_verifyButton->setText(isSignInRunning(m_container) ? l.twoFactorSubmitting() : l.twoFactorSubmit());
}

// Asks for the running state anew on each call, so it can be repeated at will. Without
// localizations only the button's wording is left out; retranslate() supplies it.
void TwoFactorPage::render()
{
    const bool busy = isSignInRunning(m_container);
    m_backButton->setEnabled(!busy);
    m_form->setBusy(busy);
    m_verifyButton->setEnabled(!busy);
    m_progress->setVisible(busy);
    if (const AppLocalizations *l = localizations())
        m_verifyButton->setText(busy ? l->twoFactorSubmitting() : l->twoFactorSubmit());
}

void TwoFactorPage::onAuthState(const AsyncValue<AuthState> &state)
{
    // Comes before the refusal is handled: it enables the field again once the sign-in has
    // stopped, and only then can clearCode() give it the focus.
    render();
    if (!state.hasValue())
        return;
    const auto *twoFactor = std::get_if<AuthStateTwoFactorRequired>(&state.value());
    // Only a finished, refused try goes on. A step that is newly opened has an empty failure, and
    // one being verified may not lose the code that was typed.
    if (!twoFactor || twoFactor->verifying || twoFactor->failure.isEmpty())
        return;
    const AppLocalizations *l = localizations();
    if (!l)
        return;
    // A refused code is typed again from the start, in the same field, with the reason under it.
    m_form->clearCode();
    // Stored first, because failureText() reads the member.
    m_failure = twoFactor->failure;
    m_form->showError(failureText(*l));
}

QString TwoFactorPage::failureText(const AppLocalizations &l) const
{
    // Only a wrong code has its own wording; any other failure gets the general sign-in message.
    return m_failure == QLatin1String("invalid_2fa_code") ? l.twoFactorInvalidCode() : l.loginErrorGeneric();
}

void TwoFactorPage::submit()
{
    const QString code = m_form->code();
    // Return can arrive with an empty field, and a second submit must not start while one is
    // running. After WebAuthn is chosen the code is empty too, so nothing is sent for it.
    if (code.isEmpty() || isSignInRunning(m_container))
        return;
    launchReported(m_container.read(authNotifierProvider.notifier)
                       .submitTwoFactor(code, m_form->selectedProvider(), m_form->rememberDevice()),
                   QStringLiteral("two-factor verification"));
}
