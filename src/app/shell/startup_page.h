#pragma once

#include "platform/keychain/keychain_backend.h"

#include <QWidget>

#include <memory>

class AppLocalizations;
class QLabel;

// The first screen, shown at once while the system keyring opens: what Olvarin waits for and,
// once the keyring has kept it waiting, how much longer it waits and why the keyring waits.
class StartupPage : public QWidget
{
    Q_OBJECT
public:
    explicit StartupPage(std::shared_ptr<const AppLocalizations> l, QWidget *parent = nullptr);

    // The seconds left before Olvarin stops waiting.
    void showRemaining(int seconds);
    void showWait(KeychainWait wait);

private:
    std::shared_ptr<const AppLocalizations> m_l;
    QLabel *m_reason;
    QLabel *m_remaining;
};
