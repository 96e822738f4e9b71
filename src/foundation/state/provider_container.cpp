/*
 * Runs the life cycle of provider instances: building on demand, tracking who watches whom, and
 * tearing down. A read finds or creates the element and calls ensureBuilt(), during which watch()
 * links it to the elements it depends on. An invalidation disposes the element and then its
 * dependents along those links, and rebuilds at once only where someone listens. A change in place
 * keeps the element but invalidates its dependents. Elements stay in the container until it ends,
 * so links and subscriptions can hold plain pointers to them.
 */
#include "foundation/state/provider_container.h"

#include "foundation/foundation_logging.h"

#include <algorithm>

Ref::Ref(ProviderContainer &container, ProviderElement *element) : m_container(&container), m_element(element) {}

void Ref::onDispose(std::function<void()> callback)
{
    // Run by dispose() in the order of registration; a callback added after that is not run.
    m_disposers.push_back(std::move(callback));
}

void Ref::invalidateSelf()
{
    // A ref left over from an earlier build must not drop the newer one.
    if (mounted())
        m_element->invalidate();
}

ProviderContainer &Ref::container() const
{
    if (m_container.isNull())
        throw std::logic_error("provider used after its container was destroyed");
    return *m_container;
}

void ProviderElement::ensureBuilt()
{
    if (m_built)
        return;
    // Building this element led back to it: A reads B, B reads A, and A is still neither built nor
    // done.
    if (m_building)
        throw std::logic_error("circular provider dependency");
    m_building = true;
    m_ref = std::make_shared<Ref>(m_container, this);
    try {
        build(m_ref);
    } catch (...) {
        // Clean-up already registered and links already recorded belong to the failed build, so
        // they are undone; the next read tries again.
        m_building = false;
        dispose();
        throw;
    }
    m_building = false;
    m_built = true;
    // Recorded after build() returns, so when A watches B the order is B, A.
    m_container.recordBuilt(this);
}

void ProviderElement::dispose()
{
    if (m_ref) {
        // Unmounted before the callbacks run, so invalidateSelf() from one of them does nothing
        // and late async results are dropped.
        m_ref->m_mounted = false;
        const auto disposers = std::move(m_ref->m_disposers);
        m_ref->m_disposers.clear();
        for (const auto &disposer : disposers)
            disposer();
        m_ref.reset();
    }
    // The next build records its links anew, so a provider it no longer watches stops affecting
    // it.
    for (ProviderElement *dependency : m_dependencies)
        dependency->m_dependents.erase(this);
    m_dependencies.clear();
    m_built = false;
    clear();
}

void ProviderElement::invalidate()
{
    dispose();
    // Taken out first, because each dependent's dispose() erases itself from m_dependents, which
    // would upset the loop.
    const auto dependents = std::move(m_dependents);
    m_dependents.clear();
    for (ProviderElement *dependent : dependents)
        dependent->invalidate();
    // Without listeners the element stays unbuilt until the next read.
    if (m_listeners.empty() || m_container.m_destroying)
        return;
    try {
        // Returns at once if a listened dependent, rebuilt in the loop above, has already built
        // this element again.
        ensureBuilt();
    } catch (const std::exception &e) {
        qCWarning(lcState) << "rebuild of a listened provider failed:" << e.what();
        return;
    }
    notifyListeners();
}

void ProviderElement::valueChanged()
{
    if (m_container.m_destroying)
        return;
    notifyListeners();
    const auto dependents = std::move(m_dependents);
    m_dependents.clear();
    for (ProviderElement *dependent : dependents) {
        // This element stays built, so the link is cut from both sides here; a rebuilding
        // dependent links itself again.
        dependent->m_dependencies.erase(this);
        dependent->invalidate();
    }
    // Wakes each waiting future(), which reads its own provider again and keeps waiting if that is
    // still loading.
    Q_EMIT m_container.providerChanged(&m_provider);
}

