/*
 * Shows the machine accounts below a usage card and runs their creation, enabling, disabling and
 * deletion. State flows one way: the m_watch subscription calls render(), which hands the
 * provider's current state to the list view together with makeRow() as the row builder. Row
 * actions go to the notifier inside runGuarded(), so a failure becomes a snack bar, and the rows
 * themselves are not edited in place. Creation is a chain of two dialogs, where createAccount()
 * waits for the first and passes the new token to the second.
 */
#include "features/secrets_manager/presentation/machine_accounts_tab.h"

#include "core/error_reporter.h"
#include "core/l10n/locale_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/secrets_manager/domain/secrets_notifiers.h"
#include "features/secrets_manager/presentation/machine_account_dialogs.h"
#include "features/secrets_manager/presentation/secrets_failure_text.h"
#include "features/secrets_manager/presentation/secrets_list_body.h"
#include "features/secrets_manager/presentation/secrets_list_view.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Awaits `work` and ends its exception here as a message over the row. Both parameters are taken
// by value, so the coroutine frame owns them across the wait.
QCoro::Task<> runGuarded(QPointer<QWidget> row, QCoro::Task<> work)
{
    try {
        co_await std::move(work);
    } catch (...) {
        // The row can be deleted during the wait, for instance when the list is drawn again. The
        // QPointer is null then, and no message is shown.
        if (row)
            SnackBar::show(row, secretsFailureText(*AppLocalizations::of(row), std::current_exception()), true);
    }
}

// Works on a copy of the font, so family and weight stay as the caller had them and only the size
// becomes 12 pixels.
QFont smallFont(QFont font)
{
    font.setPixelSize(12);
    return font;
}

} // namespace

// Both callbacks registered at the end reach render(), which uses m_view, so the view has to be
// built before them.
MachineAccountsTab::MachineAccountsTab(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("machineAccountsTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SecretsListView(this);
    layout->addWidget(m_view);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("usageCard"));
    ColorRoles::setRole(card, ColorRoles::kCard);
    auto *cardColumn = new QVBoxLayout(card);
    auto *hintRow = new QHBoxLayout;
    auto *info = new QLabel(card);
    info->setPixmap(SvgIcon::pixmap(QStringLiteral("info"), AppTheme::scheme().primary, 20, devicePixelRatioF()));
    m_hint = new QLabel(card);
    m_hint->setObjectName(QStringLiteral("usageHint"));
    m_hint->setWordWrap(true);
    m_hint->setFont(smallFont(m_hint->font()));
    hintRow->addWidget(info, 0, Qt::AlignTop);
    hintRow->addWidget(m_hint, 1);
    cardColumn->addLayout(hintRow);
    auto *usage = new QLabel(QStringLiteral("GET /api/secrets/by-token\nX-Vexa-Secrets-Token: ") + tokenPlaceholder(),
                             card);
    usage->setObjectName(QStringLiteral("usageExample"));
    // The placeholder contains angle brackets. With the label's automatic format they could be
    // taken for tags and vanish from the example.
    usage->setTextFormat(Qt::PlainText);
    usage->setFont(smallFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    usage->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    usage->setWordWrap(true);
    cardColumn->addWidget(usage);
    m_view->addHeader(card);

    connect(m_view->addButton(), &QPushButton::clicked, this, &MachineAccountsTab::showNewAccountDialog);
    // The state passed in is ignored because render() reads the provider itself. That lets this
    // callback and the language callback below share one path.
    m_watch = m_container.listen(machineAccountsProvider, [this](const auto &) { render(); });
    // Rows hold text that was translated when they were built, so a language change has to end in
    // render() as well as in new header texts.
    bindLocalizations(this, [this, usage](const AppLocalizations &l) {
        m_hint->setText(l.secretsMachineAccountsHint());
        usage->setAccessibleName(l.secretsMachineAccountsHint());
        m_view->addButton()->setText(l.secretsNewMachineAccount());
        m_view->addButton()->setIcon(SvgIcon::icon(QStringLiteral("plus"), AppTheme::scheme().onPrimary, 18));
        render();
    });
}

QString MachineAccountsTab::tokenPlaceholder()
{
    return QStringLiteral("vexa_sm_<token-prefix>_<secret>");
}

// Starts the reload and returns without waiting for it. A changed list reaches the screen through
// the subscription, not through this call.
void MachineAccountsTab::refresh()
{
    launchReported(m_container.read(machineAccountsProvider.notifier).refresh(),
                   QStringLiteral("machine accounts refresh"));
}

// Without localizations there is nothing to draw with, so an early notification is dropped. The
// bindLocalizations callback calls render() again once texts are at hand.
void MachineAccountsTab::render()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    m_view->render<MachineAccount>(m_container.read(machineAccountsProvider), *l, l->secretsNoMachineAccounts(),
                                   [this](const MachineAccount &account) { return makeRow(account); });
}

