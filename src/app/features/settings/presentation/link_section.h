#pragma once

#include "features/settings/presentation/settings_page_links.h"
#include "features/settings/presentation/settings_widgets.h"

#include <functional>

class AppLocalizations;

// A section that leads to another page: its header and a card with one link row. Without an
// opener the row is shown disabled. A header with the row's own title is not shown.
class LinkSection : public SettingsSection
{
    Q_OBJECT
public:
    struct Texts
    {
        QString header;
        QString title;
        QString subtitle;
    };
    using TextsOf = std::function<Texts(const AppLocalizations &)>;

    LinkSection(const QString &objectName, const QString &headerIcon, const QString &rowIcon, TextsOf texts,
                ProviderContainer &container, SettingsPageLinks::Opener opener, QWidget *host,
                QWidget *parent = nullptr);

    SettingsLinkRow *row() const { return m_row; }

private:
    SettingsLinkRow *m_row;
};
