// The generator tools of the item editor: the password generator, e-mail aliases, URI templates
#include "core/failure_text.h"
// and help, and SSH key generation.

#include "features/vault/presentation/edit/vault_edit_page.h"

#include "core/errors.h"
#include "core/services/secret_clipboard.h"
#include "core/theme/app_theme.h"
#include "core/widgets/choice_dialog.h"
#include "core/widgets/password_generator_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/email_alias/presentation/email_alias_dialog.h"
#include "features/ssh_key/data/ssh_key_generator.h"
#include "features/vault/presentation/edit/edit_field.h"
#include "features/vault/presentation/edit/uri_help_dialog.h"
#include "features/vault/presentation/edit/uri_template_dialog.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>

// Builds the button and keeps it in m_generatePassword, which renderToolTexts later uses to give
// it its tooltip and accessible name. The click handler works on m_password and m_passwordEye, so
// both must be set by the time a password is accepted.
QToolButton *VaultEditPage::passwordGeneratorButton(QWidget *parent)
{
    m_generatePassword = new QToolButton(parent);
    m_generatePassword->setObjectName(QStringLiteral("generatePassword"));
    m_generatePassword->setAutoRaise(true);
    m_generatePassword->setIcon(SvgIcon::icon(QStringLiteral("sparkle"), AppTheme::scheme().primary, 18));
    connect(m_generatePassword, &QToolButton::clicked, this, [this] {
        // Copies are cleared from the clipboard 30 s later like every other copied secret.
        ProviderContainer *container = &m_container;
        // Holds the container instead of the page, so a copy made from the dialog touches no
        // member of the page.
        const auto copy = [container](const QString &password) {
            container->read(secretClipboardProvider).copy(password);
        };
        // The answer arrives in a later callback, by which time the page may be destroyed; the
        // guarded pointer then reads as null and the password is dropped.
        QPointer<VaultEditPage> self(this);
        PasswordGeneratorDialog::ask(this, copy, [self](const QString &password) {
            if (!self)
                return;
            self->m_password->setText(password);
            // The new password shows at once.
            self->m_obscurePassword = false;
            // The flag, the field's mask and the eye icon describe one state and change together;
            // with one left out, the eye would no longer match what the field shows.
            self->m_password->setMasked(false);
            self->paintEye(self->m_passwordEye, false);
        });
    });
    return m_generatePassword;
}

// Builds the button that puts a generated alias into the user name field, replacing its text.
// m_username is tested when the alias arrives, not when the button is built, so the order in which
// the two are created does not matter.
QToolButton *VaultEditPage::emailAliasButton(QWidget *parent)
{
    m_generateAlias = new QToolButton(parent);
    m_generateAlias->setObjectName(QStringLiteral("generateAlias"));
    m_generateAlias->setAutoRaise(true);
    m_generateAlias->setIcon(SvgIcon::icon(QStringLiteral("at-sign"), AppTheme::scheme().primary, 18));
    connect(m_generateAlias, &QToolButton::clicked, this, [this] {
        QPointer<VaultEditPage> self(this);
        EmailAliasDialog::ask(m_container, this, [self](const QString &alias) {
            if (self && self->m_username)
                self->m_username->setText(alias);
        });
    });
    return m_generateAlias;
}

// Gives one URI row its own template button, which is a child of the row and goes away with it. No
// member points to it: renderToolTexts finds it again by the object name "uriTemplate", so the
// name must stay the same in both places.
void VaultEditPage::addUriTemplateButton(EditField *row)
{
    auto *button = new QToolButton(row);
    button->setObjectName(QStringLiteral("uriTemplate"));
    button->setAutoRaise(true);
    button->setIcon(SvgIcon::icon(QStringLiteral("add-link"), AppTheme::scheme().onSurfaceVariant, 18));
    // Before the first texts are set there is no m_l10n, and renderToolTexts labels the button
    // later; a row added after that gets its texts here.
    if (m_l10n) {
        button->setToolTip(m_l10n->uriTemplateTitle());
        button->setAccessibleName(m_l10n->uriTemplateTitle());
    }
    row->addTrailing(button);
    // Guards the row, not the page: a row can be removed on its own while the dialog is open, and
    // the chosen URI is then discarded.
    QPointer<EditField> target(row);
    connect(button, &QToolButton::clicked, this, [this, target] {
        UriTemplateDialog::ask(this, [target](const QString &uri) {
            if (target)
                target->setText(uri);
        });
    });
}

