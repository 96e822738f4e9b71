/*
 * Builds the page that unlocks the vault with the master password or signs the user out. The
 * constructor creates the widgets without text, and retranslate() fills them in. Both actions are
 * coroutines started from the buttons or the Enter key; they show progress through setBusy() and
 * hand the real work to the lock or auth notifier. The page can be destroyed while one of them
 * waits, so each holds a QPointer to it and checks that before touching a member again.
 */
#include "features/lock/presentation/lock_screen.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/auth_page_frame.h"
#include "core/widgets/password_field.h"
#include "core/widgets/confirm_dialog.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/auth/domain/account_vault.h"
#include "features/auth/presentation/unsent_changes_warning.h"
#include "features/lock/domain/lock_notifier.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kLockScreenWidth = 400;
}

LockScreen::LockScreen(ProviderContainer &container, QWidget *parent) : LocalizedPage(parent), m_container(container)
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 48, 0, 0);
    column->setSpacing(8);
    column->addWidget(new LogoBadge(72), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    m_title = new QLabel;
    ColorRoles::setRole(m_title, ColorRoles::kTitle);
    m_title->setAlignment(Qt::AlignCenter);
    m_subtitle = new QLabel;
    ColorRoles::setRole(m_subtitle, ColorRoles::kMuted);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addSpacing(16);

    m_passwordLabel = new QLabel;
    m_passwordField = new PasswordField;
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_error = formErrorLabel();
    m_error->setObjectName(QStringLiteral("errorText"));
    column->addWidget(m_passwordLabel);
    column->addWidget(m_passwordField);
    column->addWidget(m_error);
    column->addSpacing(8);

    m_unlockButton = new QPushButton;
    m_unlockButton->setObjectName(QStringLiteral("unlockButton"));
    m_progress = smallProgress();
    m_signOutButton = new QPushButton;
    m_signOutButton->setObjectName(QStringLiteral("signOutButton"));
    m_signOutButton->setProperty(AppTheme::kVariantProperty, "text");
    column->addWidget(m_unlockButton);
    column->addWidget(m_progress);
    // As wide as its text: a text button across the column would read as a second main action.
    column->addWidget(m_signOutButton, 0, Qt::AlignHCenter);

    buildAuthPageFrame(this, appBar(), form, kLockScreenWidth);

    // Enter stays live while busy: a second unlock runs as well and the last result stands.
    connect(m_passwordField, &QLineEdit::returnPressed, this,
            [this] { launchReported(unlock(), QStringLiteral("unlock")); });
    connect(m_unlockButton, &QPushButton::clicked, this,
            [this] { launchReported(unlock(), QStringLiteral("unlock")); });
    connect(m_signOutButton, &QPushButton::clicked, this,
            [this] { launchReported(signOut(), QStringLiteral("sign-out")); });
    // Comes last because retranslate() writes to the labels, the field and the buttons, which have
    // to exist before any texts arrive.
    bindScope();
}

void LockScreen::showEvent(QShowEvent *event)
{
    LocalizedPage::showEvent(event);
    // The zero timer puts off the focus until control is back in the event loop, after the show
    // event is handled. With the field as context object, the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, m_passwordField, [field = m_passwordField] { field->setFocus(); });
}

void LockScreen::retranslate(const AppLocalizations &l)
{
    m_title->setText(l.lockScreenTitle());
    m_subtitle->setText(l.lockScreenSubtitle());
    m_passwordLabel->setText(l.lockScreenPasswordLabel());
    m_passwordField->setAccessibleName(l.lockScreenPasswordLabel());
    m_unlockButton->setText(l.lockScreenUnlock());
    m_signOutButton->setText(l.lockScreenSignOut());
    // m_failed remembers that an error is on show, so a change of language words it anew instead
    // of losing it.
    m_error->setText(m_failed ? l.lockScreenError() : QString());
}

// Disables the two buttons only; the password field stays usable during an unlock.
void LockScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_unlockButton->setEnabled(!busy);
    m_signOutButton->setEnabled(!busy);
    m_progress->setVisible(busy);
}

void LockScreen::setError(bool failed)
{
    // Stored before the localizations are looked up: without them the text stays empty for now,
    // and retranslate() can still supply it later.
    m_failed = failed;
    const AppLocalizations *l = localizations();
    setFieldError(m_passwordField, m_error, failed && l ? l->lockScreenError() : QString());
}

QCoro::Task<> LockScreen::unlock()
{
    // Taken before the first await, so typing during the unlock does not change the password being
    // tried. An empty field ends here, with no busy state and no error.
    const QString password = m_passwordField->text();
    if (password.isEmpty())
        co_return;
    setBusy(true);
    setError(false);
    QPointer<LockScreen> self(this);
    const bool unlocked = co_await m_container.read(lockNotifierProvider.notifier).unlockWithPassword(password);
    if (!self)
        co_return;
    setBusy(false);
    // Success needs no step here, as the notifier has set the lock state itself. On failure the
    // same message stands for a wrong password and for any other cause, since unlockWithPassword()
    // reports both as false.
    if (!unlocked) {
        setError(true);
        m_passwordField->clear();
        m_passwordField->setFocus();
    }
}

QCoro::Task<> LockScreen::signOut()
{
    setBusy(true);
    QPointer<LockScreen> self(this);
    // Changes the server has not taken stay behind for this account's next sign-in: said first,
    // with the offer to stay.
    QCoro::Task<UnsentChanges> reading = m_container.read(accountVaultProvider).unsentChanges();
    const UnsentChanges unsent = co_await reading;
    if (!self)
        co_return;
    const AppLocalizations *l = localizations();
    // With nothing unsent there is nothing to ask, and without localizations the question has no
    // words; in both cases the sign-out goes ahead at once.
    if (!unsent.any() || !l) {
        co_await leaveAccount();
        co_return;
    }
    // This coroutine ends once the dialog is up, so the page must not stay busy while the user
    // decides. Staying signed in then leaves the buttons usable, and confirming sets busy again in
    // leaveAccount().
    setBusy(false);
    // The callback runs after this coroutine has finished, so it holds its own copy of the
    // QPointer and does nothing if the page is gone by then.
    QDialog *dialog = SmallDialogs::confirm(this, l->vaultLogoutConfirmTitle(), unsentChangesWarning(*l, unsent),
                                            l->vaultLogoutStaySignedIn(), l->vaultLogout(), true, [self] {
                                                if (self)
                                                    launchReported(self->leaveAccount(), QStringLiteral("sign-out"));
                                            });
    dialog->setObjectName(QStringLiteral("signOutUnsentConfirm"));
}

// Reached straight from signOut(), where the page is already busy, or from the dialog, where it is
// not; setting busy here covers both.
QCoro::Task<> LockScreen::leaveAccount()
{
    setBusy(true);
    QPointer<LockScreen> self(this);
    // Sign-out locks, and the lock resets the vault, so nothing else is left to end here.
    co_await m_container.read(authNotifierProvider.notifier).logout();
    if (self)
        setBusy(false);
}
