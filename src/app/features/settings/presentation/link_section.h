#pragma once

#include "features/settings/presentation/settings_page_links.h"
#include "features/settings/presentation/settings_widgets.h"

// A section that leads to another page: its header and a card with one link row. Without an
// opener the row is shown disabled. A header with the row's own title is not shown.
class LinkSection : public SettingsSection
{
    Q_OBJECT
public:
    struct Texts
    {
        CatalogueText header;
        CatalogueText title;
        CatalogueText subtitle;
    };

    LinkSection(const QString &objectName, const QString &headerIcon, const QString &rowIcon, Texts texts,
                ProviderContainer &container, SettingsPageLinks::Opener opener, QWidget *host,
                QWidget *parent = nullptr);

    SettingsLinkRow *row() const { return m_row; }

private:
    SettingsLinkRow *m_row;
};
