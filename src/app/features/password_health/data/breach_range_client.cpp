/*
 * Looks passwords up by sending five digits of their digest and matching the other 35 locally.
 * check() puts the passwords, a cursor and the findings into one shared CheckRun, starts several
 * lane coroutines that draw from it, and awaits them all. Each lane calls isCompromised for one
 * password at a time and turns an exception into a failed count, so one bad answer does not end
 * the run.
 */
#include "features/password_health/data/breach_range_client.h"

#include "core/network/service_http_client.h"
#include "features/password_health/data/range_answer.h"
#include "features/password_health/domain/password_health_logging.h"

namespace {

// State shared by the lanes of one check. It has no lock, so the lanes must all resume on the same
// thread.
struct CheckRun
{
    QStringList passwords;
    qsizetype next = 0;
    int done = 0;
    BreachFindings findings;
    std::function<void(int, int)> progress;
};

} // namespace

// At least one lane is forced: with none, check() would return empty findings without asking
// anything.
BreachRangeClient::BreachRangeClient(const QString &baseUrl, int maxInFlight)
    : m_client(createServiceHttpClient({.baseUrl = baseUrl,
                                        .connectTimeoutMs = kTimeoutMs,
                                        .sendTimeoutMs = kTimeoutMs,
                                        .receiveTimeoutMs = kTimeoutMs,
                                        .maxBodyBytes = kMaxAnswerBytes,
                                        .totalTimeoutMs = kOverallTimeoutMs})),
      m_maxInFlight(std::max(1, maxInFlight))
{
}

QCoro::Task<bool> BreachRangeClient::isCompromised(QString password)
{
    const QString digest = sha1Hex(password);
    HttpRequestOptions options;
    options.headers = {{"Add-Padding", "true"}};
    QCoro::Task<HttpResponse> request = m_client->get(QStringLiteral("/range/") + digest.left(5), options);
    const HttpResponse response = co_await request;
    co_return rangeAnswerListsSuffix(response.body, digest.mid(5));
}

QCoro::Task<BreachFindings> BreachRangeClient::check(QStringList passwords, std::function<void(int, int)> progress)
{
    // The lane receives the client and this run as parameters, because a coroutine copies its
    // parameters into its frame, while captures would stay behind in the lambda object.
    auto run = std::make_shared<CheckRun>();
    run->passwords = std::move(passwords);
    run->progress = std::move(progress);
    // A few lanes, each taking the next password when its last answer came: the range API
    // answers in parallel, and a slow answer holds up one lane only.
    auto lane = [](BreachRangeClient *self, std::shared_ptr<CheckRun> run) -> QCoro::Task<> {
        while (run->next < run->passwords.size()) {
            // The index is read and advanced before the lane can suspend, so no two lanes take the
            // same entry.
            const QString password = run->passwords.at(run->next++);
            bool compromised = false;
            bool failed = false;
            try {
                QCoro::Task<bool> lookup = self->isCompromised(password);
                compromised = co_await lookup;
            } catch (const HttpException &e) {
                failed = true;
                // Not the URL: its prefix belongs to a password's digest.
                qCWarning(lcPasswordHealth).noquote()
                    << "breach look-up failed:"
                    << HttpException::kindName(e.kind())
                           + (e.status() ? QStringLiteral(" %1").arg(e.status()) : QString());
            } catch (const std::exception &) {
                failed = true;
                qCWarning(lcPasswordHealth) << "breach look-up failed";
            }
            // A failed password gets no entry in `compromised`; only the counter tells it from one
            // that was not found.
            if (failed)
                ++run->findings.failedLookups;
            else
                run->findings.compromised.insert(password, compromised);
            ++run->done;
            if (run->progress)
                run->progress(run->done, int(run->passwords.size()));
        }
    };
    std::vector<QCoro::Task<>> lanes;
    // Three passwords with a limit of 6 start three lanes; an empty list starts none.
    const int laneCount = int(std::min<qsizetype>(m_maxInFlight, run->passwords.size()));
    for (int i = 0; i < laneCount; ++i)
        lanes.push_back(lane(this, run));
    // The lanes began running when they were called, so awaiting them in turn does not serialise
    // them. They use the client through a raw pointer, which must stay valid until this loop ends.
    for (QCoro::Task<> &started : lanes)
        co_await started;
    co_return run->findings;
}
