/*
 * Brings a login's user name and password into another program, either by filling them into a
 * window or by offering them in a sheet for copying. listQuickAction starts from an item's id,
 * decrypts it and asks for the reprompt where needed; fillRequest then chooses between launching
 * the first URI and filling directly. The actions are coroutines that take their data by value,
 * because the caller may be gone after the first wait. For the same reason the page is tested
 * again after a wait before anything is shown on it.
 */
#include "features/vault/presentation/fill/fill_actions.h"

#include "core/error_reporter.h"
#include "core/failure_text.h"
#include "core/services/platform_auto_fill_service.h"
#include "core/services/previous_application_tracker.h"
#include "core/services/secret_clipboard.h"
#include "core/services/uri_launcher_service.h"
#include "core/services/uri_scheme_info.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/reprompt/presentation/reprompt_gate.h"
#include "features/vault/domain/vault_logging.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault/presentation/fill/auto_fill_permission_dialog.h"
#include "features/vault/presentation/fill/quick_fill_sheet.h"
#include "l10n/app_localizations.h"
#include "platform/clock/clock.h"

namespace {

// False once the widget is destroyed, as the QPointer is then null, and also while it is hidden. A
// window that is merely covered or minimized still counts as visible in Qt, so bringing another
// program to the front does not end an action.
bool shown(const QPointer<QWidget> &context)
{
    return context && context->isVisible();
}

QDialog *openSheet(QWidget *context, ProviderContainer &container, const std::optional<QString> &username,
                   const std::optional<QString> &password)
{
    // The root container outlives the sheet.
    auto *sheet = new QuickFillSheet(
        username, password, [&container](QString value) { container.read(secretClipboardProvider).copy(value); },
        context);
    // open() returns at once, so the caller gets the sheet while it is still showing.
    sheet->open();
    return sheet;
}

// "Use copy instead" runs `useCopy` (none: it only closes); "turn on" asks the host for the
// desktop's prompt without waiting for it. The fill is not tried again, and nothing happens once
// `context` is gone. `container` is the root container, which outlives the dialog.
QCoro::Task<> askPermission(QPointer<QWidget> context, ProviderContainer &container, std::function<void()> useCopy)
{
    QCoro::Task<int> answering = awaitDialog(new AutoFillPermissionDialog(context));
    const int answer = co_await answering;
    // Only the existence of the page is tested here; whether it is still visible is left to
    // `useCopy`.
    if (!context)
        co_return;
    if (answer == AutoFillPermissionDialog::Grant)
        launchReported(container.read(platformAutoFillServiceProvider).requestPermission(),
                       QStringLiteral("auto-fill permission"));
    else if (answer == AutoFillPermissionDialog::UseCopy && useCopy)
        useCopy();
}

// Opens the dialog and returns at once: the action that found the permission missing ends.
void showPermissionDialog(QPointer<QWidget> context, ProviderContainer &container, std::function<void()> useCopy)
{
    launchReported(askPermission(context, container, std::move(useCopy)), QStringLiteral("auto-fill permission"));
}

// Shows the message that fits the failed launch. A successful result matches none of the branches
// and shows nothing.
void showLaunchFailure(QWidget *context, const UriLaunchResult &result)
{
    const auto l = AppLocalizations::of(context);
    if (std::holds_alternative<UriLaunchNotInstalled>(result))
        SnackBar::show(context, l->vaultUriNotInstalled(), true);
    else if (std::holds_alternative<UriLaunchNotSupported>(result))
        SnackBar::show(context, l->vaultUriNotSupported(), true);
    else if (const auto *error = std::get_if<UriLaunchError>(&result))
        SnackBar::show(context, l->vaultUriError(failureText(*l, error->failure)), true);
}

} // namespace

