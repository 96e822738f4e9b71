#pragma once

#include "features/secrets_manager/domain/secrets_models.h"
#include "features/secrets_manager/presentation/secrets_dialog_frame.h"
#include "foundation/state/state.h"

#include <QDate>
#include <QDialog>
#include <QPointer>

class QCalendarWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// Creates a machine account: name, allowed projects and an optional expiry. It loads the
// projects first and offers "Create" only once they are there or their loading failed, so that
// an account is never made unrestricted because the list had not arrived; a failed load says so
// and offers a retry. With no project ticked (none offered included) it asks before making an
// unrestricted one. One request at a time. Accepted with the new account's token.
class NewMachineAccountDialog : public QDialog
{
    Q_OBJECT
public:
    NewMachineAccountDialog(ProviderContainer &container, QWidget *parent);

    // The project ids in the order they were ticked.
    QStringList chosenProjects() const { return m_chosen; }
    std::optional<QDateTime> expiry() const { return m_expiry; }
    void setExpiryDay(std::optional<QDate> day);
    // The days the picker offers, from today's local date.
    static QDate firstPickableDay(const QDate &today) { return today; }
    static QDate lastPickableDay(const QDate &today) { return today.addDays(1825); }
    void pickExpiry();

    void create();
    bool isBusy() const { return m_busy; }
    std::optional<MachineAccountWithToken> created() const { return m_result; }

private:
    QCoro::Task<> loadProjects();
    QCoro::Task<> chooseExpiry(QPointer<QDialog> picker, QPointer<QCalendarWidget> calendar);
    void showProjects(const QList<SecretsProject> &projects);
    void submit(const QString &name);
    void renderState();
    void renderExpiry();

    ProviderContainer &m_container;
    QStringList m_chosen;
    std::optional<QDateTime> m_expiry;
    // The list arrived or failed: either way nothing more is waited for before "Create".
    bool m_projectsSettled = false;
    bool m_busy = false;
    std::optional<MachineAccountWithToken> m_result;
    QLineEdit *m_name;
    QStackedLayout *m_projectsStack;
    QLabel *m_projectsLoading;
    QWidget *m_projectsFailure;
    QLabel *m_projectsError;
    QPushButton *m_retryProjects;
    QLabel *m_allProjects;
    QWidget *m_checks;
    QVBoxLayout *m_checksLayout;
    QLabel *m_expiryText;
    QPushButton *m_pickExpiry;
    QToolButton *m_clearExpiry;
    SecretsDialogFrame m_frame;
};

// Shows a new account's token once. Only "I understand" closes it.
class MachineTokenDialog : public QDialog
{
    Q_OBJECT
public:
    MachineTokenDialog(ProviderContainer &container, const QString &token, QWidget *parent);

    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;
};