QToolButton *VaultEditPage::uriHelpButton(QWidget *parent)
{
    m_uriHelp = new QToolButton(parent);
    m_uriHelp->setObjectName(QStringLiteral("uriHelp"));
    m_uriHelp->setAutoRaise(true);
    m_uriHelp->setIcon(SvgIcon::icon(QStringLiteral("help"), AppTheme::scheme().onSurfaceVariant, 18));
    connect(m_uriHelp, &QToolButton::clicked, this, [this] { UriHelpDialog::showOver(this); });
    return m_uriHelp;
}

QPushButton *VaultEditPage::sshKeyGenerateButton(QWidget *parent)
{
    m_generateSshKey = new QPushButton(parent);
    m_generateSshKey->setObjectName(QStringLiteral("generateSshKey"));
    m_generateSshKey->setProperty(AppTheme::kVariantProperty, QStringLiteral("outlined"));
    m_generateSshKey->setIcon(SvgIcon::icon(QStringLiteral("sparkle"), AppTheme::scheme().primary, 18));
    // Inside a dialog Qt lets Enter press an auto-default button; turned off so that Enter in a
    // field cannot start a key generation that replaces the keys.
    m_generateSshKey->setAutoDefault(false);
    connect(m_generateSshKey, &QPushButton::clicked, this, &VaultEditPage::chooseSshKeyType);
    return m_generateSshKey;
}

// Offers the key types and starts generateSshKey with the one picked. The position in the list is
// cast straight to SshKeyType, so the list must keep the order of the enumerators: picking Ed25519
// gives index 1 and thus SshKeyType(1).
void VaultEditPage::chooseSshKeyType()
{
    if (!m_l10n)
        return;
    const QString key = QStringLiteral("key");
    const QList<SmallDialogs::Choice> types = {
        {key, QStringLiteral("RSA")}, {key, QStringLiteral("Ed25519")}, {key, QStringLiteral("ECDSA (P-256)")}};
    QPointer<VaultEditPage> self(this);
    QDialog *dialog = SmallDialogs::choose(this, m_l10n->sshKeyGenerate(), types, [self](int index, QDialog *) {
        if (self)
            self->generateSshKey(SshKeyType(index));
    });
    dialog->setObjectName(QStringLiteral("sshKeyTypeDialog"));
}

// Runs as a coroutine that marks the page as saving until the generator has answered. Success and
// failure both reach the setSaving(false) at the end; only a page destroyed meanwhile leaves
// earlier, as it has no state left to reset.
QCoro::Task<> VaultEditPage::generateSshKey(SshKeyType type)
{
    QPointer<VaultEditPage> self(this);
    setSaving(true);
    SshKeyGenerator &generator = m_container.read(sshKeyGeneratorProvider);
    std::optional<SshKeyPair> pair;
    // Keeps the error beyond the catch block, so that the check for a destroyed page comes before
    // anything is shown for it.
    std::exception_ptr failure;
    try {
        auto generating = generator.generate(m_name->text().trimmed(), type);
        pair = co_await generating;
    } catch (...) {
        failure = std::current_exception();
    }
    // Has to come before any member is used: after the wait, this may point to a destroyed page.
    if (!self)
        co_return;
    if (pair) {
        // Replaces what the fields held; the private key stays masked or shown as it was.
        m_sshPublic->setText(pair->publicKey);
        m_sshPrivate->setText(pair->privateKey);
        m_sshFingerprint->setText(pair->fingerprint);
    } else {
        if (const auto l = AppLocalizations::of(this))
            SnackBar::show(this, failureText(*l, failure));
    }
    setSaving(false);
}

// Sets the texts of the tools that exist. A builder that has not run leaves its pointer null, and
// that tool is skipped, so the same call serves every item type.
void VaultEditPage::renderToolTexts(const AppLocalizations &l)
{
    if (m_generatePassword) {
        m_generatePassword->setToolTip(l.passwordGeneratorOpen());
        m_generatePassword->setAccessibleName(l.passwordGeneratorOpen());
    }
    if (m_generateAlias) {
        m_generateAlias->setToolTip(l.emailAliasTooltip());
        m_generateAlias->setAccessibleName(l.emailAliasTooltip());
    }
    if (m_uriHelp) {
        m_uriHelp->setToolTip(l.uriTemplateHelpTitle());
        m_uriHelp->setAccessibleName(l.uriTemplateHelpTitle());
    }
    // The rows' template buttons are reached through the current rows, so removed rows need no
    // bookkeeping here.
    for (EditField *row : m_uriRows) {
        if (auto *button = row->findChild<QToolButton *>(QStringLiteral("uriTemplate"))) {
            button->setToolTip(l.uriTemplateTitle());
            button->setAccessibleName(l.uriTemplateTitle());
        }
    }
    if (m_generateSshKey) {
        m_generateSshKey->setText(l.sshKeyGenerate());
        m_generateSshKey->setAccessibleName(l.sshKeyGenerate());
    }
}
