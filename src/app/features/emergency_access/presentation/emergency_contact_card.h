#pragma once

#include "features/emergency_access/domain/emergency_contact.h"

#include <QFrame>

#include <functional>

class AppLocalizations;

// One trusted contact: who, in which state, with the actions that fit that state.
class EmergencyContactCard : public QFrame
{
    Q_OBJECT
public:
    enum class Action { Confirm, Approve, Reject, Remove };

    EmergencyContactCard(const EmergencyContact &contact, const QDateTime &now, const AppLocalizations &l10n,
                         QWidget *parent = nullptr);

    const EmergencyContact &contact() const { return m_contact; }

    // The actions offered for a contact, in the order of its action row.
    static QList<Action> actionsFor(const EmergencyContact &contact);

Q_SIGNALS:
    void actionRequested(EmergencyContactCard::Action action);

private:
    EmergencyContact m_contact;
};
