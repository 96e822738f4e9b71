#pragma once

#include "features/emergency_access/domain/emergency_contact.h"

#include <QDialog>

#include <optional>

class ProviderContainer;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class BusyIndicator;

// Invites a trusted contact; closes with the invitation's one-time token on success.
class InviteContactDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWaitChoices[] = {1, 2, 3, 7, 14, 30, 60, 90};
    static constexpr int kWidth = 520;

    InviteContactDialog(ProviderContainer &container, QWidget *parent);

    const std::optional<EmergencyInvitationResult> &result() const { return m_result; }

    // Checks the fields as a submit does, showing each message under its field.
    bool validate();

private:
    // The dialog's parts, top to bottom, each with its texts.
    void addContactFields(QVBoxLayout *column);
    void addAccessType(QVBoxLayout *column);
    void addWaitChoice(QVBoxLayout *column);
    void addButtons(QVBoxLayout *column);
    void submit();
    void setBusy(bool busy);

    ProviderContainer &m_container;
    std::optional<EmergencyInvitationResult> m_result;
    EmergencyAccessType m_type = EmergencyAccessType::View;
    QLineEdit *m_name;
    QLabel *m_nameError;
    QLineEdit *m_email;
    QLabel *m_emailError;
    QPushButton *m_viewButton;
    QPushButton *m_takeoverButton;
    QComboBox *m_wait;
    QPushButton *m_cancel;
    QPushButton *m_send;
    BusyIndicator *m_sendBusy;
};
