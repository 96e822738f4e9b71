/*
 * Draws the outcome of a connectivity test as two coloured chips above a recommendation line.
 * ConnectivityPanel builds its widgets once, and each render() fills them again from the result,
 * the two URL texts and the catalogue it is given. The panel keeps no copy of these, so its owner
 * has to call render() again when one of them changes. The chips show reachability and latency as
 * measured, while the recommended address comes from chooseActiveUrl().
 */
#include "features/server_config/presentation/connectivity_panel.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"
#include "l10n/app_localizations.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// A chip with a URL's reachability: green with its latency, else red with "unavailable".
class LatencyBadge : public QFrame
{
public:
    LatencyBadge(const QString &objectName, QWidget *parent) : QFrame(parent)
    {
        setObjectName(objectName);
        Shapes::setShape(this, Shapes::kNote);
        auto layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 2, 8, 2);
        m_icon = new QLabel(this);
        layout->addWidget(m_icon);
        m_text = new QLabel(this);
        // The label's name is the chip's name plus "Text", for example "internalBadgeText", so
        // both can be looked up separately.
        m_text->setObjectName(objectName + QStringLiteral("Text"));
        layout->addWidget(m_text);
    }

    void render(const QString &label, bool reachable, std::optional<int> latencyMs, const AppLocalizations &l10n)
    {
        // Both conditions count: a URL reported reachable but without a latency is shown as
        // unavailable, because the green text needs a number and *latencyMs must not be read from
        // an empty optional.
        const bool ok = reachable && latencyMs.has_value();
        const char *role = ok ? ColorRoles::kSuccessContainer : ColorRoles::kErrorContainer;
        ColorRoles::setRole(this, role);
        // The icon becomes a pixmap in the colour of the scheme in force now, so it keeps that
        // colour until the next render().
        const QColor colour = ColorRoles::textColor(AppTheme::scheme(), role);
        m_icon->setPixmap((ok ? SvgIcon::icon(QStringLiteral("check-circle"), colour)
                              : SvgIcon::icon(QStringLiteral("error-circle"), colour))
                              .pixmap(14, 14));
        m_text->setText(ok ? l10n.connectivityLatency(label, *latencyMs) : l10n.connectivityUnavailable(label));
    }

private:
    QLabel *m_icon;
    QLabel *m_text;
};

ConnectivityPanel::ConnectivityPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("connectivityPanel"));
    auto panelLayout = new QVBoxLayout(this);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto badges = new QHBoxLayout;
    m_internalBadge = new LatencyBadge(QStringLiteral("internalBadge"), this);
    m_externalBadge = new LatencyBadge(QStringLiteral("externalBadge"), this);
    badges->addWidget(m_internalBadge);
    badges->addWidget(m_externalBadge);
    badges->addStretch();
    panelLayout->addLayout(badges);
    auto recommendationRow = new QHBoxLayout;
    m_recommendationIcon = new QLabel(this);
    recommendationRow->addWidget(m_recommendationIcon, 0, Qt::AlignTop);
    m_recommendation = new QLabel(this);
    m_recommendation->setObjectName(QStringLiteral("recommendation"));
    m_recommendation->setWordWrap(true);
    m_recommendation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    recommendationRow->addWidget(m_recommendation, 1);
    panelLayout->addLayout(recommendationRow);
    hide();
}

ConnectivityPanel::~ConnectivityPanel() = default;

void ConnectivityPanel::render(const std::optional<ConnectivityResult> &result, const QString &internalUrl,
                               const QString &externalUrl, const AppLocalizations &l10n)
{
    setVisible(result.has_value());
    // Without a result the labels keep their former content unseen; the next result overwrites it.
    if (!result)
        return;
    // A field left empty was not probed: a chip for it would only say "unavailable".
    m_internalBadge->setVisible(!internalUrl.trimmed().isEmpty());
    m_externalBadge->setVisible(!externalUrl.trimmed().isEmpty());
    m_internalBadge->render(l10n.connectivityInternal(), result->internalReachable, result->internalLatencyMs, l10n);
    m_externalBadge->render(l10n.connectivityExternal(), result->externalReachable, result->externalLatencyMs, l10n);

    // The choice is one of the two texts passed in, so the line names the address exactly as the
    // caller spelled it. nullopt means that neither URL was reachable.
    const std::optional<QString> best = chooseActiveUrl(*result, internalUrl, externalUrl);
    if (best) {
        m_recommendationIcon->setPixmap(SvgIcon::icon(QStringLiteral("bolt"), this).pixmap(16, 16));
        m_recommendation->setText(l10n.connectivityBestUrl(*best));
        // The label is reused between results, so the warning role of an earlier one has to be
        // taken off here.
        ColorRoles::setRole(m_recommendation, nullptr);
    } else {
        m_recommendationIcon->setPixmap(
            SvgIcon::icon(QStringLiteral("warning"), AppTheme::scheme().warning).pixmap(16, 16));
        m_recommendation->setText(l10n.connectivityNoServer());
        ColorRoles::setRole(m_recommendation, ColorRoles::kWarningText);
    }
}
