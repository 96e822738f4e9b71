#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class ProviderContainer;
class QWidget;

// Each dialog is window-modal over `parent`, without a nested event loop, and gone with it: the
// caller resumes once it is answered (a dialog that went with its parent is a no) and checks that
// it still exists before it goes on.

// The one-time view of an invitation token: copy it now, it is not shown again. Ends when closed.
// `container` is the application's, which outlives every page.
QCoro::Task<> showEmergencyTokenSheet(QWidget *parent, ProviderContainer &container, QString token);

// Asks the grantor to compare the contact's key fingerprint with what the contact reads on their
// own device. True only when the grantor says it matches.
QCoro::Task<bool> confirmEmergencyKeyFingerprint(QWidget *parent, QString granteeName, QString fingerprint);

// "Remove trusted contact?"; true only for the remove button.
QCoro::Task<bool> confirmEmergencyContactRemoval(QWidget *parent, QString granteeName);
