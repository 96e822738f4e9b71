#pragma once

#include <QDateTime>
#include <QWidget>

#include <optional>

class QDialog;
class QLabel;
class QToolButton;

// The password expiry of a login: shows the date (or "No expiry") and opens a calendar to pick a
// day. It holds no value of its own; the editor gives the date and takes every change.
class PasswordExpiryField : public QWidget
{
    Q_OBJECT
public:
    explicit PasswordExpiryField(QWidget *parent = nullptr);

    void setDate(const std::optional<QDateTime> &date);
    void setTexts(const QString &label, const QString &none);
    QString text() const;

    // Opens the calendar; the current time decides its bounds and the starting day without a date.
    QDialog *pick(const QDateTime &now);

    // The local day as dd/MM/ followed by the year with as many digits as it has.
    static QString formatDate(const QDateTime &date);
    // The selectable days: from yesterday to 1 January 2100; and the day the calendar starts on.
    static QDate firstSelectable(const QDateTime &now);
    static QDate lastSelectable();
    static QDate initialDay(const std::optional<QDateTime> &date, const QDateTime &now);

Q_SIGNALS:
    void dateChanged(std::optional<QDateTime> date);
    void pickRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void render();

    std::optional<QDateTime> m_date;
    QString m_none;
    QLabel *m_label;
    QLabel *m_value;
    QToolButton *m_clear;
};
