/*
 * Collects a new master password twice and asks the auth notifier to create the vault with it.
 * submit() checks both fields locally and shows their errors beside them; the outcome comes back
 * as a LocalAuthState through the subscription, and render() turns it into the error line and the
 * busy button. Texts reach the page through retranslate(), which stores those that submit() and
 * render() need later.
 */
#include "features/local_vault/presentation/local_setup_page.h"

#include "core/failure_text.h"
#include "core/widgets/localization_scope.h"
#include "core/widgets/app_logo.h"
#include "features/local_vault/domain/local_auth_notifier.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An empty text hides the label, so clearing an error and showing one are the same call.
void showError(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

LocalSetupPage::LocalSetupPage(ProviderContainer &container, QWidget *parent)
    : LocalPageBase(460, parent), m_container(container)
{
    QVBoxLayout *form = addHeaderAndCard(&m_title, &m_subtitle);
    m_passwordLabel = new QLabel;
    m_password = new LocalPasswordField;
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_passwordError = errorLabel(QStringLiteral("passwordError"));
    m_confirmLabel = new QLabel;
    m_confirm = new LocalPasswordField;
    m_confirm->setObjectName(QStringLiteral("confirmField"));
    m_confirmError = errorLabel(QStringLiteral("confirmError"));
    m_authError = errorLabel(QStringLiteral("authError"), 13);
    m_authError->setAlignment(Qt::AlignHCenter);
    m_createButton = new QPushButton;
    m_createButton->setObjectName(QStringLiteral("submitButton"));
    m_createButton->setMinimumHeight(40);
    for (QWidget *w : {static_cast<QWidget *>(m_passwordLabel), static_cast<QWidget *>(m_password),
                       static_cast<QWidget *>(m_passwordError), static_cast<QWidget *>(m_confirmLabel),
                       static_cast<QWidget *>(m_confirm), static_cast<QWidget *>(m_confirmError),
                       static_cast<QWidget *>(m_authError), static_cast<QWidget *>(m_createButton)})
        form->addWidget(w);
    column()->addStretch();

    for (LocalPasswordField *field : {m_password, m_confirm}) {
        connect(field, &LocalPasswordField::eyePressed, field, [field] { field->setTextHidden(!field->isHidden()); });
        connect(field->edit(), &QLineEdit::returnPressed, this, &LocalSetupPage::submit);
    }
    connect(m_createButton, &QPushButton::clicked, this, &LocalSetupPage::submit);
    // Subscribed last, since render() writes to m_authError and m_createButton, which must exist
    // by then.
    m_subscription = container.listen(
        localAuthNotifierProvider, [this](const LocalAuthState &state) { render(state); }, true);
}

void LocalSetupPage::retranslate(const AppLocalizations &l10n)
{
    m_title->setText(l10n.standaloneSetupTitle());
    m_subtitle->setText(l10n.standaloneSetupSubtitle());
    m_passwordLabel->setText(l10n.standaloneSetupPassword());
    m_password->setTexts(l10n.standaloneSetupPassword(), l10n);
    m_confirmLabel->setText(l10n.standaloneSetupConfirm());
    m_confirm->setTexts(l10n.standaloneSetupConfirm(), l10n);
    m_required = l10n.loginPasswordRequired();
    m_tooShort = l10n.standaloneSetupTooShort();
    m_mismatch = l10n.standaloneSetupMismatch();
    m_createText = l10n.standaloneSetupCreate();
    m_createButton->setAccessibleName(m_createText);
    m_unreadable = l10n.loginErrorGeneric();
    // The error line and the button's text were made from the old language's strings, so the
    // current state is drawn again.
    render(m_container.read(localAuthNotifierProvider));
}

// An unreadable vault gets its own text first, then a failure is worded by the catalogue if one is
// near, and otherwise the error's raw message is used. Any other state leaves the text empty,
// which hides the line.
void LocalSetupPage::render(const LocalAuthState &state)
{
    const auto *error = std::get_if<LocalAuthError>(&state);
    QString text;
    if (error && error->message == kLocalVaultUnreadable)
        text = m_unreadable;
    else if (const auto l = LocalizationScope::localizationsNear(this); error && error->failure && l)
        text = failureText(*l, error->failure);
    else if (error)
        text = error->message;
    showError(m_authError, text);
    setButtonBusy(m_createButton, std::holds_alternative<LocalAuthLoading>(state), m_createText);
}

// Both checks run before either stops the call, so both errors can show at once: "abc" with "abd"
// is too short and mismatched, while two empty fields give just the required error.
void LocalSetupPage::submit()
{
    const QString password = m_password->edit()->text();
    const QString confirmation = m_confirm->edit()->text();
    QString passwordError;
    if (password.isEmpty())
        passwordError = m_required;
    else if (password.size() < kMinimumPasswordLength) // UTF-16 code units, as typed
        passwordError = m_tooShort;
    const QString confirmError = confirmation != password ? m_mismatch : QString();
    showError(m_passwordError, passwordError);
    showError(m_confirmError, confirmError);
    if (!passwordError.isEmpty() || !confirmError.isEmpty())
        return;
    m_container.read(localAuthNotifierProvider.notifier).createVault(password);
}
