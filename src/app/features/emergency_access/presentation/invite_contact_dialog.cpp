/*
 * Collects a contact's name, email, access type and waiting time, sends the invitation and keeps
 * its result for whoever opened the dialog. The constructor builds the parts from top to bottom,
 * and each part hands bindLocalizations a callback that sets its texts. The send button leads to
 * submit, which validates, locks the buttons and starts a coroutine. On success the coroutine
 * stores the result and accepts the dialog; on failure it shows the error and unlocks the buttons
 * for another try.
 */
#include "features/emergency_access/presentation/invite_contact_dialog.h"

#include "core/error_reporter.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/form_dialog_parts.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/emergency_access/domain/emergency_access_notifier.h"
#include "l10n/app_localizations.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace {

// Starts hidden, so an untouched form shows no message; validate decides when one appears.
QLabel *errorLabel()
{
    auto *label = new QLabel;
    ColorRoles::setRole(label, ColorRoles::kErrorText);
    label->hide();
    return label;
}

} // namespace

// The order of the four add calls is the order on screen. The callback registered after them reads
// the error labels that addContactFields creates, so it must not move above that call.
InviteContactDialog::InviteContactDialog(ProviderContainer &container, QWidget *parent)
    : QDialog(parent), m_container(container)
{
    setModal(true);
    // The shared form frame: a heading and the margins of the other dialogs.
    QVBoxLayout *column = FormDialogParts::frame(this, QString(), kWidth);
    column->setSpacing(8);
    // The frame gets an empty title, so the heading is looked up by its object name and receives
    // its text in the callback below. This relies on the shared frame creating a label with that
    // name.
    auto *heading = findChild<QLabel *>(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    addContactFields(column);
    addAccessType(column);
    addWaitChoice(column);
    addButtons(column);
    bindLocalizations(this, [this, heading](const AppLocalizations &l10n) {
        setWindowTitle(l10n.emergencyAddContact());
        heading->setText(l10n.emergencyAddContact());
        // A message on screen still has its old wording, and validating again rewrites it. With
        // none visible nothing is checked, so a fresh form does not open with errors.
        if (m_nameError->isVisible() || m_emailError->isVisible())
            validate();
    });
    m_name->setFocus();
}

void InviteContactDialog::addContactFields(QVBoxLayout *column)
{
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("nameField"));
    m_nameError = errorLabel();
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("emailField"));
    m_emailError = errorLabel();
    auto *nameLabel = new QLabel;
    auto *emailLabel = new QLabel;
    // With a buddy set, a mnemonic in the label's text moves the focus to the field.
    nameLabel->setBuddy(m_name);
    emailLabel->setBuddy(m_email);
    column->addWidget(nameLabel);
    column->addWidget(m_name);
    column->addWidget(m_nameError);
    column->addWidget(emailLabel);
    column->addWidget(m_email);
    column->addWidget(m_emailError);
    bindLocalizations(this, [this, nameLabel, emailLabel](const AppLocalizations &l10n) {
        nameLabel->setText(l10n.emergencyFieldName());
        m_name->setAccessibleName(l10n.emergencyFieldName());
        emailLabel->setText(l10n.emergencyFieldEmail());
        m_email->setAccessibleName(l10n.emergencyFieldEmail());
    });
}

void InviteContactDialog::addAccessType(QVBoxLayout *column)
{
    auto *typeHeading = new QLabel;
    column->addWidget(typeHeading);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_viewButton = new QPushButton;
    m_takeoverButton = new QPushButton;
    // A button group is exclusive by default: checking one segment unchecks the other, and
    // clicking the checked one leaves it checked. Once the view button is checked below, exactly
    // one type is chosen at a time.
    auto *typeGroup = new QButtonGroup(this);
    for (QPushButton *segment : {m_viewButton, m_takeoverButton}) {
        segment->setCheckable(true);
        segment->setProperty(AppTheme::kVariantProperty, "outlined");
        typeGroup->addButton(segment);
        segments->addWidget(segment);
    }
    // The chosen segment is filled in, the other outlined.
    connect(typeGroup, &QButtonGroup::buttonToggled, this, [](QAbstractButton *segment, bool on) {
        segment->setProperty(AppTheme::kVariantProperty, on ? "tonal" : "outlined");
        // A style sheet does not react to a changed dynamic property by itself, so the button
        // needs repolishing to show its new variant.
        AppTheme::repolish(segment);
    });
    // Comes after the group's connection, so this first check already gives the segment its tonal
    // look. The connection that sets m_type is made later and misses this change, but m_type
    // starts as View anyway.
    m_viewButton->setChecked(true);
    connect(m_viewButton, &QPushButton::toggled, this, [this](bool on) {
        // A switch emits toggled for both buttons, true for one and false for the other. Only the
        // true side writes m_type, so the order of the two signals does not matter.
        if (on)
            m_type = EmergencyAccessType::View;
    });
    connect(m_takeoverButton, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            m_type = EmergencyAccessType::Takeover;
    });
    column->addLayout(segments);
    bindLocalizations(this, [this, typeHeading](const AppLocalizations &l10n) {
        typeHeading->setText(l10n.emergencyFieldAccessType());
        const QColor iconColor = AppTheme::scheme().primary;
        m_viewButton->setText(l10n.emergencyAccessTypeView());
        m_viewButton->setIcon(SvgIcon::icon(QStringLiteral("eye"), iconColor));
        m_viewButton->setAccessibleName(l10n.emergencyAccessTypeView());
        m_takeoverButton->setText(l10n.emergencyAccessTypeTakeover());
        m_takeoverButton->setIcon(SvgIcon::icon(QStringLiteral("shield"), iconColor));
        m_takeoverButton->setAccessibleName(l10n.emergencyAccessTypeTakeover());
    });
}

