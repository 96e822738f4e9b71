#pragma once

#include "features/server_config/data/connectivity_result.h"

#include <QWidget>

class AppLocalizations;
class LatencyBadge;
class QLabel;

// The outcome of a connectivity test: a badge per URL (reachable with its latency, or "N/A")
// and the recommended URL below them, or a warning that no server answered. Hidden until a
// result is shown.
class ConnectivityPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectivityPanel(QWidget *parent = nullptr);
    ~ConnectivityPanel() override;

    // internalUrl, externalUrl: the trimmed texts of the fields the recommendation names.
    void render(const std::optional<ConnectivityResult> &result, const QString &internalUrl, const QString &externalUrl,
                const AppLocalizations &l10n);

private:
    LatencyBadge *m_internalBadge;
    LatencyBadge *m_externalBadge;
    QLabel *m_recommendationIcon;
    QLabel *m_recommendation;
};
