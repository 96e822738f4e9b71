#pragma once

#include "platform/state/provider.h"

#include <QObject>
#include <QString>

#include <optional>

enum class UrlThreatType { malware, phishing, unwantedSoftware, harmfulApplication, unknown };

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
