#pragma once

#include "features/settings/presentation/settings_widgets.h"
#include "foundation/state/provider_container.h"

#include <functional>

class QPushButton;

// The foot of the settings page: the reset of the application in the error colour, after a
// confirmation that says what goes (the local vault too, in local vault mode) and what stays (the
// server vault's cache, in server mode).
class ResetSection : public SettingsSection
{
    Q_OBJECT
public:
    // `closePage` closes the settings page after the reset (which may have taken this section
    // away by then).
    ResetSection(ProviderContainer &container, bool standalone, std::function<void()> closePage,
                 QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    void confirmReset();

private:
    ProviderContainer &m_container;
    bool m_localMode;
    std::function<void()> m_closePage;
    QPushButton *m_button;
};
