#include "features/emergency_access/presentation/emergency_access_page.h"

#include "core/error_reporter.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/themed_background.h"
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
#include <QStackedWidget>
#include <QVBoxLayout>

EmergencyAccessPage::EmergencyAccessPage(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("emergencyAccessPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The same bar as the pages opened over the settings page, so that its title sits where theirs do.
    m_bar = new PageAppBar(static_cast<QWidget *>(this));
    outer->addWidget(m_bar);
    connect(m_bar, &PageAppBar::backRequested, this, &EmergencyAccessPage::closeRequested);

    m_body = new QStackedWidget;
    m_loading = BusyIndicator::centredPage();
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setProperty(AppTheme::kRoleProperty, "error-text");
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setSpacing(12);
    m_body->addWidget(m_loading);
    m_body->addWidget(m_error);
    m_body->addWidget(new CenteredScrollLayout(m_list, nullptr, 640));
    outer->addWidget(new ThemedBackground(m_body), 1);

    // The floating button floats over the body's lower right corner.
    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("addContactButton"));
    connect(m_add, &QPushButton::clicked, this, &EmergencyAccessPage::openInviteDialog);

    // Each opening loads the list anew instead of showing one an earlier page left behind.
    m_container.invalidate(emergencyAccessProvider);
    m_subscription = m_container.listen(emergencyAccessProvider, [this](const auto &) { render(); });

    bindLocalizations(this, [this](const AppLocalizations &l10n) {
        m_bar->setTexts(l10n.emergencyPageTitle(), l10n.commonBack());
        m_add->setText(l10n.emergencyAddContact());
        m_add->setAccessibleName(l10n.emergencyAddContact());
        m_add->setIcon(SvgIcon::icon(QStringLiteral("person"), AppTheme::scheme(this).onPrimary));
        render();
    });
}

void EmergencyAccessPage::render()
{
    const auto l10n = AppLocalizations::of(this);
    const AsyncValue<QList<EmergencyContact>> state = m_container.read(emergencyAccessProvider);
    placeAddButton();
    if (state.isLoading()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (state.hasError()) {
        m_error->setText(l10n->emergencyError(failureText(*l10n, state.exception())));
        m_body->setCurrentIndex(1);
        return;
    }
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ColorScheme scheme = AppTheme::scheme(this);
    auto *intro = new QFrame;
    intro->setProperty(AppTheme::kRoleProperty, "card");
    auto *introRow = new QHBoxLayout(intro);
    auto *shield = new QLabel;
    shield->setPixmap(SvgIcon::pixmap(QStringLiteral("shield"), scheme.primary, 28, devicePixelRatioF()));
    auto *introText = new QLabel(l10n->emergencyIntro());
    introText->setWordWrap(true);
    introRow->addWidget(shield, 0, Qt::AlignTop);
    introRow->addWidget(introText, 1);
    m_listLayout->addWidget(intro);

    const QList<EmergencyContact> contacts = state.value();
    if (contacts.isEmpty()) {
        auto *empty = new QLabel(l10n->emergencyEmpty());
        empty->setObjectName(QStringLiteral("emptyState"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setProperty(AppTheme::kRoleProperty, "muted");
        auto *icon = new QLabel;
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(SvgIcon::pixmap(QStringLiteral("person"), scheme.onSurfaceVariant, 64, devicePixelRatioF()));
        m_listLayout->addSpacing(32);
        m_listLayout->addWidget(icon);
        m_listLayout->addWidget(empty);
    }
    const QDateTime now = m_container.read(clockProvider).now().toUTC();
    for (const EmergencyContact &contact : contacts) {
        auto *card = new EmergencyContactCard(contact, now, *l10n);
        connect(card, &EmergencyContactCard::actionRequested, this, [this, card](EmergencyContactCard::Action action) {
            launchReported(runAction(card, action), QStringLiteral("emergency action"));
        });
        m_listLayout->addWidget(card);
    }
    m_listLayout->addSpacing(80); // room below the last card for the floating button
    m_listLayout->addStretch();
    m_body->setCurrentIndex(2);
}

void EmergencyAccessPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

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

QCoro::Task<> EmergencyAccessPage::invite()
{
    QPointer<EmergencyAccessPage> self(this);
    QPointer<InviteContactDialog> dialog = new InviteContactDialog(m_container, this);
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int answer = co_await answering;
    std::optional<QString> token;
    if (dialog && answer == QDialog::Accepted && dialog->result())
        token = dialog->result()->token;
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
    const EmergencyContact contact = card->contact();
    EmergencyAccessNotifier &notifier = m_container.read(emergencyAccessProvider.notifier);
    std::function<QCoro::Task<>()> work;
    switch (action) {
    case EmergencyContactCard::Action::Confirm: {
        // The server hands us the contact's key; the user key is wrapped for it only once the
        // grantor has checked it against the contact's own device.
        const QByteArray spki = QByteArray::fromBase64(contact.granteePublicKey.value_or(QString()).toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
        if (contact.hasGranteePublicKey() && !spki.isEmpty()) {
            // A weak key is refused before anyone compares fingerprints: a match would not make it safe.
            const std::optional<int> bits = granteeKeyBits(spki);
            if (bits && *bits < kMinimumGranteeKeyBits) {
                const auto l10n = AppLocalizations::of(this);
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
        QCoro::Task<bool> asking = confirmEmergencyContactRemoval(this, contact.granteeName);
        const bool confirmed = co_await asking;
        if (!confirmed || !self)
            co_return;
        work = [&notifier, contact] { return notifier.remove(contact.id); };
        break;
    }
    }
    auto guard = [](QPointer<EmergencyAccessPage> page, QPointer<EmergencyContactCard> card,
                    QCoro::Task<> work) -> QCoro::Task<> {
        try {
            co_await std::move(work);
            // The reload replaces the cards: "Done" only when this card is still shown.
            if (page && card)
                SnackBar::show(page, AppLocalizations::of(page)->emergencyActionDone());
        } catch (...) {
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
