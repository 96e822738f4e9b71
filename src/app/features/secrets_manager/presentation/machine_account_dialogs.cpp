/*
 * Provides two dialogs: one gathers a name, the allowed projects and an optional expiry day and
 * creates a machine account, the other shows a token until the user confirms having seen it. The
 * first starts loading the projects at the end of its constructor, and create() does nothing until
 * that load has settled. From there submit() runs directly, or after a confirmation when no
 * project is ticked, and leaves the answer in m_result before accepting. Each coroutine holds a
 * QPointer to its dialog and checks it after a wait, since the dialog can be gone by then.
 */
#include "features/secrets_manager/presentation/machine_account_dialogs.h"

#include "core/error_reporter.h"
#include "core/l10n/locale_format.h"
#include "core/services/secret_clipboard.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/secrets_manager/domain/secrets_notifiers.h"
#include "features/secrets_manager/presentation/secrets_dialog_frame.h"
#include "features/secrets_manager/presentation/secrets_failure_text.h"
#include "platform/clock/clock.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The label has no parent yet: the caller has to place it in a layout, whose widget then owns it.
// Plain text keeps characters such as "<" in a message from being read as markup.
QLabel *wrapped(const char *name)
{
    auto *label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *heading(QWidget *dialog)
{
    auto *title = new QLabel(dialog);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::titleFont(18));
    title->setWordWrap(true);
    return title;
}

} // namespace

