/*
 * Shows the password health page and redraws it when one of four watched providers or the language
 * changes. Each such change leads to render(), which reads the report afresh and passes it to the
 * frame, with renderBody() as the callback that builds the content. The body is replaced as a
 * whole, not updated in place, so the open or closed state of the cards lives in m_expanded. The
 * buttons change no widgets themselves: they start work in a notifier, and its outcome comes back
 * through the watched providers.
 */
#include "features/password_health/presentation/password_health_page.h"

#include "core/error_reporter.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/check_button.h"
#include "core/widgets/expandable_card.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/page_state_frame.h"
#include "features/vault/domain/vault_store.h"
#include "features/dark_web_monitoring/domain/dark_web_monitoring_notifier.h"
#include "features/dark_web_monitoring/presentation/dark_web_monitoring_section.h"
#include "features/password_health/domain/password_health_notifier.h"
#include "features/password_health/presentation/health_sections.h"
#include "features/password_health/presentation/score_card.h"
#include "features/url_safety/domain/url_safety_notifier.h"
#include "features/url_safety/presentation/url_safety_section.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kBodyWidth = 640;
}

// Builds the parts that outlast a redraw: the refresh action, the frame and the progress widgets.
// The body is left to renderBody(), since it needs a report.
PasswordHealthPage::PasswordHealthPage(QWidget *host, ProviderContainer &container)
    : AppBarPage(host, QStringLiteral("passwordHealthPage")), m_container(container)
{
    m_refresh = bar()->addAction(QStringLiteral("refresh"), QStringLiteral("refresh"));

    // The frame holds this one widget for good; each redraw puts its new body into the holder's
    // layout.
    auto *holder = new QWidget;
    m_bodyHolder = new QVBoxLayout(holder);
    m_bodyHolder->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageStateFrame(holder, {.maxWidth = kBodyWidth, .margins = QMargins(16, 16, 16, 24)},
                                 {.error = QStringLiteral("healthError")});
    m_progressText = new QLabel;
    m_progressText->setObjectName(QStringLiteral("breachProgressText"));
    m_progressText->setAlignment(Qt::AlignCenter);
    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("breachProgress"));
    m_progressBar->setMaximumWidth(320);
    m_progressBar->setTextVisible(false);
    m_frame->addLoadingDetail(m_progressText);
    m_frame->addLoadingDetail(m_progressBar);
    setBody(m_frame);

    connect(m_refresh, &QToolButton::clicked, this, [this] {
        launchReported(m_container.read(passwordHealthProvider.notifier).refresh(), QStringLiteral("health refresh"));
    });
    // The four providers deliver different types, so the callback takes whatever comes and ignores
    // it; render() reads the current values itself. A call that arrives before the texts are bound
    // ends at the check of m_l.
    const auto rerender = [this](auto) { render(); };
    m_watched.push_back(m_container.listen(passwordHealthProvider, rerender));
    m_watched.push_back(m_container.listen(breachCheckProgressProvider, rerender));
    m_watched.push_back(m_container.listen(urlSafetyProvider, rerender));
    m_watched.push_back(m_container.listen(darkWebMonitoringProvider, rerender));
    // Texts are copied into the widgets when these are built, so a language change needs a full
    // redraw. m_l has to be set before render(), which does nothing without it.
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_l = &l;
        bar()->setTexts(l.healthPageTitle(), l.commonBack());
        PageAppBar::setActionText(m_refresh, l.healthRefresh());
        render();
    });
}

PasswordHealthPage *PasswordHealthPage::open(QWidget *host, ProviderContainer &container)
{
    return openOver<PasswordHealthPage>(host, container);
}

void PasswordHealthPage::render()
{
    if (!m_l)
        return;
    const AppLocalizations &l = *m_l;
    const AsyncValue<VaultHealthReport> health = m_container.read(passwordHealthProvider);
    // The progress widgets are brought up to date before the frame renders the same state, so they
    // do not show the numbers of an earlier run.
    if (health.isLoading())
        renderLoading(l);
    m_frame->render(
        health, [&l](std::exception_ptr failure) { return failureText(l, failure); },
        [this, &l](const VaultHealthReport &report) {
            renderBody(report, l);
            return true;
        });
}

