/*
 * Runs a two-field form around a sign-in function given by the caller. logIn checks the fields,
 * sets the busy state, awaits the function, and then either accepts the dialog or shows the error
 * and makes the buttons usable again. m_busy keeps a second run from starting while one is
 * waiting. The dialog can be closed or destroyed during that wait, so logIn goes on with it only
 * after checking that it still exists and is visible.
 */
#include "features/cloud_backup/presentation/mega_auth_dialog.h"

#include "core/failure_text.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/form_dialog_parts.h"
#include "core/widgets/password_field.h"
#include "core/widgets/svg_icon.h"
#include "l10n/app_localizations.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The two texts are copied because l is not kept, and logIn and setBusy need them after the
// constructor has returned.
MegaAuthDialog::MegaAuthDialog(QWidget *parent, const AppLocalizations &l, Login login)
    : QDialog(parent), m_login(std::move(login)), m_requiredText(l.thirdPartyFieldRequired()),
      m_connectText(l.cloudBackupConnect())
{
    setObjectName(QStringLiteral("megaAuthDialog"));
    // The form is 360 wide inside the dialog's margins.
    QVBoxLayout *layout = FormDialogParts::frame(this, l.cloudBackupMegaLoginTitle(), 360 + 2 * 24);
    const ColorScheme s = AppTheme::scheme();

    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // The leading icons are buttons to assistive tools: they carry their field's name.
    m_email->addAction(SvgIcon::icon(QStringLiteral("mail"), s.onSurfaceVariant, 20), QLineEdit::LeadingPosition)
        ->setText(l.cloudBackupMegaEmail());
    m_email->setAccessibleName(l.cloudBackupMegaEmail());
    layout->addWidget(FormDialogParts::fieldLabel(this, l.cloudBackupMegaEmail(), m_email));
    layout->addWidget(m_email);
    m_emailError = FormDialogParts::errorLine(this, "emailError");
    layout->addWidget(m_emailError);

    m_password = new PasswordField(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->addAction(SvgIcon::icon(QStringLiteral("lock"), s.onSurfaceVariant, 20), QLineEdit::LeadingPosition)
        ->setText(l.cloudBackupMegaPassword());
    m_password->setAccessibleName(l.cloudBackupMegaPassword());
    layout->addWidget(FormDialogParts::fieldLabel(this, l.cloudBackupMegaPassword(), m_password));
    layout->addWidget(m_password);
    m_passwordError = FormDialogParts::errorLine(this, "passwordError");
    layout->addWidget(m_passwordError);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ColorRoles::setRole(m_error, ColorRoles::kErrorText);
    QFont small = m_error->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_error->setFont(small);
    m_error->hide();
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(l.commonCancel(), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    // Buttons in a dialog are auto-default unless told otherwise, and Enter in a field would click
    // one of them. With this off for both, Enter does only what returnPressed is connected to
    // below: go on to the password, or sign in.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_connect = new QPushButton(m_connectText, this);
    m_connect->setObjectName(QStringLiteral("connect"));
    m_connect->setAccessibleName(m_connectText);
    m_connect->setAutoDefault(false);
    // Measured while the label is still there: setBusy empties the text, and the button could
    // otherwise shrink around the spinner.
    m_connect->setMinimumWidth(m_connect->sizeHint().width());
    auto *spinnerRow = new QHBoxLayout(m_connect);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusyIndicator(16, m_connect);
    m_spinner->setObjectName(QStringLiteral("connectBusy"));
    m_spinner->hide();
    spinnerRow->addWidget(m_spinner, 0, Qt::AlignCenter);
    buttons->addWidget(m_connect);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The returned task can be dropped, since a QCoro task starts at once and runs on without
    // being held.
    connect(m_connect, &QPushButton::clicked, this, [this] { logIn(); });
    connect(m_email, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, [this] { logIn(); });
    m_email->setFocus();
}

void MegaAuthDialog::setBusy(bool busy)
{
    m_busy = busy;
    // This disables the button only; Escape can still reject the dialog during the wait.
    m_cancel->setEnabled(!busy);
    m_connect->setEnabled(!busy);
    m_connect->setText(busy ? QString() : m_connectText);
    m_spinner->setVisible(busy);
}

QCoro::Task<> MegaAuthDialog::logIn()
{
    // Return in the password field leads here too, even while the Connect button is disabled.
    if (m_busy)
        co_return;
    const QString email = m_email->text().trimmed();
    // Not trimmed, unlike the e-mail: spaces can belong to a password, so one made only of spaces
    // passes the check below.
    const QString password = m_password->text();
    // Both fields are marked before the run stops, so two empty fields show two errors and the
    // e-mail gets the focus. An empty text stands for no error.
    FormDialogParts::setFieldError(m_email, m_emailError, email.isEmpty() ? m_requiredText : QString());
    FormDialogParts::setFieldError(m_password, m_passwordError, password.isEmpty() ? m_requiredText : QString());
    if (email.isEmpty() || password.isEmpty()) {
        (email.isEmpty() ? static_cast<QWidget *>(m_email) : m_password)->setFocus();
        co_return;
    }
    // Lives in the coroutine's own frame, so it can still be tested, and is null, if the dialog is
    // deleted during the wait.
    QPointer<MegaAuthDialog> self(this);
    setBusy(true);
    m_error->clear();
    m_error->hide();
    std::exception_ptr failure;
    try {
        QCoro::Task<> signingIn = m_login(email, password);
        co_await signingIn;
    } catch (...) {
        failure = std::current_exception();
    }
    // self has to be tested first, as isVisible() must not be called on a deleted dialog. A dialog
    // closed during the wait is not accepted, even if the sign-in succeeded.
    if (!self || !isVisible())
        co_return;
    if (!failure) {
        accept();
        co_return;
    }
    const auto l = LocalizationScope::localizationsNear(this);
    m_error->setText(l ? failureText(*l, failure) : QString());
    m_error->show();
    setBusy(false);
}
