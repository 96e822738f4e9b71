#pragma once

#include "features/emergency_access/domain/emergency_contact.h"
#include "features/emergency_access/presentation/emergency_contact_card.h"
#include "foundation/state/provider_container.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class PageAppBar;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// "Digital legacy": the grantor's trusted contacts with their state and actions, and the
// invitation of a new one.
class EmergencyAccessPage : public QWidget
{
    Q_OBJECT
public:
    // parent must sit below a LocalizationScope. Opening the page loads the list anew.
    EmergencyAccessPage(ProviderContainer &container, QWidget *parent);

    // Opens the invitation dialog and, once a contact is invited, the sheet with its token.
    void openInviteDialog();

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeAddButton();
    void render();
    QCoro::Task<> invite();
    QCoro::Task<> runAction(QPointer<EmergencyContactCard> card, EmergencyContactCard::Action action);

    ProviderContainer &m_container;
    ProviderSubscription m_subscription;
    PageAppBar *m_bar;
    QPushButton *m_add;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QLabel *m_error;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
};
