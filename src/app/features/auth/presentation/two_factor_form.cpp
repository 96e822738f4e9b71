/*
 * Builds and runs the second-factor fields as one widget: method chips, a description card, and a
 * section with the code, its error and the remember box. The constructor and the chip clicks both
 * lead to selectProvider(), which empties the entry, sets the input limits for the chosen factor,
 * restyles the chips and then announces the choice. m_chipButtons and m_providers share their
 * indexes, and both selectProvider() and retranslate() rely on that. The form verifies nothing
 * itself: its owner hears submitRequested(), reads code(), and answers through setBusy(),
 * clearCode() and showError().
 */
#include "features/auth/presentation/two_factor_form.h"

#include "core/widgets/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/svg_icon.h"
#include "l10n/app_localizations.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Both lengths are upper limits for the field, not required lengths; a shorter entry can still be
// submitted.
constexpr int kYubiKeyOtpLength = 44;
constexpr int kCodeLength = 6;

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

// `selected` has to be one of `providers`: chips are marked by comparison alone, so a value
// outside the list would leave no chip checked.
TwoFactorForm::TwoFactorForm(QList<TwoFactorProvider> providers, TwoFactorProvider selected, QWidget *parent)
    : QWidget(parent), m_providers(std::move(providers)), m_selected(selected)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_methodLabel = new QLabel;
    ColorRoles::setRole(m_methodLabel, ColorRoles::kMuted);
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    // The chips wrap onto a second line where a language's names are long.
    auto *chipHost = new QWidget;
    auto *chipRow = new FlowLayout(chipHost, 8);
    // Chips are appended in the order of m_providers, so chip i belongs to provider i.
    for (TwoFactorProvider provider : m_providers) {
        auto *chip = new QPushButton;
        chip->setObjectName(QStringLiteral("providerChip"));
        chip->setCheckable(true);
        chip->setChecked(provider == m_selected);
        chip->setProperty(AppTheme::kVariantProperty, provider == m_selected ? "tonal" : "outlined");
        m_chips->addButton(chip);
        m_chipButtons.append(chip);
        chipRow->addWidget(chip);
        // A click on the chip that is already chosen arrives here too, and empties the code like
        // any other choice.
        connect(chip, &QPushButton::clicked, this, [this, provider] {
            if (!m_busy)
                selectProvider(provider);
        });
    }
    // With a single factor its chip is still created and only hidden, so the shared indexes hold.
    const bool showChips = m_providers.size() > 1;
    m_methodLabel->setVisible(showChips);
    column->addWidget(m_methodLabel);
    chipHost->setVisible(showChips);
    column->addWidget(chipHost);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("providerDescription"));
    ColorRoles::setRole(card, ColorRoles::kCard);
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
    m_codeLabel->setBuddy(m_codeField);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("codeError"));
    ColorRoles::setRole(m_error, ColorRoles::kErrorText);
    m_error->setWordWrap(true);
    m_error->hide();
    m_rememberDevice = new QCheckBox;
    m_rememberDevice->setObjectName(QStringLiteral("rememberDeviceBox"));
    codeLayout->addWidget(m_codeLabel);
    codeLayout->addWidget(m_codeField);
    codeLayout->addWidget(m_error);
    codeLayout->addWidget(m_rememberDevice);
    column->addWidget(m_codeSection);

    // What the person types next is a new try: the refusal of the last one has been read.
    connect(m_codeField, &QLineEdit::textEdited, this, [this] { showError(QString()); });
    // Qt emits returnPressed only for text the validator accepts. The digit pattern accepts zero
    // to six digits, so an empty or short code gets through and the owner has to check for it.
    connect(m_codeField, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            Q_EMIT submitRequested();
    });
    // Comes last because it touches the widgets created above. The providerChanged() it emits here
    // precedes any outside connection, so an owner has to read the first state through takesCode()
    // or selectedProvider().
    selectProvider(m_selected);
}

QString TwoFactorForm::providerLabel(const AppLocalizations &l, TwoFactorProvider provider)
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

QString TwoFactorForm::providerDescription(const AppLocalizations &l, TwoFactorProvider provider)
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

// The YubiKey entry has no validator, so a pasted code may have blanks around it; trimming also
// turns an entry of blanks alone into an empty code.
QString TwoFactorForm::code() const
{
    return m_codeField->text().trimmed();
}

