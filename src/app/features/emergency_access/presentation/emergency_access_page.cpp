/*
 * Shows the contact list and leads the user through inviting, confirming, approving, rejecting and
 * removing. The provider's state drives render(), which rebuilds the cards; a card's signal starts
 * runAction(), which asks any needed question and then calls the notifier. The notifier reloads
 * the list, and that brings the page back to render(). Dialogs and requests suspend these
 * coroutines, during which the page or a card may be destroyed, so both are watched through
 * QPointer and tested after waiting.
 */
#include "features/emergency_access/presentation/emergency_access_page.h"

#include "core/error_reporter.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/page_state_frame.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/emergency_access/domain/emergency_access_notifier.h"
#include "features/emergency_access/presentation/emergency_dialogs.h"
#include "features/emergency_access/presentation/invite_contact_dialog.h"
#include "l10n/app_localizations.h"
#include "platform/clock/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

EmergencyAccessPage::EmergencyAccessPage(QWidget *host, ProviderContainer &container)
    : AppBarPage(host, QStringLiteral("emergencyAccessPage")), m_container(container)
{
    auto *list = new QWidget;
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setSpacing(12);
    // The list in a centred column, 640 px wide at most.
    m_frame = new PageStateFrame(list, {640, QMargins(24, 32, 24, 32), 0}, {});
    // A list that could not be loaded is told in the error colour.
    ColorRoles::setRole(m_frame->findChild<QLabel *>(PageStateFrame::Names().error), ColorRoles::kErrorText);
    setBody(m_frame);

    // The floating button floats over the body's lower right corner.
    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("addContactButton"));
    connect(m_add, &QPushButton::clicked, this, &EmergencyAccessPage::openInviteDialog);

    // Each opening loads the list anew instead of showing one an earlier page left behind.
    m_container.invalidate(emergencyAccessProvider);
    m_subscription = m_container.listen(emergencyAccessProvider, [this](const auto &) { render(); });

    // The cards hold texts translated when they were built, so a change of language needs render()
    // besides the new bar and button texts.
    bindLocalizations(this, [this](const AppLocalizations &l10n) {
        bar()->setTexts(l10n.emergencyPageTitle(), l10n.commonBack());
        m_add->setText(l10n.emergencyAddContact());
        m_add->setAccessibleName(l10n.emergencyAddContact());
        m_add->setIcon(SvgIcon::icon(QStringLiteral("person"), AppTheme::scheme().onPrimary));
        render();
    });
}

EmergencyAccessPage *EmergencyAccessPage::open(QWidget *host, ProviderContainer &container)
{
    return openOver<EmergencyAccessPage>(host, container);
}

// Runs on every change of the list's state. The button is placed again too, because its size
// depends on its current text.
void EmergencyAccessPage::render()
{
    const auto l10n = AppLocalizations::of(this);
    placeAddButton();
    m_frame->render(
        m_container.read(emergencyAccessProvider),
        [&](const std::exception_ptr &failure) { return l10n->emergencyError(failureText(*l10n, failure)); },
        [this](const QList<EmergencyContact> &contacts) { return fillList(contacts); });
}

// Rebuilds everything from scratch instead of updating cards in place, so a pointer to a card does
// not outlive the next call.
bool EmergencyAccessPage::fillList(const QList<EmergencyContact> &contacts)
{
    const auto l10n = AppLocalizations::of(this);
    // A layout item does not own its widget, so both are deleted. Spacers have no widget, and
    // deleting null does nothing. Deleting at once also clears the QPointers that runAction()
    // holds to the old cards.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ColorScheme scheme = AppTheme::scheme();
    auto *intro = new QFrame;
    ColorRoles::setRole(intro, ColorRoles::kCard);
    auto *introRow = new QHBoxLayout(intro);
    auto *shield = new QLabel;
    shield->setPixmap(SvgIcon::pixmap(QStringLiteral("shield"), scheme.primary, 28, devicePixelRatioF()));
    auto *introText = new QLabel(l10n->emergencyIntro());
    introText->setWordWrap(true);
    introRow->addWidget(shield, 0, Qt::AlignTop);
    introRow->addWidget(introText, 1);
    m_listLayout->addWidget(intro);

    if (contacts.isEmpty()) {
        auto *empty = new QLabel(l10n->emergencyEmpty());
        empty->setObjectName(QStringLiteral("emptyState"));
        empty->setAlignment(Qt::AlignCenter);
        ColorRoles::setRole(empty, ColorRoles::kMuted);
        auto *icon = new QLabel;
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(SvgIcon::pixmap(QStringLiteral("person"), scheme.onSurfaceVariant, 64, devicePixelRatioF()));
        m_listLayout->addSpacing(32);
        m_listLayout->addWidget(icon);
        m_listLayout->addWidget(empty);
    }
    // One instant is read for the whole list, so that all countdowns are measured from the same
    // moment.
    const QDateTime now = m_container.read(clockProvider).now().toUTC();
    for (const EmergencyContact &contact : contacts) {
        auto *card = new EmergencyContactCard(contact, now, *l10n);
        // The raw pointer is good here because the card itself is emitting; runAction() receives
        // it as a QPointer, since the card may vanish during the waits that follow.
        connect(card, &EmergencyContactCard::actionRequested, this, [this, card](EmergencyContactCard::Action action) {
            launchReported(runAction(card, action), QStringLiteral("emergency action"));
        });
        m_listLayout->addWidget(card);
    }
    m_listLayout->addSpacing(80); // room below the last card for the floating button
    m_listLayout->addStretch();
    // The intro stands above an empty list too.
    return true;
}

void EmergencyAccessPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Keeps 24 px to the right and lower edges: on an 800 by 600 page a 160 by 40 button goes to (616,
// 536). The button is in no layout, so each change of page size or text has to come through here.
void EmergencyAccessPage::placeAddButton()
{
    m_add->adjustSize();
    m_add->move(width() - m_add->width() - 24, height() - m_add->height() - 24);
    m_add->raise();
}

void EmergencyAccessPage::openInviteDialog()
{
    launchReported(invite(), QStringLiteral("emergency invitation"));
}

// Runs the dialog and then the token sheet in sequence; a cancelled dialog ends it without a
// message.
QCoro::Task<> EmergencyAccessPage::invite()
{
    QPointer<EmergencyAccessPage> self(this);
    // The dialog is a child of the page, so it can be destroyed with the page while the answer is
    // awaited. The QPointer makes that visible.
    QPointer<InviteContactDialog> dialog = new InviteContactDialog(m_container, this);
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int answer = co_await answering;
    std::optional<QString> token;
    // The token is copied out before the dialog is deleted below, as the result belongs to the
    // dialog.
    if (dialog && answer == QDialog::Accepted && dialog->result())
        token = dialog->result()->token;
    // Deleted on every outcome of the answer; if the dialog is already gone the pointer is null
    // and this does nothing.
    delete dialog.data();
    if (!token || !self)
        co_return;
    QCoro::Task<> showing = showEmergencyTokenSheet(this, m_container, *token);
    co_await showing;
}

QCoro::Task<> EmergencyAccessPage::runAction(QPointer<EmergencyContactCard> card, EmergencyContactCard::Action action)
{
    if (!card)
        co_return;
    QPointer<EmergencyAccessPage> self(this);
    // A copy, because a reload can delete the card while a question is open.
    const EmergencyContact contact = card->contact();
    EmergencyAccessNotifier &notifier = m_container.read(emergencyAccessProvider.notifier);
    // The switch only chooses the work. It is started after all questions are answered, so every
    // early return leaves the server untouched.
    std::function<QCoro::Task<>()> work;
    switch (action) {
    case EmergencyContactCard::Action::Confirm: {
        // The server hands us the contact's key; the user key is wrapped for it only once the
        // grantor has checked it against the contact's own device.
        const QByteArray spki = QByteArray::fromBase64(contact.granteePublicKey.value_or(QString()).toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
        // With a missing or undecodable key there is nothing to compare. The questions are skipped
        // and confirmContact() throws the matching error, which is shown below.
        if (contact.hasGranteePublicKey() && !spki.isEmpty()) {
            // A weak key is refused before anyone compares fingerprints: a match would not make it safe.
            const std::optional<int> bits = granteeKeyBits(spki);
            // A key that is not readable as RSA has no bit count and passes on to the question;
            // confirmContact() then refuses it.
            if (bits && *bits < kMinimumGranteeKeyBits) {
                const auto l10n = AppLocalizations::of(this);
                // Formatted with the language's digit grouping, so English shows 2,048.
                const QString minimum = QLocale(l10n->catalogueLocale()).toString(kMinimumGranteeKeyBits);
                SnackBar::show(this, l10n->emergencyKeyTooWeak(contact.granteeName, minimum), true);
                co_return;
            }
            QCoro::Task<bool> asking = confirmEmergencyKeyFingerprint(this, contact.granteeName,
                                                                      emergencyKeyFingerprint(spki));
            const bool matches = co_await asking;
            if (!matches || !self)
                co_return;
        }
        work = [&notifier, contact] { return notifier.confirmContact(contact); };
        break;
    }
    case EmergencyContactCard::Action::Approve:
        work = [&notifier, contact] { return notifier.approve(contact.id); };
        break;
    case EmergencyContactCard::Action::Reject:
        work = [&notifier, contact] { return notifier.reject(contact.id); };
        break;
    case EmergencyContactCard::Action::Remove: {
        // Removal is asked about first, whereas approving and rejecting start at once.
        QCoro::Task<bool> asking = confirmEmergencyContactRemoval(this, contact.granteeName);
        const bool confirmed = co_await asking;
        if (!confirmed || !self)
            co_return;
        work = [&notifier, contact] { return notifier.remove(contact.id); };
        break;
    }
    }
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine's frame, while captures would live in the lambda object.
    auto guard = [](QPointer<EmergencyAccessPage> page, QPointer<EmergencyContactCard> card,
                    QCoro::Task<> work) -> QCoro::Task<> {
        try {
            co_await std::move(work);
            // The reload replaces the cards: "Done" only when this card is still shown.
            if (page && card)
                SnackBar::show(page, AppLocalizations::of(page)->emergencyActionDone());
        } catch (...) {
            // A failure is shown even if the card has been replaced, as long as the page exists.
            // Only the action's own failure arrives here, because the notifier's refresh() keeps a
            // failed reload in the list's state.
            const std::exception_ptr failure = std::current_exception();
            if (page) {
                const auto l = AppLocalizations::of(page);
                SnackBar::show(page, l->emergencyError(failureText(*l, failure)), true);
            }
        }
    };
    QCoro::Task<> guarded = guard(this, card, work());
    co_await guarded;
}