NewMachineAccountDialog::NewMachineAccountDialog(ProviderContainer &container, QWidget *parent)
    : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("newMachineAccountDialog"));
    auto *outer = new QVBoxLayout(this);
    QLabel *title = heading(this);
    outer->addWidget(title);
    m_frame = SecretsDialogFrame::build(this, outer, "createButton");
    QVBoxLayout *column = m_frame.column;
    auto *nameLabel = new QLabel;
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("accountNameField"));
    nameLabel->setBuddy(m_name);
    column->addWidget(nameLabel);
    column->addWidget(m_name);
    auto *allowed = new QLabel;
    QFont bold = allowed->font();
    bold.setWeight(QFont::DemiBold);
    allowed->setFont(bold);
    column->addSpacing(8);
    column->addWidget(allowed);

    auto *projectsHost = new QWidget;
    // One of four pages shows at a time: loading, failure with retry, the note that all projects
    // apply, or the checkboxes. loadProjects and showProjects switch between them.
    m_projectsStack = new QStackedLayout(projectsHost);
    m_projectsLoading = wrapped("projectsLoading");
    ColorRoles::setRole(m_projectsLoading, ColorRoles::kMuted);
    m_projectsFailure = new QWidget;
    auto *failureRow = new QHBoxLayout(m_projectsFailure);
    failureRow->setContentsMargins(0, 0, 0, 0);
    m_projectsError = wrapped("projectsError");
    ColorRoles::setRole(m_projectsError, ColorRoles::kErrorText);
    m_retryProjects = new QPushButton;
    m_retryProjects->setObjectName(QStringLiteral("retryProjectsButton"));
    m_retryProjects->setProperty(AppTheme::kVariantProperty, "text");
    // Push buttons in a QDialog are auto-default. With that off, Enter in the name field cannot
    // end up pressing this button; the same holds for the expiry button below.
    m_retryProjects->setAutoDefault(false);
    failureRow->addWidget(m_projectsError, 1);
    failureRow->addWidget(m_retryProjects, 0, Qt::AlignTop);
    m_allProjects = wrapped("allProjectsText");
    m_checks = new QWidget;
    m_checksLayout = new QVBoxLayout(m_checks);
    m_checksLayout->setContentsMargins(0, 0, 0, 0);
    // The first widget added becomes the current page, so the stack starts with the loading text.
    for (QWidget *w : std::initializer_list<QWidget *>{m_projectsLoading, m_projectsFailure, m_allProjects, m_checks})
        m_projectsStack->addWidget(w);
    column->addWidget(projectsHost);

    column->addSpacing(8);
    auto *expiryRow = new QHBoxLayout;
    m_expiryText = wrapped("expiryText");
    m_pickExpiry = new QPushButton;
    m_pickExpiry->setObjectName(QStringLiteral("pickExpiryButton"));
    m_pickExpiry->setProperty(AppTheme::kVariantProperty, "text");
    m_pickExpiry->setAutoDefault(false);
    m_clearExpiry = new QToolButton;
    m_clearExpiry->setObjectName(QStringLiteral("clearExpiryButton"));
    m_clearExpiry->setAutoRaise(true);
    expiryRow->addWidget(m_expiryText, 1);
    expiryRow->addWidget(m_pickExpiry);
    expiryRow->addWidget(m_clearExpiry);
    column->addLayout(expiryRow);
    column->addStretch();
    m_frame.fitHeight(260);
    connect(m_frame.confirm, &QPushButton::clicked, this, &NewMachineAccountDialog::create);
    connect(m_pickExpiry, &QPushButton::clicked, this, &NewMachineAccountDialog::pickExpiry);
    // Clearing takes the same way as picking, so the text and the visibility of this button follow
    // the value.
    connect(m_clearExpiry, &QToolButton::clicked, this, [this] { setExpiryDay(std::nullopt); });
    connect(m_retryProjects, &QPushButton::clicked, this,
            [this] { launchReported(loadProjects(), QStringLiteral("machine account projects")); });

    // The local labels are captured as copied pointers because the callback may run after the
    // constructor has returned; the widgets themselves belong to the dialog.
    bindLocalizations(this, parent, [=, this](const AppLocalizations &l) {
        setWindowTitle(l.secretsNewMachineAccount());
        title->setText(l.secretsNewMachineAccount());
        nameLabel->setText(l.secretsMachineAccountName());
        m_name->setAccessibleName(l.secretsMachineAccountName());
        allowed->setText(l.secretsAllowedProjects());
        m_projectsLoading->setText(l.secretsLoadingProjects());
        m_retryProjects->setText(l.secretsRetryProjects());
        m_retryProjects->setAccessibleName(l.secretsRetryProjects());
        m_retryProjects->setIcon(SvgIcon::icon(QStringLiteral("refresh"), AppTheme::scheme().primary, 18));
        m_allProjects->setText(l.secretsMachineAccountAllProjects());
        m_pickExpiry->setText(l.secretsChooseExpiry());
        m_pickExpiry->setIcon(SvgIcon::icon(QStringLiteral("calendar"), AppTheme::scheme().primary, 18));
        m_clearExpiry->setIcon(SvgIcon::icon(QStringLiteral("close"), AppTheme::scheme().onSurfaceVariant, 18));
        m_clearExpiry->setToolTip(l.commonClear());
        m_clearExpiry->setAccessibleName(l.commonClear());
        m_frame.cancel->setText(l.secretsCancel());
        m_frame.confirm->setText(l.secretsCreate());
        m_frame.confirm->setAccessibleName(l.secretsCreate());
        // The expiry line contains a formatted date, so it has to be rebuilt with the other texts.
        renderExpiry();
    });
    renderState();
    renderExpiry();
    m_name->setFocus();
    // Comes last because the task starts at once: up to its first wait it runs inside the
    // constructor and already uses the stack and the frame.
    launchReported(loadProjects(), QStringLiteral("machine account projects"));
}

