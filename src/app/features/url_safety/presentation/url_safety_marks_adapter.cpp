/*
 * Answers the vault screens' questions about flagged URIs from the URL-safety notifier. Each
 * question reads the notifier afresh and no answer is kept here; a change of its state goes out as
 * changed, the cue to ask again.
 */
#include "features/url_safety/presentation/url_safety_marks_adapter.h"

#include "features/url_safety/domain/url_safety_notifier.h"
#include "features/vault/presentation/detail/url_safety_marks.h"

#include <QPointer>

namespace {

class NotifierUrlSafetyMarks : public UrlSafetyMarks
{
public:
    explicit NotifierUrlSafetyMarks(ProviderContainer &container) : m_container(&container)
    {
        // The callback uses this object, so the subscription is kept as its member.
        m_subscription = container.listen(urlSafetyProvider,
                                          [this](const AsyncValue<UrlSafetyReport> &) { Q_EMIT changed(); });
    }

    bool isUrlFlagged(const QString &url) const override
    {
        return m_container && m_container->read(urlSafetyProvider.notifier).isUrlFlagged(url);
    }
    std::optional<UrlThreatType> threatTypeFor(const QString &url) const override
    {
        if (!m_container)
            return std::nullopt;
        return m_container->read(urlSafetyProvider.notifier).threatTypeFor(url);
    }

private:
    // Becomes null when the container is destroyed; from then on no URI counts as flagged and no
    // threat is given.
    QPointer<ProviderContainer> m_container;
    ProviderSubscription m_subscription;
};

} // namespace

std::shared_ptr<UrlSafetyMarks> makeUrlSafetyMarks(Ref &ref)
{
    return std::make_shared<NotifierUrlSafetyMarks>(ref.container());
}
