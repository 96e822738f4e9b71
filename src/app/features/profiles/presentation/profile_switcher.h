#pragma once

#include "foundation/state/state.h"

#include <QToolButton>

class QMenu;

// A compact chip naming the active vault profile ("All profiles" when none is); its menu
// chooses the profile.
class ProfileSwitcher : public QToolButton
{
    Q_OBJECT
public:
    explicit ProfileSwitcher(ProviderContainer &container, QWidget *parent = nullptr);

    // The menu as it opens below the chip; entries carry "__all__", a profile id or "__manage__".
    QMenu *buildMenu();
    void choose(const QString &value);

Q_SIGNALS:
    void manageRequested();

private:
    void render();

    ProviderContainer &m_container;
    ProviderSubscription m_subscription;
    ProviderSubscription m_profiles;
};