// Serves both the first load and the retry button. It reloads the shared list of projects, not a
// private copy, and shows what the provider holds afterwards.
QCoro::Task<> NewMachineAccountDialog::loadProjects()
{
    QPointer<NewMachineAccountDialog> self(this);
    ProviderContainer &container = m_container;
    // Blocks create() during a retry as well, until the new outcome is known.
    m_projectsSettled = false;
    m_projectsStack->setCurrentWidget(m_projectsLoading);
    renderState();
    co_await container.read(secretsProjectsProvider.notifier).refresh();
    if (!self)
        co_return;
    // refresh() does not throw when the fetch fails but stores the failure in the provider, so the
    // outcome is read from its state and not caught here.
    const AsyncValue<QList<SecretsProject>> projects = container.read(secretsProjectsProvider);
    if (projects.hasValue()) {
        showProjects(projects.value());
    } else if (projects.hasError()) {
        // No project can be offered; an account for all of them is still possible, after the
        // confirmation that any account without a project gets.
        m_projectsError->setText(secretsFailureText(*AppLocalizations::of(this), projects.exception()));
        m_projectsStack->setCurrentWidget(m_projectsFailure);
        m_projectsSettled = true;
        renderState();
    }
}

// Rebuilds the checkboxes from the given list and marks the load as settled. Earlier ticks are
// dropped together with the boxes that showed them.
void NewMachineAccountDialog::showProjects(const QList<SecretsProject> &projects)
{
    const auto l = AppLocalizations::of(this);
    // A retry lists them anew.
    m_chosen.clear();
    // takeAt hands over only the layout item. The checkbox still belongs to m_checks and would
    // stay there, so it is deleted separately, before the item that points to it.
    while (QLayoutItem *item = m_checksLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SecretsProject &project : projects) {
        auto *check = new QCheckBox(project.name.isEmpty() ? l->secretsProjectUnnamed() : project.name, m_checks);
        check->setObjectName(QStringLiteral("projectCheck"));
        check->setProperty("projectId", project.id);
        // The id is copied into the handler because `project` refers to a list that need not
        // outlive this call. Removing before appending keeps an id in m_chosen at most once, in
        // the order of ticking: ticking A and B, then unticking and ticking A again, gives B, A.
        connect(check, &QCheckBox::toggled, this, [this, id = project.id](bool on) {
            m_chosen.removeAll(id);
            if (on)
                m_chosen.append(id);
        });
        m_checksLayout->addWidget(check);
    }
    // With no projects there is nothing to tick, so m_chosen stays empty and create() will ask for
    // the confirmation.
    m_projectsStack->setCurrentWidget(projects.isEmpty() ? static_cast<QWidget *>(m_allProjects) : m_checks);
    m_projectsSettled = true;
    renderState();
}

// Passes both flags to the frame. Call it after changing either of them while the dialog stays
// open; the success path of submit() can leave it out because it closes the dialog.
void NewMachineAccountDialog::renderState()
{
    m_frame.setBusy(m_busy, m_projectsSettled);
}

void NewMachineAccountDialog::setExpiryDay(std::optional<QDate> day)
{
    // The expiry is the start of the chosen day in local time, not its end. Picking 10 March at
    // UTC+1 means 9 March 23:00 UTC, which is why renderExpiry goes back to local time before
    // taking the date: the UTC date would show the day before.
    m_expiry = day ? std::optional<QDateTime>(QDateTime(*day, QTime(0, 0), Qt::LocalTime)) : std::nullopt;
    renderExpiry();
}

void NewMachineAccountDialog::renderExpiry()
{
    const auto l = AppLocalizations::of(this);
    // Without localizations there is no text to set yet; the callback bound in the constructor
    // calls this method again.
    if (!l)
        return;
    m_expiryText->setText(m_expiry ? l->secretsExpiresOn(LocaleFormat::date(*l, m_expiry->toLocalTime().date()))
                                   : l->secretsNoExpiry());
    m_clearExpiry->setVisible(m_expiry.has_value());
}

