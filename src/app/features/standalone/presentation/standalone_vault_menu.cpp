/*
 * Builds the tool button whose pop-up menu offers backup, restore and migration of the local
 * vault. Backup starts at once, restore first goes through a confirmation box, and migration opens
 * its own dialog. Backup and restore share one coroutine, which awaits the backup service, sorts
 * cancellation from real failure and reports the outcome. The boxes open without blocking, so the
 * widgets involved are guarded against being deleted in the meantime.
 */
#include "features/standalone/presentation/standalone_vault_menu.h"

#include "core/errors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/standalone/data/standalone_backup_service.h"
#include "features/standalone/domain/standalone_vault_notifier.h"
#include "features/standalone/presentation/standalone_migration_dialog.h"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

// Both texts must equal what displayTextOf() yields for the service's cancel errors; if the
// wording differs on either side, a cancelled file choice is shown as a failure.
const QString kBackupCancelled = QStringLiteral("Exception: backup_cancelled");
const QString kRestoreCancelled = QStringLiteral("Exception: restore_cancelled");

// Backs the vault up, or restores it and then locks it so that it is read again from the restored
// file. The outcome is shown on the window, which outlives the page that the lock replaces; a
// cancelled file choice shows nothing.
QCoro::Task<> runFileAction(ProviderContainer &container, QPointer<QWidget> context, bool restoring)
{
    const auto l = AppLocalizations::of(context);
    if (!l)
        co_return;
    // The texts and the window are fetched before the first wait, because `context` may be gone
    // when the file work ends.
    QPointer<QWidget> window = context->window();
    StandaloneBackupService &service = container.read(standaloneBackupServiceProvider);
    std::optional<QString> failure;
    QString path;
    // Each kind of exception is turned into a text here, so a failure of the file work does not
    // leave the coroutine, whose returned task the menu handlers drop.
    try {
        if (restoring) {
            auto replacing = service.restore();
            co_await replacing;
        } else {
            auto copying = service.backup();
            path = co_await copying;
        }
    } catch (...) {
        failure = displayTextOf(std::current_exception());
    }
    // An empty `failure` never equals a text, so a success passes on, as does an error with other
    // wording.
    if (failure == (restoring ? kRestoreCancelled : kBackupCancelled))
        co_return;
    // Done ahead of the window test, so that a restored vault is locked even when there is no
    // window left to show the outcome on.
    if (restoring && !failure)
        container.read(standaloneVaultNotifierProvider.notifier).lock();
    if (!window)
        co_return;
    if (failure)
        SnackBar::show(window, restoring ? l->standaloneRestoreError(*failure) : l->standaloneBackupError(*failure),
                       true);
    else
        SnackBar::show(window, restoring ? l->standaloneRestoreSuccess() : l->standaloneBackupSuccess(path));
}

void confirmRestore(ProviderContainer &container, QWidget *context)
{
    const auto l = AppLocalizations::of(context);
    if (!l)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, l->standaloneRestoreConfirmTitle(),
                                l->standaloneRestoreConfirmMessage(), QMessageBox::NoButton, context);
    box->setObjectName(QStringLiteral("restoreConfirm"));
    // open() returns at once, so the box lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->addButton(l->commonCancel(), QMessageBox::RejectRole);
    QPushButton *restoreButton = box->addButton(l->standaloneRestoreConfirmButton(), QMessageBox::AcceptRole);
    restoreButton->setObjectName(QStringLiteral("restoreConfirmButton"));
    QPointer<QWidget> guarded(context);
    // With `context` as the receiver the connection ends when that widget is destroyed. The
    // clicked button is compared by address, so Cancel and Escape start nothing.
    QObject::connect(box, &QMessageBox::buttonClicked, context, [&container, guarded, restoreButton](QAbstractButton *b) {
        if (b == restoreButton && guarded)
            runFileAction(container, guarded, true);
    });
    box->open();
}

void openMigration(ProviderContainer &container, QWidget *context)
{
    auto *dialog = new StandaloneMigrationDialog(container, context);
    // The dialog is not waited for; it frees itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace

// The returned button has no parent, so the caller must place it in a layout, which then takes it
// over. `context` only supplies the icon colour; the actions use the button itself as their
// context. The container is captured by reference and must outlive the button.
QToolButton *standaloneVaultMenuButton(ProviderContainer &container, QWidget *context)
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("vaultMenuButton"));
    button->setIcon(SvgIcon::icon(QStringLiteral("server"), AppTheme::scheme(context).onSurfaceVariant, 20));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    // The button has no click action of its own: a press opens the menu right away.
    button->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership, so the menu is made a child of the button and is deleted
    // with it.
    auto *menu = new QMenu(button);
    // The entries start without text and get it from the localization binding below, which also
    // renews it after a change of language.
    QAction *backup = menu->addAction(QString());
    backup->setObjectName(QStringLiteral("backupAction"));
    QAction *restoreAction = menu->addAction(QString());
    restoreAction->setObjectName(QStringLiteral("restoreAction"));
    menu->addSeparator();
    QAction *migrate = menu->addAction(QString());
    migrate->setObjectName(QStringLiteral("migrateAction"));
    button->setMenu(menu);

    QObject::connect(backup, &QAction::triggered, button, [&container, button] {
        QPointer<QWidget> context(button);
        runFileAction(container, context, false);
    });
    QObject::connect(restoreAction, &QAction::triggered, button, [&container, button] { confirmRestore(container, button); });
    QObject::connect(migrate, &QAction::triggered, button, [&container, button] { openMigration(container, button); });
    // Opened on its first entry, so that the keyboard and assistive tools land inside the pop-up
    // (a pop-up is not a child of the window in the accessibility tree; its focused entry is
    // how screen readers find it).
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        // With the entries as added above this is the backup action.
        if (!menu->actions().isEmpty())
            menu->setActiveAction(menu->actions().constFirst());
    });
    bindLocalizations(button, [=](const AppLocalizations &l) {
        button->setToolTip(l.standaloneSectionTitle());
        button->setAccessibleName(l.standaloneSectionTitle());
        menu->setTitle(l.standaloneSectionTitle());
        menu->setAccessibleName(l.standaloneSectionTitle());
        backup->setText(l.standaloneBackupLabel());
        restoreAction->setText(l.standaloneRestoreLabel());
        migrate->setText(l.standaloneMigrateLabel());
    });
    return button;
}