void InviteContactDialog::addWaitChoice(QVBoxLayout *column)
{
    auto *waitHeading = new QLabel;
    column->addWidget(waitHeading);
    m_wait = new QComboBox;
    m_wait->setObjectName(QStringLiteral("waitChoice"));
    waitHeading->setBuddy(m_wait);
    column->addWidget(m_wait);
    bindLocalizations(this, [this, waitHeading](const AppLocalizations &l10n) {
        waitHeading->setText(l10n.emergencyFieldWaitTime());
        m_wait->setAccessibleName(l10n.emergencyFieldWaitTime());
        // Must be read before clear, which resets the index to -1. While the box is empty, -1
        // becomes 3, and kWaitChoices[3] is 7 days. Later runs keep the position, for example 5
        // for 30 days, and renew only the wording.
        const int chosen = m_wait->currentIndex() < 0 ? 3 : m_wait->currentIndex();
        m_wait->clear();
        // The day count goes in as item data, so submit reads a number and need not parse the
        // translated text.
        for (int days : kWaitChoices)
            m_wait->addItem(l10n.emergencyWaitDays(days), days);
        m_wait->setCurrentIndex(chosen);
    });
}

void InviteContactDialog::addButtons(QVBoxLayout *column)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton;
    m_cancel->setProperty(AppTheme::kVariantProperty, "text");
    m_send = new QPushButton;
    m_send->setObjectName(QStringLiteral("sendButton"));
    // As the default button, send also answers Enter in a text field.
    m_send->setDefault(true);
    m_sendBusy = new BusyIndicator(16);
    m_sendBusy->hide();
    buttons->addWidget(m_cancel);
    // Sits next to the send button and takes its place while a request runs.
    buttons->addWidget(m_sendBusy);
    buttons->addWidget(m_send);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, &InviteContactDialog::submit);
    bindLocalizations(this, [this](const AppLocalizations &l10n) {
        m_cancel->setText(l10n.commonCancel());
        m_send->setText(l10n.emergencyInviteButton());
        m_send->setAccessibleName(l10n.emergencyInviteButton());
    });
}

// Checks both fields on each call, so two messages can show at once, and hides the message of a
// field that has become valid. It works on trimmed text, so a name of spaces counts as empty. The
// email only has to contain an '@': "ann" is refused, "a@b" passes.
bool InviteContactDialog::validate()
{
    const auto l10nPtr = AppLocalizations::of(this);
    const AppLocalizations &l10n = *l10nPtr;
    const QString name = m_name->text().trimmed();
    const QString email = m_email->text().trimmed();
    const QString nameMessage = name.isEmpty() ? l10n.emergencyFieldRequired() : QString();
    const QString emailMessage = email.isEmpty()                     ? l10n.emergencyFieldRequired()
                                 : !email.contains(QLatin1Char('@')) ? l10n.emergencyFieldEmailInvalid()
                                                                     : QString();
    m_nameError->setText(nameMessage);
    m_nameError->setVisible(!nameMessage.isEmpty());
    m_emailError->setText(emailMessage);
    m_emailError->setVisible(!emailMessage.isEmpty());
    return nameMessage.isEmpty() && emailMessage.isEmpty();
}

// Disabling send keeps a second click from starting another invitation. Only a failure calls this
// with false; after a success the dialog closes instead.
void InviteContactDialog::setBusy(bool busy)
{
    m_cancel->setEnabled(!busy);
    m_send->setEnabled(!busy);
    m_send->setVisible(!busy);
    m_sendBusy->setVisible(busy);
}

void InviteContactDialog::submit()
{
    if (!validate())
        return;
    setBusy(true);
    // With nothing selected the fallback is 7 days, the same as the preselected entry at index 3.
    const int waitDays = m_wait->currentIndex() < 0 ? 7 : m_wait->currentData().toInt();
    // `container` is read only before the first wait (a task starts at once), while the caller's reference
    // holds.
    auto task = [](QPointer<InviteContactDialog> self, ProviderContainer &container, EmergencyAccessType type,
                   QString email, QString name, int waitDays) -> QCoro::Task<> {
        // The lambda captures nothing: parameters are kept in the coroutine's frame across the
        // wait, while captures would live in the lambda object, which is gone once submit returns.
        try {
            EmergencyInvitationResult result =
                co_await container.read(emergencyAccessProvider.notifier).invite(type, email, name, waitDays);
            // The dialog may have been destroyed during the request, in which case no member may
            // be touched.
            if (self) {
                // Stored before accept, because accept emits the dialog's signals and a slot may
                // read result() right then.
                self->m_result = std::move(result);
                self->accept();
            }
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            // The dialog stays open with its fields unchanged, so the user can correct them and
            // send again.
            if (self) {
                const auto l = AppLocalizations::of(self);
                SnackBar::show(self, l->emergencyError(failureText(*l, failure)), true);
                self->setBusy(false);
            }
        }
    };
    // The field texts are read now, so later edits do not change a running request. They are
    // trimmed as in validate, so what is sent is what was checked.
    launchReported(task(this, m_container, m_type, m_email->text().trimmed(), m_name->text().trimmed(), waitDays),
                   QStringLiteral("emergency invite"));
}