// Opens the calendar and returns without waiting for an answer; chooseExpiry receives it and
// stores the day.
void NewMachineAccountDialog::pickExpiry()
{
    const auto l = AppLocalizations::of(this);
    // "Today" is the local day, the same reckoning as in setExpiryDay; near midnight the UTC day
    // could be a different one.
    const QDate today = m_container.read(clockProvider).now().toLocalTime().date();
    auto *picker = new QDialog(this);
    picker->setObjectName(QStringLiteral("expiryPicker"));
    picker->setWindowTitle(l->secretsChooseExpiry());
    auto *column = new QVBoxLayout(picker);
    auto *calendar = new QCalendarWidget(picker);
    calendar->setObjectName(QStringLiteral("expiryCalendar"));
    // The picker is a window of its own and does not inherit the page's locale: month and day
    // names follow the catalogue's language.
    calendar->setLocale(QLocale(l->catalogueLocale()));
    calendar->setAccessibleName(l->secretsChooseExpiry());
    // The range is set first, because the selected date has to lie within it. The preselection is
    // 30 days ahead: on 15 January it is 14 February.
    calendar->setDateRange(firstPickableDay(today), lastPickableDay(today));
    calendar->setSelectedDate(today.addDays(30));
    column->addWidget(calendar);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(l->secretsCancel(), picker);
    cancel->setProperty(AppTheme::kVariantProperty, "text");
    cancel->setAutoDefault(false);
    auto *pick = new QPushButton(l->secretsChooseExpiry(), picker);
    pick->setObjectName(QStringLiteral("pickButton"));
    pick->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(pick);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, picker, &QDialog::reject);
    connect(pick, &QPushButton::clicked, picker, &QDialog::accept);
    // A double click or Enter on a day counts like the pick button.
    connect(calendar, &QCalendarWidget::activated, picker, &QDialog::accept);
    launchReported(chooseExpiry(picker, calendar), QStringLiteral("machine account expiry"));
    calendar->setFocus();
}

// Waits for the picker and takes over its day. The picker is a child of this dialog, so both can
// vanish during the wait; the guarded pointers then read as null and nothing is stored.
QCoro::Task<> NewMachineAccountDialog::chooseExpiry(QPointer<QDialog> picker, QPointer<QCalendarWidget> calendar)
{
    QPointer<NewMachineAccountDialog> self(this);
    QCoro::Task<int> answering = awaitDialog(picker);
    const int answer = co_await answering;
    // The day is read before the picker goes (it goes with this dialog otherwise).
    std::optional<QDate> day;
    if (picker) {
        if (answer == QDialog::Accepted && calendar)
            day = calendar->selectedDate();
        // Deleted later and not at once, since the picker may still be handling the signal that
        // resumed this task. Without it, each opening would leave a hidden picker behind until
        // this dialog goes.
        picker->deleteLater();
    }
    // A cancelled picker leaves an expiry chosen earlier as it was; removing it is the clear
    // button's job.
    if (self && day)
        setExpiryDay(day);
}

// Checks the input and decides whether a confirmation is needed before submit().
void NewMachineAccountDialog::create()
{
    // While the projects are still loading, an empty m_chosen does not yet mean that the user
    // wants none, so nothing may be sent.
    if (m_busy || !m_projectsSettled)
        return;
    // "  ci  " is sent as "ci"; a name of spaces only becomes empty and the click has no effect.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    if (!m_chosen.isEmpty()) {
        submit(name);
        return;
    }
    // Without a project the token reads every secret of the user: never by oversight.
    const auto l = AppLocalizations::of(this);
    // create() does not wait for the answer: submit() runs from the callback. The name is the one
    // copied here, while the expiry and the projects are read when submit() runs.
    QDialog *confirm = SmallDialogs::confirm(this, l->secretsUnrestrictedTitle(), l->secretsUnrestrictedMessage(),
                                             l->secretsCancel(), l->secretsUnrestrictedConfirm(), false,
                                             [this, name] { submit(name); });
    confirm->setObjectName(QStringLiteral("unrestrictedDialog"));
}