// Loading without a running breach check shows neither text nor bar. With 3 of 40 done, the text
// ends in "3/40" and the bar stands at 3 in a range of 0 to 40.
void PasswordHealthPage::renderLoading(const AppLocalizations &l)
{
    const BreachCheckProgress progress = m_container.read(breachCheckProgressProvider);
    m_progressText->setVisible(progress.running);
    m_progressBar->setVisible(progress.running);
    if (!progress.running)
        return;
    m_progressText->setText(QStringLiteral("%1 %2/%3").arg(l.healthChecking()).arg(progress.done).arg(progress.total));
    // A QProgressBar with the range 0 to 0 turns into a busy indicator. The lower limit of 1 keeps
    // it an empty bar while the total is still 0.
    m_progressBar->setRange(0, std::max(progress.total, 1));
    m_progressBar->setValue(progress.done);
    // The bar's own text is switched off, so screen readers get the line above it as its name.
    m_progressBar->setAccessibleName(m_progressText->text());
}

void PasswordHealthPage::renderBody(const VaultHealthReport &report, const AppLocalizations &l)
{
    // m_body is a QPointer, so this test covers both the first call and a body that has already
    // been deleted.
    if (m_body)
        retire(m_body);
    auto *body = new QWidget;
    // This must come before the first remember(), which adds its card to the layout of m_body.
    // Cards and directly added widgets thus share one column, and the order of the calls below is
    // the order on the page.
    m_body = body;
    body->setObjectName(QStringLiteral("healthBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_bodyHolder->addWidget(body);

    column->addWidget(new ScoreCard(report, l, body));
    const QList<IssueKind> kinds = issueKinds(report, l);
    column->addWidget(makeStatsRow(kinds, l, body));
    if (!report.compromisedChecked) {
        auto *check = new CheckButton(l.healthCheckCompromised(), QStringLiteral("shield"), false, l.healthChecking(),
                                      body);
        check->setObjectName(QStringLiteral("checkCompromised"));
        // The slot captures only the page. `report` and `l` are references for the length of this
        // call, while a click comes later.
        connect(check, &QPushButton::clicked, this, [this] {
            launchReported(m_container.read(passwordHealthProvider.notifier).checkCompromised(),
                           QStringLiteral("breach check"));
        });
        column->addWidget(check);
    }
    for (const IssueKind &kind : kinds)
        remember(makeIssueSection(kind, l, body));
    if (!m_container.read(vaultStoreProvider).serverActions()) {
        // Both checks ask the server; a vault kept by none has none to ask.
        auto *serverOnly = new QLabel(l.healthServerChecksNeedAccount(), body);
        serverOnly->setObjectName(QStringLiteral("serverChecksNeedAccount"));
        ColorRoles::setRole(serverOnly, ColorRoles::kMuted);
        serverOnly->setWordWrap(true);
        serverOnly->setTextFormat(Qt::PlainText);
        column->addWidget(serverOnly);
    } else {
        // The section is built from the state as it is now. When a check changes that state, the
        // listener redraws the page and a new section takes this one's place.
        remember(makeUrlSafetySection(
            m_container.read(urlSafetyProvider), l,
            [this] {
                launchReported(m_container.read(urlSafetyProvider.notifier).checkUrls(), QStringLiteral("URL check"));
            },
            body));
        remember(makeDarkWebMonitoringSection(
            m_container.read(darkWebMonitoringProvider), l,
            [this] {
                launchReported(m_container.read(darkWebMonitoringProvider.notifier).checkEmails(),
                               QStringLiteral("dark-web check"));
            },
            body));
    }
    // Takes up the height left over, so the cards stay together at the top.
    column->addStretch();
}

// Adds a card to the body and carries its open state over from the card it replaces, matched by
// object name. If the user closes "weakSection", false is stored; at the next redraw
// makeIssueSection() opens the new card because it has items, and this closes it again. A card
// without an entry keeps its starting state.
void PasswordHealthPage::remember(ExpandableCard *card)
{
    m_body->layout()->addWidget(card);
    const QString name = card->objectName();
    if (m_expanded.contains(name))
        card->setExpanded(m_expanded.value(name));
    // Connected only after the state is restored, so that neither the starting state nor the
    // restoring is recorded as a choice. The name is captured by value, because the map entry has
    // to outlive the card.
    connect(card, &ExpandableCard::expandedChanged, this, [this, name](bool on) { m_expanded.insert(name, on); });
}
