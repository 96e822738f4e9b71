/*
 * Builds the three dialogs that collect credentials for KeePass, 1Password and Proton Pass. Each
 * constructor lays out its fields with the shared helpers and leads the connect button and Enter
 * in the last field to the dialog's submit(). That method checks the form of the input and accepts
 * the dialog only when every field passes. No connection is made here: after acceptance the caller
 * reads password() or account() while the dialog still exists.
 */
#include "features/import/presentation/third_party_auth_dialogs.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/form_dialog_parts.h"
#include "core/widgets/password_field.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"
#include "l10n/app_localizations.h"

#include <QAction>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace {

// Gives the dialogs a common width of 448, on which the height calculation of the note in the
// 1Password dialog relies.
QVBoxLayout *dialogFrame(QDialog *dialog, const QString &title)
{
    return FormDialogParts::frame(dialog, title, 448);
}

// Adds the row with cancel and connect at the right. The submit callback runs with the dialog as
// its context object, so the connection ends with the dialog.
void addDialogButtons(QDialog *dialog, QVBoxLayout *layout, const AppLocalizations &l, std::function<void()> submit)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(l.commonCancel(), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    // QDialog presses an auto-default button on Enter. With this off for both buttons, Enter in a
    // field does just what its returnPressed connection says and can't cancel or submit a second
    // time.
    cancel->setAutoDefault(false);
    auto *ok = new QPushButton(l.thirdPartyConnect(), dialog);
    ok->setObjectName(QStringLiteral("connect"));
    ok->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, submit);
}

} // namespace

