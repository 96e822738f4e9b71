#include "features/auth/presentation/two_factor_page.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/auth_page_frame.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/initial_focus.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/auth/domain/auth_notifier.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int yubiKeyOtpLength = 44;
constexpr int codeLength = 6;

QString providerIcon(TwoFactorProvider provider)
{
    switch (provider) {
    case TwoFactorProvider::Authenticator: return QStringLiteral("phone");
    case TwoFactorProvider::Email: return QStringLiteral("mail");
    case TwoFactorProvider::Duo: return QString(); // the shield badge instead
    case TwoFactorProvider::YubiKey: return QStringLiteral("usb-key");
    case TwoFactorProvider::WebAuthn: return QStringLiteral("fingerprint");
    }
    return {};
}

} // namespace

TwoFactorPage::TwoFactorPage(ProviderContainer &container, AuthStateTwoFactorRequired state, QWidget *parent)
    : LocalizedPage(parent), m_container(container), m_state(std::move(state)), m_selected(m_state.selectedProvider)
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new LogoBadge(64), 0, Qt::AlignHCenter);
    m_title = new QLabel;
    m_title->setProperty(AppTheme::kRoleProperty, "title");
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    column->addSpacing(16);

    m_methodLabel = new QLabel;
    m_methodLabel->setProperty(AppTheme::kRoleProperty, "muted");
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    // The chips wrap onto a second line where a language's names are long.
    auto *chipHost = new QWidget;
    auto *chipRow = new FlowLayout(chipHost, 8);
    for (TwoFactorProvider provider : m_state.providers) {
        auto *chip = new QPushButton;
        chip->setObjectName(QStringLiteral("providerChip"));
        chip->setCheckable(true);
        chip->setChecked(provider == m_selected);
        chip->setProperty(AppTheme::kVariantProperty, provider == m_selected ? "tonal" : "outlined");
        m_chips->addButton(chip);
        m_chipButtons.append(chip);
        chipRow->addWidget(chip);
        connect(chip, &QPushButton::clicked, this, [this, provider] {
            if (!isSignInRunning(m_container))
                selectProvider(provider);
        });
    }
    const bool showChips = m_state.providers.size() > 1;
    m_methodLabel->setVisible(showChips);
    column->addWidget(m_methodLabel);
    chipHost->setVisible(showChips);
    column->addWidget(chipHost);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("providerDescription"));
    card->setProperty(AppTheme::kRoleProperty, "card");
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(16, 12, 16, 12);
    m_descriptionIcon = new QLabel;
    m_description = new QLabel;
    m_description->setWordWrap(true);
    cardLayout->addWidget(m_descriptionIcon, 0, Qt::AlignTop);
    cardLayout->addWidget(m_description, 1);
    column->addWidget(card);

    m_codeSection = new QWidget;
    auto *codeLayout = new QVBoxLayout(m_codeSection);
    codeLayout->setContentsMargins(0, 8, 0, 0);
    codeLayout->setSpacing(8);
    m_codeLabel = new QLabel;
    m_codeField = new QLineEdit;
    m_codeField->setObjectName(QStringLiteral("codeField"));
    m_rememberDevice = new QCheckBox;
    m_rememberDevice->setObjectName(QStringLiteral("rememberDeviceBox"));
    m_verifyButton = new QPushButton;
    m_verifyButton->setObjectName(QStringLiteral("verifyButton"));
    m_progress = smallProgress();
    codeLayout->addWidget(m_codeLabel);
    codeLayout->addWidget(m_codeField);
    codeLayout->addWidget(m_rememberDevice);
    codeLayout->addSpacing(8);
    codeLayout->addWidget(m_verifyButton);
    codeLayout->addWidget(m_progress);
    column->addWidget(m_codeSection);

    m_backButton = new QToolButton;
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setIconSize(QSize(22, 22));
    QWidget *bar = appBar();
    bar->layout()->addWidget(m_backButton);
    static_cast<QBoxLayout *>(bar->layout())->addStretch();
    buildAuthPageFrame(this, bar, form);

    connect(m_backButton, &QToolButton::clicked, this, [this] {
        if (!isSignInRunning(m_container))
            runReported([this] { m_container.read(authNotifierProvider.notifier).cancelTwoFactor(); },
                        QStringLiteral("cancelling the second factor"));
    });
    connect(m_codeField, &QLineEdit::returnPressed, this, [this] {
        if (!isSignInRunning(m_container))
            submit();
    });
    connect(m_verifyButton, &QPushButton::clicked, this, &TwoFactorPage::submit);

    m_authSubscription = container.listen(authNotifierProvider,
                                          [this](const AsyncValue<AuthState> &value) { onAuthState(value); });
    selectProvider(m_selected);
    focusOnShow(this, [this]() -> QWidget * { return m_codeField; });
    bindScope();
    render();
}

