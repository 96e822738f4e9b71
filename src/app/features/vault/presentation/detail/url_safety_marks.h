#pragma once

#include "features/vault/domain/url_threat_type.h"
#include "foundation/state/provider.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QString>

#include <optional>

// What the last URL-safety check found, as the item detail shows it on a login's URIs. Until
// a check has completed nothing is flagged.
class UrlSafetyMarks : public QObject
{
    Q_OBJECT
public:
    virtual bool isUrlFlagged(const QString &url) const = 0;
    virtual std::optional<UrlThreatType> threatTypeFor(const QString &url) const = 0;

Q_SIGNALS:
    void changed();
};

// No check has run on this installation: nothing is flagged.
class NoUrlSafetyMarks : public UrlSafetyMarks
{
public:
    bool isUrlFlagged(const QString &) const override { return false; }
    std::optional<UrlThreatType> threatTypeFor(const QString &) const override { return std::nullopt; }
};

inline const Provider<UrlSafetyMarks> urlSafetyMarksProvider{
    [](Ref &) -> std::shared_ptr<UrlSafetyMarks> { return std::make_shared<NoUrlSafetyMarks>(); }};

// The name of a threat as the screens show it; none reads as an unknown threat.
inline QString urlThreatLabel(const AppLocalizations &l, std::optional<UrlThreatType> type)
{
    switch (type.value_or(UrlThreatType::Unknown)) {
    case UrlThreatType::Phishing: return l.urlSafetyThreatPhishing();
    case UrlThreatType::Malware: return l.urlSafetyThreatMalware();
    case UrlThreatType::UnwantedSoftware: return l.urlSafetyThreatUnwanted();
    case UrlThreatType::HarmfulApplication: return l.urlSafetyThreatHarmful();
    case UrlThreatType::Unknown: break;
    }
    return l.urlSafetyThreatUnknown();
}