// Cuts after the last separator of either kind, whatever the platform. For C:\docs\a.kdbx the
// slash is not found (-1) and the last backslash is at 7, so the name starts at 8: a.kdbx. Without
// a separator both are -1 and the whole text is returned.
QString keepassFileNameOf(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// QUrl also accepts relative references, so a host typed without a scheme, such as example.com,
// would count as valid; the second condition refuses it. Which scheme is given doesn't matter.
bool isAccountUrlValid(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

// The message for an empty field is stored now, because submit() runs later and has no
// localizations at hand.
KeePassAuthDialog::KeePassAuthDialog(QWidget *parent, const AppLocalizations &l, const QString &filePath)
    : QDialog(parent), m_requiredText(l.thirdPartyFieldRequired())
{
    setObjectName(QStringLiteral("keepassAuthDialog"));
    QVBoxLayout *layout = dialogFrame(this, l.thirdPartyKeePassPassword());
    const ColorScheme s = AppTheme::scheme();

    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(6);
    auto *fileIcon = new QLabel(this);
    fileIcon->setPixmap(SvgIcon::pixmap(QStringLiteral("file"), s.onSurfaceVariant, 16, devicePixelRatioF()));
    fileRow->addWidget(fileIcon);
    auto *fileName = new ElidedLabel(QString(), this);
    fileName->setObjectName(QStringLiteral("fileName"));
    // Shows the name without its folders; the full path isn't kept by the dialog.
    fileName->setFullText(keepassFileNameOf(filePath));
    ColorRoles::setRole(fileName, ColorRoles::kMuted);
    QFont small = fileName->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    fileName->setFont(small);
    fileRow->addWidget(fileName, 1);
    layout->addLayout(fileRow);

    m_password = new PasswordField(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->addAction(SvgIcon::icon(QStringLiteral("lock"), s.onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    m_password->setAccessibleName(l.thirdPartyKeePassPassword());
    layout->addWidget(FormDialogParts::fieldLabel(this, l.thirdPartyKeePassPassword(), m_password));
    layout->addWidget(m_password);
    // Placed below the field for the message that submit() sets.
    m_error = FormDialogParts::errorLine(this, "passwordError");
    layout->addWidget(m_error);
    addDialogButtons(this, layout, l, [this] { submit(); });
    connect(m_password, &QLineEdit::returnPressed, this, &KeePassAuthDialog::submit);
    m_password->setFocus();
}

// Returned exactly as typed, since spaces at either end may belong to a password.
QString KeePassAuthDialog::password() const
{
    return m_password->text();
}

QLineEdit *KeePassAuthDialog::field() const
{
    return m_password;
}

// Checks only that something was typed; whether the password opens the file isn't known here. On
// an empty field the dialog stays open with the focus back in the field.
void KeePassAuthDialog::submit()
{
    if (m_password->text().isEmpty()) {
        FormDialogParts::setFieldError(m_password, m_error, m_requiredText);
        m_password->setFocus();
        return;
    }
    // Takes away the message of an earlier attempt before the dialog closes.
    FormDialogParts::setFieldError(m_password, m_error, QString());
    accept();
}

// Both messages are stored for submit(), which tells a missing URL from a malformed one.
OnePasswordAuthDialog::OnePasswordAuthDialog(QWidget *parent, const AppLocalizations &l)
    : QDialog(parent), m_requiredText(l.thirdPartyFieldRequired()), m_invalidUrlText(l.serverUrlInvalid())
{
    setObjectName(QStringLiteral("onePasswordAuthDialog"));
    QVBoxLayout *layout = dialogFrame(this, QStringLiteral("1Password"));
    const ColorScheme s = AppTheme::scheme();

    auto *note = new QFrame(this);
    note->setObjectName(QStringLiteral("cliNote"));
    Shapes::setShape(note, Shapes::kNote);
    ColorRoles::setRole(note, ColorRoles::kSurfaceHigh);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->setSpacing(8);
    auto *info = new QLabel(note);
    info->setPixmap(SvgIcon::pixmap(QStringLiteral("info"), s.onSurfaceVariant, 18, devicePixelRatioF()));
    noteRow->addWidget(info, 0, Qt::AlignTop);
    auto *noteText = new QLabel(l.thirdPartyOpCliNote(), note);
    noteText->setObjectName(QStringLiteral("cliNoteText"));
    noteText->setWordWrap(true);
    ColorRoles::setRole(noteText, ColorRoles::kMuted);
    QFont small = noteText->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    // Must come before the height is calculated, which depends on the font. The width left for the
    // text there is 448 - 48 - 24 - 18 - 8 = 350. A change to the margins, icon size or spacing
    // above has to be made in that sum too.
    noteText->setFont(small);
    // The width the note has in the fixed-width dialog: its margins, the icon and the spacing off.
    noteText->setMinimumHeight(noteText->heightForWidth(448 - 2 * 24 - 2 * 12 - 18 - 8));
    noteRow->addWidget(noteText, 1);
    layout->addWidget(note);

    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("accountUrl"));
    m_url->setPlaceholderText(QStringLiteral("https://my.1password.com"));
    m_url->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_url->addAction(SvgIcon::icon(QStringLiteral("link"), s.onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    m_url->setAccessibleName(l.thirdPartyOpAccountUrl());
    layout->addWidget(FormDialogParts::fieldLabel(this, l.thirdPartyOpAccountUrl(), m_url));
    layout->addWidget(m_url);
    m_urlError = FormDialogParts::errorLine(this, "accountUrlError");
    layout->addWidget(m_urlError);

    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->addAction(SvgIcon::icon(QStringLiteral("mail"), s.onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    m_email->setAccessibleName(l.thirdPartyOpEmail());
    layout->addWidget(FormDialogParts::fieldLabel(this, l.thirdPartyOpEmail(), m_email));
    layout->addWidget(m_email);
    m_emailError = FormDialogParts::errorLine(this, "emailError");
    layout->addWidget(m_emailError);
    addDialogButtons(this, layout, l, [this] { submit(); });
    // Enter in the first field moves on to the second, and only there does it submit. The empty
    // qOverload picks the setFocus() without arguments, as the name is overloaded.
    connect(m_url, &QLineEdit::returnPressed, m_email, qOverload<>(&QWidget::setFocus));
    connect(m_email, &QLineEdit::returnPressed, this, &OnePasswordAuthDialog::submit);
    m_url->setFocus();
}

// URL first, then e-mail. Both are trimmed just as in submit(), so the caller receives the values
// that were checked.
std::pair<QString, QString> OnePasswordAuthDialog::account() const
{
    return {m_url->text().trimmed(), m_email->text().trimmed()};
}

// Sets both messages before any return, so the user sees all problems at once, and the focus goes
// to the first field that failed. With example.com as the URL and no e-mail, the URL is marked
// invalid, the e-mail required, and the URL gets the focus.
void OnePasswordAuthDialog::submit()
{
    const QString url = m_url->text().trimmed();
    // Emptiness is tested first, because an empty text would fail the URL check as well and get
    // the wrong message.
    const QString urlError = url.isEmpty() ? m_requiredText : !isAccountUrlValid(url) ? m_invalidUrlText : QString();
    const QString emailError = m_email->text().trimmed().isEmpty() ? m_requiredText : QString();
    FormDialogParts::setFieldError(m_url, m_urlError, urlError);
    FormDialogParts::setFieldError(m_email, m_emailError, emailError);
    if (!urlError.isEmpty()) {
        m_url->setFocus();
        return;
    }
    if (!emailError.isEmpty()) {
        m_email->setFocus();
        return;
    }
    accept();
}

// Follows the 1Password dialog, with a password in place of the URL and without the note.
ProtonPassAuthDialog::ProtonPassAuthDialog(QWidget *parent, const AppLocalizations &l)
    : QDialog(parent), m_requiredText(l.thirdPartyFieldRequired())
{
    setObjectName(QStringLiteral("protonPassAuthDialog"));
    QVBoxLayout *layout = dialogFrame(this, QStringLiteral("Proton Pass"));
    const ColorScheme s = AppTheme::scheme();

    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->addAction(SvgIcon::icon(QStringLiteral("mail"), s.onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    m_email->setAccessibleName(l.thirdPartyProtonEmail());
    layout->addWidget(FormDialogParts::fieldLabel(this, l.thirdPartyProtonEmail(), m_email));
    layout->addWidget(m_email);
    m_emailError = FormDialogParts::errorLine(this, "emailError");
    layout->addWidget(m_emailError);

    m_password = new PasswordField(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->addAction(SvgIcon::icon(QStringLiteral("lock"), s.onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    m_password->setAccessibleName(l.thirdPartyProtonPassword());
    layout->addWidget(FormDialogParts::fieldLabel(this, l.thirdPartyProtonPassword(), m_password));
    layout->addWidget(m_password);
    m_passwordError = FormDialogParts::errorLine(this, "passwordError");
    layout->addWidget(m_passwordError);
    addDialogButtons(this, layout, l, [this] { submit(); });
    connect(m_email, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, &ProtonPassAuthDialog::submit);
    m_email->setFocus();
}

// E-mail first, then password. Only the e-mail is trimmed; the password is passed on as typed.
std::pair<QString, QString> ProtonPassAuthDialog::account() const
{
    return {m_email->text().trimmed(), m_password->text()};
}

// Marks both fields before deciding, and focuses the e-mail first if both are empty.
void ProtonPassAuthDialog::submit()
{
    const QString emailError = m_email->text().trimmed().isEmpty() ? m_requiredText : QString();
    // Not trimmed, in line with account(): a password made of spaces counts as filled in, while an
    // e-mail of spaces doesn't.
    const QString passwordError = m_password->text().isEmpty() ? m_requiredText : QString();
    FormDialogParts::setFieldError(m_email, m_emailError, emailError);
    FormDialogParts::setFieldError(m_password, m_passwordError, passwordError);
    if (!emailError.isEmpty()) {
        m_email->setFocus();
        return;
    }
    if (!passwordError.isEmpty()) {
        m_password->setFocus();
        return;
    }
    accept();
}
