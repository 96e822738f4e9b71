#pragma once

#include "core/widgets/app_bar_page.h"
#include "features/settings/presentation/link_section.h"
#include "features/settings/presentation/settings_page_links.h"
#include "foundation/state/provider_container.h"

class QVBoxLayout;

// The one settings screen: a column of sections, each a header and a card, chosen by what the
// vault in use offers: a vault a server keeps has the server's sections and what works through
// its account, a vault kept only on this device has the local vault's tools instead. Opened over
// the page that asked for it; the back arrow closes it.
class SettingsPage : public AppBarPage
{
    Q_OBJECT
public:
    SettingsPage(QWidget *host, ProviderContainer &container, SettingsPageLinks links);

    static SettingsPage *open(QWidget *host, ProviderContainer &container, SettingsPageLinks links);

    // The vault in use is kept on this device, by no server.
    bool isLocalMode() const { return m_localMode; }

private:
    bool readLocalMode() const;
    void build();
    void addLink(const QString &objectName, const QString &headerIcon, const QString &rowIcon,
                 const SettingsPageLinks::Opener &opener, LinkSection::Texts texts);
    // Without a title the section shows no header: its card names itself.
    void addCard(const QString &objectName, const QString &icon, const SettingsPageLinks::CardBuilder &builder,
                 CatalogueText title);

    ProviderContainer &m_container;
    SettingsPageLinks m_links;
    QVBoxLayout *m_column;
    QWidget *m_sections = nullptr;
    bool m_localMode = false;
    ProviderSubscription m_storeSubscription;
};
