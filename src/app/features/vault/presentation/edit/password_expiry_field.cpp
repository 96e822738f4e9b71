#include "features/vault/presentation/edit/password_expiry_field.h"

#include "core/l10n/locale_format.h"
#include "core/theme/app_theme.h"
#include "core/error_reporter.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/dialog_buttons.h"
#include "core/widgets/small_dialog.h"
#include "core/widgets/svg_icon.h"
#include "l10n/app_localizations.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

PasswordExpiryField::PasswordExpiryField(QWidget *parent) : FieldBox(QStringLiteral("note"), parent)
{
    setObjectName(QStringLiteral("passwordExpiry"));
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("clearExpiry"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(SvgIcon::icon(QStringLiteral("close"), AppTheme::scheme().onSurfaceVariant, 16));
    addTrailing(m_clear);
    connect(m_clear, &QToolButton::clicked, this, [this] { Q_EMIT dateChanged(std::nullopt); });
    render();
}

void PasswordExpiryField::setDate(const std::optional<QDateTime> &date)
{
    m_date = date;
    render();
}

void PasswordExpiryField::setTexts(const AppLocalizations &l)
{
    m_l = &l;
    m_label = l.loginFieldPasswordExpiry();
    setLabel(m_label);
    m_none = l.loginPasswordExpiryNone();
    m_clear->setToolTip(m_none);
    render();
}

void PasswordExpiryField::render()
{
    setValue(m_date && m_l ? LocaleFormat::date(*m_l, m_date->toLocalTime().date()) : m_none, !m_date);
    m_clear->setVisible(bool(m_date));
}

QDate PasswordExpiryField::firstSelectable(const QDateTime &now)
{
    return now.toLocalTime().addDays(-1).date();
}

QDate PasswordExpiryField::lastSelectable()
{
    return QDate(2100, 1, 1);
}

QDate PasswordExpiryField::initialDay(const std::optional<QDateTime> &date, const QDateTime &now)
{
    // An expired date lies before the first selectable day; the calendar then opens on that
    // first day, since it cannot show a day it does not offer.
    const QDate wanted = date ? date->toLocalTime().date() : now.toLocalTime().addDays(90).date();
    return std::clamp(wanted, firstSelectable(now), lastSelectable());
}

QDialog *PasswordExpiryField::pick(const QDateTime &now)
{
    QVBoxLayout *layout = nullptr;
    QDialog *dialog = SmallDialogs::frame(this, m_label, layout);
    dialog->setObjectName(QStringLiteral("expiryPicker"));
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    // A dialog is a window of its own and does not inherit the page's locale: month and day
    // names follow the catalogue's language.
    calendar->setLocale(m_l ? QLocale(m_l->catalogueLocale()) : locale());
    calendar->setDateRange(firstSelectable(now), lastSelectable());
    calendar->setSelectedDate(initialDay(m_date, now));
    // Weekends in the theme's text colour too: the calendar's own red is too faint on the
    // light surface.
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(day, QTextCharFormat());
    layout->addWidget(calendar);
    addDialogButtons(dialog, layout, m_l ? m_l->commonCancel() : QString(), QStringLiteral("cancel"),
                     m_l ? m_l->commonOk() : QString(), QStringLiteral("ok"));
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    // Deleted once the day is read, not when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    launchReported(choose(dialog, calendar), QStringLiteral("password expiry"));
    return dialog;
}

QCoro::Task<> PasswordExpiryField::choose(QPointer<QDialog> dialog, QPointer<QCalendarWidget> calendar)
{
    QPointer<PasswordExpiryField> self(this);
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int answer = co_await answering;
    std::optional<QDate> day;
    if (answer == QDialog::Accepted && calendar)
        day = calendar->selectedDate();
    if (dialog)
        dialog->deleteLater();
    if (self && day)
        Q_EMIT dateChanged(QDateTime(*day, QTime(0, 0)));
}