namespace FillActions {

QDialog *showQuickFillSheet(QWidget *context, ProviderContainer &container, const VaultItem &item)
{
    if (!item.login)
        return nullptr;
    return openSheet(context, container, item.login->username, item.login->password);
}

QCoro::Task<> fillRequest(QPointer<QWidget> context, ProviderContainer &container, VaultItem item)
{
    const QString firstUri = item.login && !item.login->uris.isEmpty() ? item.login->uris.first() : QString();
    if (!firstUri.isEmpty() && schemeInfoFor(firstUri).autoFill) {
        auto launching = launchAndFillAction(context, container, firstUri, item.login);
        co_await launching;
    } else {
        auto filling = quickFillAction(context, container, item);
        co_await filling;
    }
}

// With `open` set, launches the item's first URI; without it, leaves the choice to fillRequest.
// Both ways pass through decryption and the reprompt first, as the functions called at the end do
// not ask for it themselves.
QCoro::Task<> listQuickAction(QPointer<QWidget> context, ProviderContainer &container, QString id, bool open)
{
    // The decryption goes to the store found now: a change of mode meanwhile makes a new one.
    const std::shared_ptr<VaultStore> store = container.read(vaultStoreProvider).shared_from_this();
    std::optional<QString> firstUri;
    if (open) {
        // The listing already carries the first URI, so an item without one ends here before
        // anything is decrypted.
        const VaultPageView view = store->listing(VaultFilter());
        const VaultItemShell *shell = view.shell(id);
        if (!shell || !shell->firstUri)
            co_return;
        firstUri = shell->firstUri;
    }
    auto decrypting = store->ensureDecrypted(id);
    const std::optional<VaultItem> item = co_await decrypting;
    if (!item || !shown(context))
        co_return;
    if (item->needsReprompt()) {
        auto asking = container.read(repromptGateProvider).authenticate(context);
        const bool granted = co_await asking;
        // The page is tested again because the user may have left it while the prompt was open.
        if (!granted || !shown(context))
            co_return;
    }
    if (open) {
        auto launching = launchAndFillAction(context, container, *firstUri, item->login);
        co_await launching;
    } else {
        auto filling = fillRequest(context, container, *item);
        co_await filling;
    }
}

// Fills without launching anything and answers each result: a missing target gives only a message,
// while a failed fill also opens the sheet so that the values can still be copied.
QCoro::Task<> quickFillAction(QPointer<QWidget> context, ProviderContainer &container, VaultItem item)
{
    if (!item.login)
        co_return;
    PlatformAutoFillService &bridge = container.read(platformAutoFillServiceProvider);
    auto filling = bridge.fill(item.login->username, item.login->password);
    const AutoFillResult result = co_await filling;
    if (!shown(context))
        co_return;
    const auto l = AppLocalizations::of(context);
    switch (result) {
    case AutoFillResult::Success: SnackBar::show(context, l->autoFillSuccess(), false, 2000); break;
    case AutoFillResult::NoTarget: SnackBar::show(context, l->autoFillNoTarget()); break;
    case AutoFillResult::NoPermission:
        // This coroutine ends while the dialog is still open, so the callback owns a copy of the
        // item and tests the page again when it runs.
        showPermissionDialog(context, container, [context, &container, item] {
            if (shown(context))
                showQuickFillSheet(context, container, item);
        });
        break;
    case AutoFillResult::NoFields:
    case AutoFillResult::Failed:
        SnackBar::show(context, l->autoFillFailed(), true);
        showQuickFillSheet(context, container, item);
        break;
    }
}

// Launches the URI and, if its scheme allows filling and a user name or password is present, fills
// once the launched program's window is active. Without either condition the action ends after the
// launch.
QCoro::Task<> launchAndFillAction(QPointer<QWidget> context, ProviderContainer &container, QString uri,
                                  std::optional<LoginDetails> login)
{
    const UriSchemeInfo info = schemeInfoFor(uri);
    // Empty texts count as given: only two absent values leave nothing to fill.
    const bool fillsAfter = info.autoFill && login && (login->username || login->password);
    PreviousApplicationTracker &tracker = container.read(previousApplicationTrackerProvider);
    std::optional<PreviousApplication> before;
    // Has to be asked before the launch: afterwards the answer could already be the launched
    // program, and the wait below would have no earlier state to compare with.
    if (fillsAfter) {
        auto asking = tracker.previousApplication();
        before = co_await asking;
    }

    UriLaunchResult launched;
    try {
        auto launching = container.read(uriLauncherServiceProvider).launch(uri);
        launched = co_await launching;
    } catch (const std::exception &e) {
        // The desktop could not say who opens the scheme: the action ends without a message.
        qCWarning(lcQuickFill) << "launch failed:" << e.what();
        co_return;
    }
    if (!shown(context))
        co_return;
    const auto *success = std::get_if<UriLaunchSuccess>(&launched);
    // Expected failures come back as a result and get a message, unlike the exception caught
    // above.
    if (!success) {
        showLaunchFailure(context, launched);
        co_return;
    }
    // From here on `login` surely has a value, since fillsAfter requires one, so it is used
    // without another test.
    if (!fillsAfter)
        co_return;

    // Typing blindly after a fixed delay could put the password into whatever window happens
    // to be in front: the credentials go only to a window of the program just launched.
    auto waiting = waitForLaunchedApplication(tracker, container.read(clockProvider), before, success->programNames,
                                              kLaunchedWindowWait);
    const bool active = co_await waiting;
    if (!shown(context))
        co_return;
    // The program's window did not become active within kLaunchedWindowWait, so nothing is typed
    // and the sheet offers the values for copying.
    if (!active) {
        openSheet(context, container, login->username, login->password);
        co_return;
    }
    auto filling = container.read(platformAutoFillServiceProvider).fill(login->username, login->password);
    const AutoFillResult result = co_await filling;
    if (!shown(context))
        co_return;
    // Only success and a missing permission are answered here. The empty callback makes "use copy
    // instead" just close the dialog, whereas quickFillAction opens the sheet for it.
    if (result == AutoFillResult::Success)
        SnackBar::show(context, AppLocalizations::of(context)->autoFillSuccess(), false, 2000);
    else if (result == AutoFillResult::NoPermission)
        showPermissionDialog(context, container, {});
}

} // namespace FillActions
