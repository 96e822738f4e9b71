#pragma once

#include "features/vault/presentation/edit/field_box.h"

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;
class QCalendarWidget;
class QDialog;
class QToolButton;

// The password expiry of a login: shows the date (or "No expiry") and opens a calendar to pick a
// day. It holds no value of its own; the editor gives the date and takes every change.
class PasswordExpiryField : public FieldBox
{
    Q_OBJECT
public:
    explicit PasswordExpiryField(QWidget *parent = nullptr);

    void setDate(const std::optional<QDateTime> &date);
    void setTexts(const AppLocalizations &l);

    // Opens the calendar and returns at once; the current time decides its bounds and the starting
    // day without a date. The day chosen arrives as a change once the calendar is accepted.
    QDialog *pick(const QDateTime &now);

    // The selectable days: from yesterday to 1 January 2100; and the day the calendar starts on.
    static QDate firstSelectable(const QDateTime &now);
    static QDate lastSelectable();
    static QDate initialDay(const std::optional<QDateTime> &date, const QDateTime &now);

Q_SIGNALS:
    void dateChanged(std::optional<QDateTime> date);

private:
    void render();
    QCoro::Task<> choose(QPointer<QDialog> dialog, QPointer<QCalendarWidget> calendar);

    std::optional<QDateTime> m_date;
    const AppLocalizations *m_l = nullptr;
    QString m_none;
    QString m_label;
    QToolButton *m_clear;
};
