/*
 * Builds a scrollable page of text labels once and fills them from the catalogue whenever the
 * localizations are bound. The constructor creates the labels empty, and render() later writes
 * them by position, so both must agree on the number of sections. The web address is itself a
 * catalogue text: it is checked on each render, and the card with the link shows only when the
 * check passes. A click opens the address kept from the last render.
 */
#include "features/settings/presentation/privacy_policy_page.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/presentation/settings_widgets.h"
#include "l10n/app_localizations.h"
#include "platform/url_opener/url_opener.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Must equal the number of entries in both lists of render(), which are indexed up to this count;
// a new section needs a title and a body there.
constexpr int kSectionCount = 5;
constexpr int kBodyWidth = 640;

} // namespace

PrivacyPolicyPage::PrivacyPolicyPage(QWidget *host, ProviderContainer &container)
    : AppBarPage(host, QStringLiteral("privacyPolicyPage")), m_container(container)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *notice = new QFrame(body);
    notice->setObjectName(QStringLiteral("templateNotice"));
    ColorRoles::setRole(notice, ColorRoles::kCard);
    auto *noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(16, 14, 16, 14);
    m_banner = new QLabel(notice);
    m_banner->setObjectName(QStringLiteral("templateBanner"));
    m_banner->setWordWrap(true);
    // Plain text keeps Qt from guessing: a catalogue text that looks like markup is shown as
    // written.
    m_banner->setTextFormat(Qt::PlainText);
    QFont bold = m_banner->font();
    bold.setWeight(QFont::DemiBold);
    m_banner->setFont(bold);
    noticeLayout->addWidget(m_banner);
    column->addWidget(notice);
    column->addSpacing(20);

    for (int i = 0; i < kSectionCount; ++i) {
        auto *title = new QLabel(body);
        // Numbered from 0, so the five sections are sectionTitle0 to sectionTitle4, with bodies
        // numbered alike.
        title->setObjectName(QStringLiteral("sectionTitle%1").arg(i));
        title->setFont(AppTheme::titleFont(16));
        title->setWordWrap(true);
        title->setTextFormat(Qt::PlainText);
        auto *text = new QLabel(body);
        text->setObjectName(QStringLiteral("sectionBody%1").arg(i));
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        // Lets the reader mark and copy passages, such as the contact details.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(title);
        column->addSpacing(8);
        column->addWidget(text);
        column->addSpacing(20);
        m_titles.append(title);
        m_bodies.append(text);
    }
    column->addSpacing(8);

    auto *card = new SettingsCard(body);
    m_website = new SettingsLinkRow(QStringLiteral("open-in-new"), QStringLiteral("websiteRow"), card);
    card->addRow(m_website);
    column->addWidget(card);
    column->addStretch();
    connect(m_website, &SettingsLinkRow::activated, this, &PrivacyPolicyPage::openWebsite);

    setBody(new CenteredScrollLayout(body, nullptr, kBodyWidth, QMargins(16, 8, 16, 32)));
    // Comes last because render() writes to the labels, the link row and the bar, which must exist
    // by then.
    bindLocalizations(this, [this](const AppLocalizations &l) { render(l); });
}

PrivacyPolicyPage *PrivacyPolicyPage::open(QWidget *host, ProviderContainer &container)
{
    return openOver<PrivacyPolicyPage>(host, container);
}

// Accepts an address after trimming the spaces around it. Strict parsing rejects malformed text
// instead of repairing it, and each refusal returns an empty, hence invalid, QUrl that callers
// test with isValid().
QUrl PrivacyPolicyPage::websiteUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // A bare domain without a scheme parses as a path, so its host is empty and it is refused.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    // QUrl stores the scheme in lower case, so "HTTPS" passes as well.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return {};
    return url;
}

// Writes all texts for the given language. The order of the two lists sets the order on the page,
// and title and body of a section must stand at the same position.
void PrivacyPolicyPage::render(const AppLocalizations &l)
{
    bar()->setTexts(l.privacyPolicyTitle(), l.commonBack());
    m_banner->setText(l.privacyPolicyTemplateBanner());
    const QStringList titles{l.privacyPolicySectionIntroTitle(), l.privacyPolicySectionDataTitle(),
                             l.privacyPolicySectionSecurityTitle(), l.privacyPolicySectionRightsTitle(),
                             l.privacyPolicySectionContactTitle()};
    const QStringList bodies{l.privacyPolicySectionIntroBody(), l.privacyPolicySectionDataBody(),
                             l.privacyPolicySectionSecurityBody(), l.privacyPolicySectionRightsBody(),
                             l.privacyPolicySectionContactBody()};
    for (int i = 0; i < kSectionCount; ++i) {
        m_titles[i]->setText(titles[i]);
        m_bodies[i]->setText(bodies[i]);
    }
    // Kept for openWebsite(), so that the address shown in the row and the one opened are the
    // same.
    m_url = websiteUrl(l.privacyPolicyWebsiteUrl());
    m_website->setTexts(l.privacyPolicyOpenWebsite(), m_url.toString());
    // Hides the row's parent, not just the row, so that no empty card remains.
    m_website->parentWidget()->setVisible(m_url.isValid());
}

void PrivacyPolicyPage::openWebsite()
{
    if (!m_url.isValid())
        return;
    // A refusal by the opener is reported by its return value; the message is left out when no
    // localizations are at hand.
    const bool opened = m_container.read(urlOpenerProvider).open(m_url);
    if (!opened) {
        if (const auto l = AppLocalizations::of(this))
            SnackBar::show(this, l->privacyPolicyUrlOpenError(), true);
    }
}
