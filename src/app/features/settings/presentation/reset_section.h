#pragma once

#include "features/settings/presentation/settings_widgets.h"
#include "foundation/state/provider_container.h"

#include <functional>

class QPushButton;

// The foot of the settings page: the reset of the application in the error colour, after a
// confirmation that says what goes (the local vault too, when the vault in use is kept on this
// device) and what stays (the server vault's cache, when a server keeps it).
class ResetSection : public SettingsSection
{
    Q_OBJECT
public:
    // `closePage` closes the settings page after the reset (which may have taken this section
    // away by then).
    ResetSection(ProviderContainer &container, std::function<void()> closePage, QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    void confirmReset();

private:
    ProviderContainer &m_container;
    std::function<void()> m_closePage;
    QPushButton *m_button;
};
