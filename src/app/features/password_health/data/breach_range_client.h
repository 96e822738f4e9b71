#pragma once

#include "features/password_health/domain/password_analysis.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class HttpClient;

// The public Pwned Passwords range API; a setting may name another (tests use a local one).
inline constexpr char kDefaultBreachRangeApiUrl[] = "https://api.pwnedpasswords.com";

// Asks the password range API about passwords, by the first five hex digits of their SHA-1
// only: the password and the rest of its digest never leave the device. A public service's
// client: no server base URL, failover, pin or token. The answers are padded ("Add-Padding"), so that
// their size tells an observer nothing about the prefix.
class BreachRangeClient
{
public:
    // At most this many look-ups are in flight at once.
    static constexpr int kMaxInFlight = 6;
    static constexpr int kTimeoutMs = 10000;
    // A padded range answer is some 40 KB; anything far beyond it is not a range answer.
    static constexpr qint64 kMaxAnswerBytes = qint64(1) << 20;
    // However slowly the bytes come, a look-up ends by then.
    static constexpr int kOverallTimeoutMs = 30000;

    explicit BreachRangeClient(const QString &baseUrl, int maxInFlight = kMaxInFlight);

    // True when the range lists the password; throws HttpException when the look-up fails.
    QCoro::Task<bool> isCompromised(QString password);

    // Looks every password up; a failed look-up counts as failed, never as compromised.
    // `progress` gets (done, total) after each answer.
    QCoro::Task<BreachFindings> check(QStringList passwords, std::function<void(int done, int total)> progress = {});

private:
    std::shared_ptr<HttpClient> m_client;
    int m_maxInFlight;
};
