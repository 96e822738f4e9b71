#pragma once

#include <QString>

class ProviderContainer;
class QWidget;

// The one-time view of an invitation token: copy it now, it is not shown again.
void showEmergencyTokenSheet(QWidget *parent, ProviderContainer &container, const QString &token);

// Asks the grantor to compare the contact's key fingerprint with what the contact reads on their
// own device. True only when the grantor says it matches.
bool confirmEmergencyKeyFingerprint(QWidget *parent, const QString &granteeName, const QString &fingerprint);

// "Remove trusted contact?"; true only for the remove button.
bool confirmEmergencyContactRemoval(QWidget *parent, const QString &granteeName);