void ProviderElement::addDependency(ProviderElement *dependency)
{
    // A link to itself would make valueChanged() drop the very build whose change it announces.
    if (dependency == this)
        return;
    m_dependencies.insert(dependency);
    dependency->m_dependents.insert(this);
}

std::uint64_t ProviderElement::addListener(std::function<void()> listener)
{
    // Ids rise and are not reused, so listeners run in the order they were added.
    const std::uint64_t id = m_nextListenerId++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void ProviderElement::removeListener(std::uint64_t id)
{
    m_listeners.erase(id);
}

void ProviderElement::notifyListeners()
{
    // A listener may unsubscribe itself or others while we iterate.
    std::vector<std::uint64_t> ids;
    for (const auto &entry : m_listeners)
        ids.push_back(entry.first);
    for (std::uint64_t id : ids) {
        const auto it = m_listeners.find(id);
        if (it != m_listeners.end()) {
            // Copied, because a listener that closes its own subscription erases the stored
            // function while it runs. If listener 1 of 1, 2, 3 removes 2, the lookup skips 2 and 3
            // still runs.
            const auto listener = it->second;
            listener();
        }
    }
}

ProviderSubscription::ProviderSubscription(ProviderContainer *container, ProviderElement *element, std::uint64_t id)
    : m_container(container), m_element(element), m_id(id)
{
}

ProviderSubscription::ProviderSubscription(ProviderSubscription &&other) noexcept
    : m_container(other.m_container), m_element(other.m_element), m_id(other.m_id)
{
    // Otherwise the moved-from object's destructor would end the subscription that now belongs
    // here.
    other.m_element = nullptr;
}

ProviderSubscription &ProviderSubscription::operator=(ProviderSubscription &&other) noexcept
{
    if (this != &other) {
        // Ends the subscription held so far, which could no longer be removed once its id is
        // overwritten.
        close();
        m_container = other.m_container;
        m_element = other.m_element;
        m_id = other.m_id;
        other.m_element = nullptr;
    }
    return *this;
}

void ProviderSubscription::close()
{
    // The elements die with the container, so the element pointer is used only while the container
    // exists.
    if (m_element && m_container)
        m_element->removeListener(m_id);
    m_element = nullptr;
}

ProviderContainer::ProviderContainer(std::vector<Override> overrides, QObject *parent) : QObject(parent)
{
    // When a provider is overridden twice, the later entry wins.
    for (auto &o : overrides)
        m_overrides[o.provider] = std::move(o.replacement);
}

ProviderContainer::~ProviderContainer()
{
    // Set first, so that clean-up callbacks which change or invalidate providers cause no rebuilds
    // or notifications.
    m_destroying = true;
    // Dependents were built after what they watch: dispose them first.
    for (auto it = m_buildOrder.rbegin(); it != m_buildOrder.rend(); ++it)
        (*it)->dispose();
    for (auto &entry : m_elements)
        entry.second->dispose();
    m_elements.clear();
}

ProviderElement &ProviderContainer::element(const ProviderBase &provider)
{
    auto it = m_elements.find(&provider);
    if (it == m_elements.end()) {
        // The override is consulted only when the element is created, which happens once per
        // container.
        const auto override = m_overrides.find(&provider);
        auto created = provider.createElement(*this, override == m_overrides.end() ? nullptr : override->second);
        it = m_elements.emplace(&provider, std::move(created)).first;
    }
    return *it->second;
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    // A provider that was not read yet has nothing to drop and is not created for it.
    const auto it = m_elements.find(&provider);
    if (it != m_elements.end())
        it->second->invalidate();
}

void ProviderContainer::recordBuilt(ProviderElement *element)
{
    // A rebuilt element moves to the end: with A, B, C built and B watching A, rebuilding A and
    // then B gives C, A, B, so B is still disposed before A.
    m_buildOrder.erase(std::remove(m_buildOrder.begin(), m_buildOrder.end(), element), m_buildOrder.end());
    m_buildOrder.push_back(element);
}
