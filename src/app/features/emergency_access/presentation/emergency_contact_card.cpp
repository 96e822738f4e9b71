/*
 * Draws one contact as a card: a header with name, address and status badge, a row of chips, and a
 * row of buttons. Everything is built once in the constructor from the given contact, time and
 * texts, so a change needs a new card. The contact's status decides the badge, the countdown and
 * the buttons on offer. A click only emits actionRequested(); carrying the action out is left to
 * whoever listens.
 */
#include "features/emergency_access/presentation/emergency_contact_card.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString statusText(EmergencyAccessStatus status, const AppLocalizations &l10n)
{
    // There is no default case, so a compiler that checks enum switches can point out a status
    // added later. The return after it serves values outside the enum.
    switch (status) {
    case EmergencyAccessStatus::Invited: return l10n.emergencyStatusInvited();
    case EmergencyAccessStatus::Accepted: return l10n.emergencyStatusAccepted();
    case EmergencyAccessStatus::Confirmed: return l10n.emergencyStatusConfirmed();
    case EmergencyAccessStatus::RecoveryInitiated: return l10n.emergencyStatusRecoveryInitiated();
    case EmergencyAccessStatus::RecoveryApproved: return l10n.emergencyStatusRecoveryApproved();
    }
    return {};
}

// The colour role of the status's badge: the further the recovery has gone, the stronger.
const char *statusRole(EmergencyAccessStatus status)
{
    switch (status) {
    case EmergencyAccessStatus::Invited: return ColorRoles::kSurfaceHigh;
    case EmergencyAccessStatus::Accepted: return ColorRoles::kPrimaryContainer;
    case EmergencyAccessStatus::Confirmed: return ColorRoles::kSuccessContainer;
    case EmergencyAccessStatus::RecoveryInitiated: return ColorRoles::kWarningContainer;
    case EmergencyAccessStatus::RecoveryApproved: return ColorRoles::kError;
    }
    return ColorRoles::kSurfaceHigh;
}

// The frame is created without a parent; the caller must put it into a layout, which then gives it
// one.
QWidget *chip(const QString &icon, const QString &text, const char *colorRole, const QWidget *context)
{
    const QColor colour = ColorRoles::textColor(AppTheme::scheme(), colorRole);
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("infoChip"));
    ColorRoles::setRole(frame, ColorRoles::kChip);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    auto *glyph = new QLabel;
    // The pixel ratio comes from the context widget because the new label is not in a window yet.
    glyph->setPixmap(SvgIcon::pixmap(icon, colour, 16, context->devicePixelRatioF()));
    auto *label = new QLabel(text);
    ColorRoles::setRole(label, colorRole);
    row->addWidget(glyph);
    row->addWidget(label);
    // Gives assistive tools the chip's text on the frame itself, since the icon has none.
    frame->setAccessibleName(text);
    return frame;
}

} // namespace

// An accepted contact with a key gets Confirm and Remove, a started recovery gets Approve, Reject
// and Remove, and all else gets Remove alone. The order of the list is the order of the buttons.
QList<EmergencyContactCard::Action> EmergencyContactCard::actionsFor(const EmergencyContact &contact)
{
    QList<Action> actions;
    // Confirming wraps the vault key for the contact's public key, so it is not offered before
    // that key has arrived.
    if (contact.status == EmergencyAccessStatus::Accepted && contact.hasGranteePublicKey())
        actions << Action::Confirm;
    if (contact.status == EmergencyAccessStatus::RecoveryInitiated)
        actions << Action::Approve << Action::Reject;
    actions << Action::Remove;
    return actions;
}

