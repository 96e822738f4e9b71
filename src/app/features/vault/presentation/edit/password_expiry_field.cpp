#include "features/vault/presentation/edit/password_expiry_field.h"

#include "core/theme/app_theme.h"
#include "core/widgets/svg_icon.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

PasswordExpiryField::PasswordExpiryField(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("passwordExpiry"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground);
    setProperty(AppTheme::kRoleProperty, QStringLiteral("card"));
    const ColorScheme s = AppTheme::scheme(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    auto *icon = new QLabel(this);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral("note"), s.onSurfaceVariant, 18, devicePixelRatioF()));
    row->addWidget(icon);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_label->setProperty(AppTheme::kRoleProperty, QStringLiteral("muted"));
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("value"));
    column->addWidget(m_label);
    column->addWidget(m_value);
    row->addLayout(column, 1);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("clearExpiry"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(SvgIcon::icon(QStringLiteral("close"), s.onSurfaceVariant, 16));
    row->addWidget(m_clear);
    connect(m_clear, &QToolButton::clicked, this, [this] { emit dateChanged(std::nullopt); });
    render();
}

void PasswordExpiryField::setDate(const std::optional<QDateTime> &date)
{
    m_date = date;
    render();
}

void PasswordExpiryField::setTexts(const QString &label, const QString &none)
{
    m_label->setText(label);
    m_none = none;
    m_clear->setToolTip(none);
    render();
}

QString PasswordExpiryField::text() const
{
    return m_value->text();
}

void PasswordExpiryField::render()
{
    m_value->setText(m_date ? formatDate(*m_date) : m_none);
    m_value->setProperty(AppTheme::kRoleProperty, m_date ? QString() : QStringLiteral("muted"));
    AppTheme::repolish(m_value);
    m_clear->setVisible(bool(m_date));
}

void PasswordExpiryField::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit pickRequested();
}

QString PasswordExpiryField::formatDate(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return QStringLiteral("%1/%2/%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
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
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("expiryPicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(m_label->text());
    auto *layout = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setDateRange(firstSelectable(now), lastSelectable());
    calendar->setSelectedDate(initialDay(m_date, now));
    layout->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    connect(dialog, &QDialog::accepted, this, [this, calendar] {
        emit dateChanged(QDateTime(calendar->selectedDate(), QTime(0, 0)));
    });
    dialog->open();
    return dialog;
}
