#pragma once

#include "core/widgets/app_bar_page.h"
#include "features/emergency_access/domain/emergency_contact.h"
#include "features/emergency_access/presentation/emergency_contact_card.h"
#include "foundation/state/provider_container.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class PageStateFrame;
class QPushButton;
class QVBoxLayout;

// "Digital legacy": the grantor's trusted contacts with their state and actions, and the
// invitation of a new one. Opened over another page (the settings page).
class EmergencyAccessPage : public AppBarPage
{
    Q_OBJECT
public:
    // host must sit below a LocalizationScope. Opening the page loads the list anew.
    EmergencyAccessPage(QWidget *host, ProviderContainer &container);

    static EmergencyAccessPage *open(QWidget *host, ProviderContainer &container);

    // Opens the invitation dialog and, once a contact is invited, the sheet with its token.
    void openInviteDialog();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeAddButton();
    void render();
    // Lays the intro, the empty state or the contacts' cards into the list.
    bool fillList(const QList<EmergencyContact> &contacts);
    QCoro::Task<> invite();
    QCoro::Task<> runAction(QPointer<EmergencyContactCard> card, EmergencyContactCard::Action action);

    ProviderContainer &m_container;
    ProviderSubscription m_subscription;
    QPushButton *m_add;
    PageStateFrame *m_frame;
    QVBoxLayout *m_listLayout;
};
