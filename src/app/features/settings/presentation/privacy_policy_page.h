#pragma once

#include "core/widgets/app_bar_page.h"
#include "foundation/state/provider_container.h"

#include <QUrl>

class AppLocalizations;
class QLabel;
class SettingsLinkRow;

// The privacy statement: a notice that it is a template, five titled sections and a link to
// the maker's web site, all in the interface language. Opened over the settings page.
class PrivacyPolicyPage : public AppBarPage
{
    Q_OBJECT
public:
    PrivacyPolicyPage(QWidget *host, ProviderContainer &container);

    static PrivacyPolicyPage *open(QWidget *host, ProviderContainer &container);

    // The web-site address when it is one a browser opens (http or https); else empty.
    static QUrl websiteUrl(const QString &text);

private:
    void render(const AppLocalizations &l);
    void openWebsite();

    ProviderContainer &m_container;
    QLabel *m_banner;
    QList<QLabel *> m_titles;
    QList<QLabel *> m_bodies;
    SettingsLinkRow *m_website;
    QUrl m_url;
};