// Collects the parts in a fixed order and joins them at the end, so a missing one leaves no stray
// separator. An account with an expiry, no recorded use and no project ids gives three parts and
// two separators. The prefix is added unconditionally, so the list has at least one part.
QString MachineAccountsTab::subtitle(const MachineAccount &account, const AppLocalizations &l)
{
    QStringList parts{l.commonLabelValue(l.secretsPrefix(), account.tokenPrefix)};
    // The day is taken after conversion to local time. An expiry at 23:30 UTC on 5 May reads as 6
    // May on a machine at UTC+2.
    if (account.expiresAt)
        parts << l.secretsExpiresOn(LocaleFormat::date(l, account.expiresAt->toLocalTime().date()));
    if (account.lastAccessedAt)
        parts << l.commonLabelValue(l.secretsLastUsed(), LocaleFormat::dateTimeWithSeconds(l, *account.lastAccessedAt));
    // An empty project list means that the account is not restricted, so it is spelled out rather
    // than left blank.
    if (account.projectIds.isEmpty())
        parts << l.secretsMachineAccountAllProjects();
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Builds a row from one snapshot of the account. The localizations are dereferenced without a test
// because render() has already returned if there are none. The actions capture copies of the
// account, since the reference need not outlive this call.
QWidget *MachineAccountsTab::makeRow(const MachineAccount &account)
{
    const auto l = AppLocalizations::of(this);
    const ColorScheme s = AppTheme::scheme();
    auto *row = new QFrame;
    row->setObjectName(QStringLiteral("machineAccountRow"));
    ColorRoles::setRole(row, ColorRoles::kCard);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 8, 6, 8);
    auto *icon = new QLabel(row);
    // A disabled account is marked three ways: this duller icon colour, the struck-out name and
    // the chip beside it.
    icon->setPixmap(
        SvgIcon::pixmap(QStringLiteral("chip"), account.disabled ? s.outline : s.primary, 22, devicePixelRatioF()));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    auto *name = new ElidedLabel(account.name, row);
    name->setObjectName(QStringLiteral("accountName"));
    QFont titleFont = name->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setStrikeOut(account.disabled);
    name->setFont(titleFont);
    titleRow->addWidget(name, 1);
    if (account.disabled) {
        auto *chip = new QLabel(l->secretsDisabled(), row);
        chip->setObjectName(QStringLiteral("disabledChip"));
        chip->setFont(smallFont(chip->font()));
        ColorRoles::setRole(chip, ColorRoles::kChip);
        titleRow->addWidget(chip);
    }
    texts->addLayout(titleRow);
    auto *sub = new QLabel(subtitle(account, *l), row);
    sub->setObjectName(QStringLiteral("accountSubtitle"));
    sub->setWordWrap(true);
    sub->setTextFormat(Qt::PlainText);
    ColorRoles::setRole(sub, ColorRoles::kMuted);
    sub->setFont(smallFont(sub->font()));
    texts->addWidget(sub);
    auto *menuButton = new QToolButton(row);
    menuButton->setObjectName(QStringLiteral("menuButton"));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setIcon(SvgIcon::icon(QStringLiteral("more-vert"), s.onSurfaceVariant, 18));
    menuButton->setAccessibleName(l->commonMenu());
    menuButton->setToolTip(l->commonMenu());
    // QToolButton::setMenu() does not take ownership, so the button is made the menu's parent to
    // have it deleted with the row.
    auto *menu = new QMenu(menuButton);
    QAction *toggleAction = menu->addAction(account.disabled ? l->secretsEnable() : l->secretsDisable());
    toggleAction->setObjectName(QStringLiteral("toggleAction"));
    QAction *deleteAction = menu->addAction(l->commonDelete());
    deleteAction->setObjectName(QStringLiteral("deleteAction"));
    menuButton->setMenu(menu);
    line->addWidget(icon);
    line->addLayout(texts, 1);
    line->addWidget(menuButton);
    // The row is the context object, so the connection ends with it. The new state is the opposite
    // of the one the row was built with: for a disabled account save() gets false, which enables
    // it.
    connect(toggleAction, &QAction::triggered, row, [this, row, account] {
        launchReported(
            runGuarded(row, m_container.read(machineAccountsProvider.notifier).save(!account.disabled, account.id)),
            QStringLiteral("machine account toggle"));
    });
    // Nothing is removed until the dialog is confirmed. The localizations are fetched at the
    // click, so the question appears in the language in use at that moment, and the confirmed step
    // carries only the id.
    connect(deleteAction, &QAction::triggered, row, [this, row, account] {
        const auto l = AppLocalizations::of(this);
        QDialog *dialog = SmallDialogs::confirm(
            row, l->secretsDeleteMachineAccount(), l->secretsDeleteMachineAccountConfirm(account.name),
            l->secretsCancel(), l->commonDelete(), true, [this, row, id = account.id] {
                launchReported(runGuarded(row, m_container.read(machineAccountsProvider.notifier).remove(id)),
                               QStringLiteral("machine account delete"));
            });
        dialog->setObjectName(QStringLiteral("deleteMachineAccountDialog"));
    });
    return row;
}

void MachineAccountsTab::showNewAccountDialog()
{
    launchReported(createAccount(), QStringLiteral("new machine account"));
}

QCoro::Task<> MachineAccountsTab::createAccount()
{
    // The tab and its child dialog can both be destroyed during the wait. After it, neither may be
    // touched before its QPointer has been tested.
    QPointer<MachineAccountsTab> self(this);
    QPointer<NewMachineAccountDialog> dialog = new NewMachineAccountDialog(m_container, this);
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int answer = co_await answering;
    // The token is read before the dialog goes (it goes with the tab otherwise).
    std::optional<QString> token;
    if (dialog) {
        // Both conditions are needed: an accepted answer and an account to read from. After a
        // cancelled dialog `token` stays empty and the second dialog is not opened.
        if (const auto created = dialog->created(); created && answer == QDialog::Accepted)
            token = created->token;
        // Deletion is deferred because this code may be running inside a signal of the dialog
        // itself.
        dialog->deleteLater();
    }
    if (self && token)
        showTokenDialog(*token);
}

// open() returns at once and no pointer is kept, so the dialog has to delete itself when it
// closes.
void MachineAccountsTab::showTokenDialog(const QString &token)
{
    auto *dialog = new MachineTokenDialog(m_container, token, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