QString TwoFactorPage::providerLabel(const AppLocalizations &l, TwoFactorProvider provider)
{
    switch (provider) {
    case TwoFactorProvider::Authenticator: return l.twoFactorAuthenticator();
    case TwoFactorProvider::Email: return l.twoFactorEmail();
    case TwoFactorProvider::Duo: return QStringLiteral("Duo");
    case TwoFactorProvider::YubiKey: return l.twoFactorYubiKey();
    case TwoFactorProvider::WebAuthn: return l.twoFactorWebAuthn();
    }
    return {};
}

QString TwoFactorPage::providerDescription(const AppLocalizations &l, TwoFactorProvider provider)
{
    switch (provider) {
    case TwoFactorProvider::Authenticator:
    case TwoFactorProvider::Duo: return l.twoFactorAuthenticatorDesc();
    case TwoFactorProvider::Email: return l.twoFactorEmailDesc();
    case TwoFactorProvider::YubiKey: return l.twoFactorYubiKeyDesc();
    case TwoFactorProvider::WebAuthn: return l.twoFactorWebAuthnDesc();
    }
    return {};
}

void TwoFactorPage::retranslate(const AppLocalizations &l)
{
    m_title->setText(l.twoFactorTitle());
    m_backButton->setIcon(SvgIcon::icon(QStringLiteral("arrow-left"), AppTheme::scheme(this).onSurface, 22));
    m_backButton->setToolTip(l.commonBack());
    m_backButton->setAccessibleName(l.commonBack());
    m_codeField->setAccessibleName(l.twoFactorCodeLabel());
    m_methodLabel->setText(l.twoFactorProviderLabel());
    for (int i = 0; i < m_chipButtons.size(); ++i)
        m_chipButtons[i]->setText(providerLabel(l, m_state.providers[i]));
    m_description->setText(providerDescription(l, m_selected));
    m_codeLabel->setText(l.twoFactorCodeLabel());
    m_codeField->setPlaceholderText(m_selected == TwoFactorProvider::YubiKey ? l.twoFactorYubiKeyHint()
                                                                             : l.twoFactorCodeHint());
    m_rememberDevice->setText(l.twoFactorRememberDevice());
    m_verifyButton->setText(isSignInRunning(m_container) ? l.twoFactorSubmitting() : l.twoFactorSubmit());
}

void TwoFactorPage::selectProvider(TwoFactorProvider provider)
{
    m_selected = provider;
    m_codeField->clear();
    const bool yubiKey = provider == TwoFactorProvider::YubiKey;
    if (yubiKey) {
        m_codeField->setValidator(nullptr);
        m_codeField->setMaxLength(yubiKeyOtpLength);
        m_codeField->setInputMethodHints(Qt::ImhNoPredictiveText);
    } else {
        m_codeField->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(codeLength)), m_codeField));
        m_codeField->setMaxLength(codeLength);
        m_codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    for (int i = 0; i < m_chipButtons.size(); ++i) {
        const bool chosen = m_state.providers[i] == provider;
        m_chipButtons[i]->setChecked(chosen);
        m_chipButtons[i]->setProperty(AppTheme::kVariantProperty, chosen ? "tonal" : "outlined");
        AppTheme::repolish(m_chipButtons[i]);
    }
    if (provider == TwoFactorProvider::Duo) {
        LogoBadge badge(28);
        m_descriptionIcon->setPixmap(badge.grab());
    } else {
        m_descriptionIcon->setPixmap(
            SvgIcon::pixmap(providerIcon(provider), AppTheme::scheme(this).primary, 26, devicePixelRatioF()));
    }
    m_codeSection->setVisible(provider != TwoFactorProvider::WebAuthn);
    if (const AppLocalizations *l = localizations())
        retranslate(*l);
    if (m_codeSection->isVisible())
        QTimer::singleShot(0, m_codeField, [field = m_codeField] { field->setFocus(); });
}

void TwoFactorPage::render()
{
    const bool busy = isSignInRunning(m_container);
    m_backButton->setEnabled(!busy);
    m_codeField->setEnabled(!busy);
    m_rememberDevice->setEnabled(!busy);
    m_verifyButton->setEnabled(!busy);
    for (QPushButton *chip : m_chipButtons)
        chip->setEnabled(!busy);
    m_progress->setVisible(busy);
    if (const AppLocalizations *l = localizations())
        m_verifyButton->setText(busy ? l->twoFactorSubmitting() : l->twoFactorSubmit());
}

void TwoFactorPage::onAuthState(const AsyncValue<AuthState> &state)
{
    render();
    if (!state.hasValue())
        return;
    if (const auto *error = std::get_if<AuthStateError>(&state.value())) {
        const AppLocalizations *l = localizations();
        if (!l)
            return;
        const bool badCode = error->code == QLatin1String("invalid_2fa_code") || error->isCredentialsError;
        SnackBar::show(this, badCode ? l->twoFactorInvalidCode() : l->loginErrorGeneric(), true);
    }
}

void TwoFactorPage::submit()
{
    const QString code = m_codeField->text().trimmed();
    if (code.isEmpty() || isSignInRunning(m_container))
        return;
    launchReported(m_container.read(authNotifierProvider.notifier)
                       .submitTwoFactor(code, m_selected, m_rememberDevice->isChecked()),
                   QStringLiteral("two-factor verification"));
}