bool TwoFactorForm::rememberDevice() const
{
    return m_rememberDevice->isChecked();
}

// QLineEdit::clear() does not emit textEdited, so an error on display survives this call. A
// disabled field cannot take the focus, so after a try setBusy(false) has to come first.
void TwoFactorForm::clearCode()
{
    m_codeField->clear();
    if (takesCode())
        m_codeField->setFocus();
}

void TwoFactorForm::showError(const QString &text)
{
    m_error->setText(text);
    m_error->setAccessibleName(text);
    m_error->setVisible(!text.isEmpty());
    // A screen reader on the field hears why it was emptied.
    m_codeField->setAccessibleDescription(text);
}

QString TwoFactorForm::error() const
{
    return m_error->text();
}

void TwoFactorForm::setBusy(bool busy)
{
    // The flag backs up the disabled widgets: the chip and Return handlers check it as well.
    m_busy = busy;
    m_codeField->setEnabled(!busy);
    m_rememberDevice->setEnabled(!busy);
    for (QPushButton *chip : m_chipButtons)
        chip->setEnabled(!busy);
}

// Leaves the error alone, because the form holds only its finished wording; the owner has to set
// it again in the new language.
void TwoFactorForm::retranslate(const AppLocalizations &l)
{
    m_codeField->setAccessibleName(l.twoFactorCodeLabel());
    m_methodLabel->setText(l.twoFactorProviderLabel());
    for (int i = 0; i < m_chipButtons.size(); ++i)
        m_chipButtons[i]->setText(providerLabel(l, m_providers[i]));
    m_description->setText(providerDescription(l, m_selected));
    m_codeLabel->setText(l.twoFactorCodeLabel());
    m_codeField->setPlaceholderText(m_selected == TwoFactorProvider::YubiKey ? l.twoFactorYubiKeyHint()
                                                                             : l.twoFactorCodeHint());
    m_rememberDevice->setText(l.twoFactorRememberDevice());
}

void TwoFactorForm::selectProvider(TwoFactorProvider provider)
{
    m_selected = provider;
    // Emptied before the limits change, so a code typed for one factor is not carried over to the
    // next. Going from 44 characters to 6 would otherwise keep the first six of the old text.
    m_codeField->clear();
    showError(QString());
    const bool yubiKey = provider == TwoFactorProvider::YubiKey;
    if (yubiKey) {
        // A YubiKey's one-time password contains letters, so the digit validator has to go.
        m_codeField->setValidator(nullptr);
        m_codeField->setMaxLength(kYubiKeyOtpLength);
        m_codeField->setInputMethodHints(Qt::ImhNoPredictiveText);
    } else {
        // The pattern must match the whole text: an empty field and 123 are acceptable, 12a is
        // refused as it is typed. Duo gets these limits too, and so does WebAuthn, whose field is
        // hidden below.
        m_codeField->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kCodeLength)), m_codeField));
        m_codeField->setMaxLength(kCodeLength);
        m_codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    for (int i = 0; i < m_chipButtons.size(); ++i) {
        const bool chosen = m_providers[i] == provider;
        m_chipButtons[i]->setChecked(chosen);
        m_chipButtons[i]->setProperty(AppTheme::kVariantProperty, chosen ? "tonal" : "outlined");
        // Changing a dynamic property does not restyle a widget in Qt by itself.
        AppTheme::repolish(m_chipButtons[i]);
    }
    if (provider == TwoFactorProvider::Duo) {
        // This badge is never shown: grab() renders it into a pixmap, which outlives the widget.
        LogoBadge badge(28);
        m_descriptionIcon->setPixmap(badge.grab());
    } else {
        m_descriptionIcon->setPixmap(
            SvgIcon::pixmap(providerIcon(provider), AppTheme::scheme().primary, 26, devicePixelRatioF()));
    }
    m_codeSection->setVisible(takesCode());
    // The description and the placeholder depend on m_selected, which has just changed. Where no
    // localizations are found, they wait for the owner's retranslate().
    if (const auto l = LocalizationScope::localizationsNear(this))
        retranslate(*l);
    // The focus moves once control is back in the event loop. With the field as context, the call
    // is dropped if the field is destroyed first.
    if (takesCode())
        QTimer::singleShot(0, m_codeField, [field = m_codeField] { field->setFocus(); });
    // Emitted last, so a listener that calls takesCode() already gets the answer for the new
    // factor.
    Q_EMIT providerChanged(provider);
}