void NewMachineAccountDialog::submit(const QString &name)
{
    // Checked again, because the confirmation calls this method some time after create() made its
    // own check.
    if (m_busy)
        return;
    m_busy = true;
    renderState();
    // `accounts` is read only before the first wait (a task starts at once), while the caller's reference
    // holds.
    auto task = [](QPointer<NewMachineAccountDialog> self, MachineAccountsNotifier &accounts,
                   std::optional<QDateTime> expiry, QString name, QStringList projects) -> QCoro::Task<> {
        try {
            // Returns only after the list of accounts has been reloaded too, so the dialog stays
            // busy until then.
            MachineAccountWithToken created = co_await accounts.create(expiry, name, projects);
            if (self) {
                // Stored before accept(), so that whoever reacts to the accepted dialog already
                // finds the token.
                self->m_result = std::move(created);
                self->m_busy = false;
                self->accept();
            }
        } catch (...) {
            if (self) {
                // The dialog stays open with its entries, and the user can try again after reading
                // the message.
                self->m_busy = false;
                self->renderState();
                SnackBar::show(self, secretsFailureText(*AppLocalizations::of(self), std::current_exception()), true);
            }
        }
    };
    // The lambda captures nothing, because its closure is gone once submit() returns while the
    // task may still be waiting. Parameters live in the coroutine's own frame, so the expiry, name
    // and projects are copies taken now.
    launchReported(task(this, m_container.read(machineAccountsProvider.notifier), m_expiry, name, m_chosen),
                   QStringLiteral("machine account create"));
}

// `parent` must not be null, as the texts are looked up through it, here and again after copying.
// `container` is kept by reference in the copy handler and has to outlive the dialog. The texts
// are set once and do not follow a later change of language.
MachineTokenDialog::MachineTokenDialog(ProviderContainer &container, const QString &token, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("machineTokenDialog"));
    // Takes away the title bar's close button; closeEvent covers the other ways a window system
    // can ask for closing.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    const auto l = AppLocalizations::of(parent);
    setWindowTitle(l->secretsTokenTitle());
    auto *column = new QVBoxLayout(this);
    QLabel *title = heading(this);
    title->setText(l->secretsTokenTitle());
    column->addWidget(title);
    QLabel *warning = wrapped("tokenWarning");
    warning->setText(l->secretsTokenWarning());
    column->addWidget(warning);
    auto *box = new QLabel(token);
    box->setObjectName(QStringLiteral("tokenText"));
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    box->setTextFormat(Qt::PlainText);
    // Not selectable: a selection would reach the X11 primary selection, out of the clipboard
    // service's reach; the copy button copies the token.
    box->setWordWrap(true);
    ColorRoles::setRole(box, ColorRoles::kCard);
    box->setMargin(12);
    box->setAccessibleName(l->secretsTokenTitle());
    column->addWidget(box);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *copy = new QPushButton(SvgIcon::icon(QStringLiteral("copy"), AppTheme::scheme().primary, 18),
                                 l->secretsTokenCopy());
    copy->setObjectName(QStringLiteral("copyTokenButton"));
    copy->setProperty(AppTheme::kVariantProperty, "text");
    copy->setAccessibleName(l->secretsTokenCopy());
    // Leaves Enter to the default button, which confirms and does not copy.
    copy->setAutoDefault(false);
    auto *understood = new QPushButton(l->commonUnderstood());
    understood->setObjectName(QStringLiteral("understoodButton"));
    understood->setDefault(true);
    row->addWidget(copy);
    row->addWidget(understood);
    column->addLayout(row);
    // Copying goes through the clipboard service and leaves the dialog open, so the token can be
    // copied more than once.
    connect(copy, &QPushButton::clicked, this, [this, &container, token] {
        container.read(secretClipboardProvider).copy(token);
        SnackBar::show(this, AppLocalizations::of(parentWidget())->commonCopied());
    });
    connect(understood, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(480);
}

// Refuses to close until the token has been acknowledged. The result of a dialog starts as
// Rejected and accept(), connected to the understood button, turns it into Accepted; a close
// request before that is ignored.
void MachineTokenDialog::closeEvent(QCloseEvent *event)
{
    if (result() != QDialog::Accepted)
        event->ignore();
}
