#pragma once

#include "core/widgets/pressable_row.h"
#include "foundation/state/provider_container.h"

class AppLocalizations;
class QLabel;

// The settings page's passkeys card: how many passkeys the account has, and the way to the page
// that manages them. Disabled, with its reason, where the platform has no passkey authenticator.
class PasskeySettingsTile : public PressableRow
{
    Q_OBJECT
public:
    explicit PasskeySettingsTile(ProviderContainer &container, QWidget *parent = nullptr);

    QString subtitle() const;
    // The count the tile shows: the loaded list's length, the last one while a reload runs.
    int shownCount() const { return m_count; }

    void press() override;
    QString accessibleText() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    ProviderContainer &m_container;
    ProviderSubscription m_listWatch;
    const AppLocalizations *m_l = nullptr;
    bool m_supported = false;
    int m_count = 0;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_chevron;
};