EmergencyContactCard::EmergencyContactCard(const EmergencyContact &contact, const QDateTime &now,
                                           const AppLocalizations &l10n, QWidget *parent)
    : QFrame(parent), m_contact(contact)
{
    ColorRoles::setRole(this, ColorRoles::kCard);
    setObjectName(QStringLiteral("contactCard"));
    const ColorScheme scheme = AppTheme::scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);

    auto *header = new QHBoxLayout;
    auto *avatar = new QLabel;
    // The icon tells the access type at a glance: a shield for takeover, an eye for viewing. The
    // first chip below repeats it in words.
    avatar->setPixmap(SvgIcon::pixmap(contact.accessType == EmergencyAccessType::Takeover ? QStringLiteral("shield")
                                                                                          : QStringLiteral("eye"),
                                      scheme.primary, 28, devicePixelRatioF()));
    header->addWidget(avatar);
    auto *who = new QVBoxLayout;
    auto *name = new QLabel(contact.granteeName);
    name->setFont(AppTheme::titleFont(16));
    auto *email = new QLabel(contact.granteeEmail);
    ColorRoles::setRole(email, ColorRoles::kMuted);
    who->addWidget(name);
    who->addWidget(email);
    // The stretch of 1 gives the spare width to name and address, which pushes the badge to the
    // right edge.
    header->addLayout(who, 1);
    const QString status = statusText(contact.status, l10n);
    auto *badge = new QLabel(status);
    badge->setObjectName(QStringLiteral("statusBadge"));
    badge->setAccessibleName(status);
    Shapes::setShape(badge, Shapes::kTag);
    ColorRoles::setRole(badge, statusRole(contact.status));
    header->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *chips = new QHBoxLayout;
    chips->addWidget(chip(QStringLiteral("shield"),
                          contact.accessType == EmergencyAccessType::Takeover ? l10n.emergencyAccessTypeTakeover()
                                                                              : l10n.emergencyAccessTypeView(),
                          ColorRoles::kMuted, this));
    chips->addWidget(
        chip(QStringLiteral("calendar"), l10n.emergencyWaitDays(contact.waitTimeDays), ColorRoles::kMuted, this));
    // A count exists only for a started recovery with a known approval time, so reading
    // recoveryValidAt inside this block is valid.
    if (const std::optional<int> days = contact.daysUntilAutoApproval(now)) {
        // The count is 0 once the approval time has come and -1 a day later, while the server has
        // not yet approved: then the wait is over, and the chip says so. Less than an hour left
        // counts 0 too; that is still within a day.
        const bool waitOver = *contact.recoveryValidAt <= now;
        // With 30 hours left the count is 2 and is shown as it is. With 20 minutes left it is 0,
        // and the lower bound turns that into 1.
        const QString text = waitOver ? l10n.emergencyWaitOver() : l10n.emergencyDaysUntilApproval(std::max(*days, 1));
        QWidget *countdown = chip(QStringLiteral("warning"), text, ColorRoles::kErrorText, this);
        countdown->setObjectName(QStringLiteral("approvalCountdown"));
        chips->addWidget(countdown);
    }
    chips->addStretch();
    column->addLayout(chips);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    // The object names set below repeat from card to card, so a search for a button has to start
    // at its own card.
    for (Action action : actionsFor(contact)) {
        auto *button = new QPushButton;
        // The filled variant and the onPrimary icon colour suit Confirm and Approve; Reject and
        // Remove override both.
        QString text, icon, variant = QStringLiteral("filled");
        QColor iconColour = scheme.onPrimary;
        switch (action) {
        case Action::Confirm:
            text = l10n.emergencyActionConfirm(), icon = QStringLiteral("lock");
            button->setObjectName(QStringLiteral("confirmButton"));
            break;
        case Action::Approve:
            text = l10n.emergencyActionApprove(), icon = QStringLiteral("check");
            button->setObjectName(QStringLiteral("approveButton"));
            break;
        case Action::Reject:
            text = l10n.emergencyActionReject(), icon = QStringLiteral("close"), variant = QStringLiteral("outlined");
            iconColour = scheme.error;
            // The text takes the error role to match the icon, marking the action as a refusal.
            ColorRoles::setRole(button, ColorRoles::kErrorText);
            button->setObjectName(QStringLiteral("rejectButton"));
            break;
        case Action::Remove:
            text = l10n.emergencyActionDelete(), icon = QStringLiteral("trash"), variant = QStringLiteral("text");
            iconColour = scheme.error;
            ColorRoles::setRole(button, ColorRoles::kErrorText);
            button->setObjectName(QStringLiteral("removeButton"));
            break;
        }
        button->setText(text);
        button->setAccessibleName(text);
        button->setIcon(SvgIcon::icon(icon, iconColour));
        button->setProperty(AppTheme::kVariantProperty, variant);
        // The action is captured by value because the loop variable is gone by the time of the
        // click.
        connect(button, &QPushButton::clicked, this, [this, action] { Q_EMIT actionRequested(action); });
        actions->addWidget(button);
    }
    column->addLayout(actions);
}
