#pragma once

#include <QObject>
#include <QPointer>

#include "foundation/coro/next_emission.h"
#include "foundation/state/async_value.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

class ProviderContainer;
class ProviderElement;
class Ref;

// Identity of a provider. Providers are global constants (or members of a family) and must
// outlive every container that reads them.
class ProviderBase
{
public:
    ProviderBase() = default;
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;

    const ProviderBase &target() const { return *this; }

protected:
    friend class ProviderContainer;
    // `replacement` is the factory given by an override (of this provider's own factory
    // type), or null for the provider's own factory.
    virtual std::unique_ptr<ProviderElement> createElement(ProviderContainer &container,
                                                           const std::shared_ptr<const void> &replacement) const = 0;
};

// A replacement factory for one provider, given to a container at construction.
struct Override
{
    const ProviderBase *provider = nullptr;
    std::shared_ptr<const void> replacement;
};

// What a provider's factory receives: reads other providers, records what it watches and
// registers clean-up. A ref belongs to one build; after its provider was invalidated it is
// no longer mounted and watch() no longer records anything.
class Ref
{
public:
    Ref(ProviderContainer &container, ProviderElement *element);

    template<typename P>
    decltype(auto) read(const P &provider);
    template<typename P>
    decltype(auto) watch(const P &provider);

    // Runs when this build is disposed: on invalidation and when the container ends.
    void onDispose(std::function<void()> callback);
    // Drops this build's value; the next read builds it anew.
    void invalidateSelf();
    bool mounted() const { return m_mounted && !m_container.isNull(); }
    ProviderContainer &container() const;

private:
    friend class ProviderElement;
    QPointer<ProviderContainer> m_container;
    ProviderElement *m_element;
    bool m_mounted = true;
    std::vector<std::function<void()>> m_disposers;
};

// One provider's instance inside one container. Typed subclasses hold the value.
class ProviderElement
{
public:
    ProviderElement(ProviderContainer &container, const ProviderBase &provider)
        : m_container(container), m_provider(provider)
    {
    }
    virtual ~ProviderElement() = default;

    void ensureBuilt();
    void invalidate();
    // The value changed in place (notifier state, async result): tell listeners and watchers.
    void valueChanged();
    void addDependency(ProviderElement *dependency);
    std::uint64_t addListener(std::function<void()> listener);
    void removeListener(std::uint64_t id);
    void dispose();
    bool isBuilding() const { return m_building; }
    Ref &ref() { return *m_ref; }

protected:
    // Produces the value with the given ref; may throw, leaving the element unbuilt.
    virtual void build(const std::shared_ptr<Ref> &ref) = 0;
    // Drops the value of the last build.
    virtual void clear() = 0;

    ProviderContainer &m_container;
    const ProviderBase &m_provider;

private:
    void notifyListeners();

    std::shared_ptr<Ref> m_ref;
    std::set<ProviderElement *> m_dependencies;
    std::set<ProviderElement *> m_dependents;
    std::map<std::uint64_t, std::function<void()>> m_listeners;
    std::uint64_t m_nextListenerId = 1;
    bool m_built = false;
    bool m_building = false;
};

// Ends a listen() when destroyed (or closed). Safe to outlive its container.
class ProviderSubscription
{
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderContainer *container, ProviderElement *element, std::uint64_t id);
    ProviderSubscription(ProviderSubscription &&other) noexcept;
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept;
    ProviderSubscription(const ProviderSubscription &) = delete;
    ProviderSubscription &operator=(const ProviderSubscription &) = delete;
    ~ProviderSubscription() { close(); }
    void close();

private:
    QPointer<ProviderContainer> m_container;
    ProviderElement *m_element = nullptr;
    std::uint64_t m_id = 0;
};

// The root of all provider instances: each provider is created on its first read, once per
// container, and lives until it is invalidated or the container ends.
class ProviderContainer : public QObject
{
    Q_OBJECT
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, QObject *parent = nullptr);
    ~ProviderContainer() override;

    template<typename P>
    decltype(auto) read(const P &provider)
    {
        return provider.get(builtElement(provider));
    }

    // Calls `callback` with the new value after each change of `provider` (and at once when
    // `fireImmediately`). The listened provider is built now and rebuilt at once when
    // invalidated, so its listener sees every state.
    template<typename P, typename F>
    [[nodiscard]] ProviderSubscription listen(const P &provider, F callback, bool fireImmediately = false)
    {
        auto &element = builtElement(provider);
        const std::uint64_t id = element.addListener(
            [&provider, &element, callback]() { callback(provider.get(element)); });
        if (fireImmediately)
            callback(provider.get(element));
        return ProviderSubscription(this, &element, id);
    }

    // Waits until an asynchronous provider has left its loading state; gives its value or
    // rethrows its error. `provider` is a global constant, which outlives the task.
    template<typename P>
    auto future(const P &provider)
        -> QCoro::Task<typename decltype(provider.get(std::declval<typename P::Element &>()))::ValueType>
    {
        QPointer<ProviderContainer> self(this);
        for (;;) {
            const auto value = read(provider);
            if (value.hasValue())
                co_return value.value();
            if (value.hasError())
                std::rethrow_exception(value.exception());
            NextEmission change(this, &ProviderContainer::providerChanged);
            co_await change;
            if (!self)
                throw std::logic_error("provider container destroyed");
        }
    }

    void invalidate(const ProviderBase &provider);

    // Element of `provider`, created on demand but not built.
    ProviderElement &element(const ProviderBase &provider);

    template<typename P>
    typename P::Element &builtElement(const P &provider)
    {
        ProviderElement &e = element(provider.target());
        e.ensureBuilt();
        return static_cast<typename P::Element &>(e);
    }

Q_SIGNALS:
    // Some provider's value changed; lets awaiting code re-check.
    void providerChanged(const ProviderBase *provider);

private:
    friend class ProviderElement;
    void recordBuilt(ProviderElement *element);

    std::map<const ProviderBase *, std::shared_ptr<const void>> m_overrides;
    std::map<const ProviderBase *, std::unique_ptr<ProviderElement>> m_elements;
    std::vector<ProviderElement *> m_buildOrder;
    bool m_destroying = false;
};

template<typename P>
decltype(auto) Ref::read(const P &provider)
{
    return container().read(provider);
}

template<typename P>
decltype(auto) Ref::watch(const P &provider)
{
    auto &element = container().builtElement(provider);
    if (m_mounted)
        m_element->addDependency(&element);
    return provider.get(element);
}

// Runs a provider's asynchronous build and hands its outcome to `deliver`, unless the build
// was disposed meanwhile. Exceptions become the error outcome.
template<typename T, typename Deliver>
QCoro::Task<> driveAsyncBuild(QCoro::Task<T> task, std::shared_ptr<Ref> ref, Deliver deliver)
{
    std::exception_ptr error;
    try {
        T value = co_await std::move(task);
        if (ref->mounted())
            deliver(AsyncValue<T>::data(std::move(value)));
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (ref->mounted())
        deliver(AsyncValue<T>::error(error));
}

template<typename T>
QCoro::Task<T> readyTask(T value)
{
    co_return value;
}
