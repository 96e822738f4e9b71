/*
 * Lets objects with changing state live in a provider container, either with a plain state or with
 * one that a coroutine loads. On the first build an element makes the notifier and connects its
 * changed() signal; on each build it lends the notifier the current ref, runs build() and stores
 * the result as the state. Later setState() calls swap the state and emit changed(), which the
 * element passes on as valueChanged() to listeners and watchers. Disposing a build takes the ref
 * back but keeps the notifier object.
 */
#pragma once

#include "foundation/state/provider_container.h"

#include <QObject>

// Signal carrier of every notifier; the container listens to it.
class NotifierBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();

protected:
    // The ref of the current build: read and watch other providers from here.
    Ref &ref() const
    {
        // Null before the first build and again after clear(), so a notifier whose build was
        // dropped cannot read providers until it is rebuilt.
        if (!m_ref)
            throw std::logic_error("notifier used before it was built");
        return *m_ref;
    }

private:
    // The provider's element sets m_ref, which subclasses only reach through ref().
    template<typename>
    friend class NotifierProvider;
    template<typename>
    friend class AsyncNotifierProvider;
    // Not owned: the element holds the Ref and lends it for the length of one build.
    Ref *m_ref = nullptr;
};

// Holder of one immutable state value. Subclasses give the first state in build() and
// replace it whole with setState(); each replacement notifies listeners and watchers.
template<typename State>
class Notifier : public NotifierBase
{
public:
    using StateType = State;

    const State &state() const { return m_state; }

protected:
    virtual State build() = 0;
    void setState(State state)
    {
        // Stored before the signal, so whoever reacts to changed() already reads the new state.
        // There is no comparison: setting an equal state notifies too.
        m_state = std::move(state);
        Q_EMIT changed();
    }

private:
    template<typename>
    friend class NotifierProvider;
    // State must be default constructible, because the notifier exists before its build() has run.
    State m_state{};
};

// Provides a notifier: read() and watch() give its state (a copy), read(p.notifier) the
// notifier itself. The notifier object stays the same when the provider is rebuilt.
template<typename N>
class NotifierProvider : public ProviderBase
{
public:
    using Factory = std::function<std::shared_ptr<N>(Ref &)>;
    using State = typename N::StateType;

    class Element : public ProviderElement
    {
    public:
        Element(ProviderContainer &container, const ProviderBase &provider, Factory factory)
            : ProviderElement(container, provider), m_factory(std::move(factory))
        {
        }
        // Needs a build that got as far as making the notifier; builtElement() sees to that.
        N &notifier() { return *m_notifier; }

    protected:
        void build(const std::shared_ptr<Ref> &ref) override
        {
            // Runs once per element. Rebuilds reuse the object, so references to it stay good, and
            // a second connection would announce each change twice.
            if (!m_notifier) {
                m_notifier = m_factory(*ref);
                QObject::connect(m_notifier.get(), &NotifierBase::changed, m_notifier.get(), [this]() {
                    // A setState() made inside build() is not announced: the value build() returns
                    // replaces it before the first reader sees the state.
                    if (!isBuilding())
                        valueChanged();
                });
            }
            // Set before build() runs, since build() calls ref() to watch other providers.
            m_notifier->m_ref = ref.get();
            // Goes through the base class because the friendship that opens build() and m_state is
            // declared there, not in N.
            auto &base = static_cast<Notifier<State> &>(*m_notifier);
            base.m_state = base.build();
        }
        void clear() override
        {
            // Still null when the factory threw on the first build, as ensureBuilt() then disposes
            // the element. Otherwise the notifier and its last state are kept.
            if (m_notifier)
                m_notifier->m_ref = nullptr;
        }

    private:
        Factory m_factory;
        std::shared_ptr<N> m_notifier;
    };

    // Gives the notifier object instead of its state.
    class NotifierHandle
    {
    public:
        using Element = NotifierProvider::Element;
        explicit NotifierHandle(const NotifierProvider &provider) : m_provider(provider) {}
        // Leads to the provider itself, so read(p) and read(p.notifier) share one element.
        // Watching the handle therefore records the same dependency, and a state change rebuilds
        // that watcher too.
        const ProviderBase &target() const { return m_provider; }
        N &get(Element &element) const { return element.notifier(); }

    private:
        const NotifierProvider &m_provider;
    };

    NotifierProvider() : NotifierProvider([](Ref &) { return std::make_shared<N>(); }) {}
    // The handle keeps a reference to this provider, which stays valid because providers cannot be
    // copied.
    explicit NotifierProvider(Factory factory) : notifier(*this), m_factory(std::move(factory)) {}

    const NotifierHandle notifier;

    State get(Element &element) const { return element.notifier().state(); }

    Override overrideWith(Factory factory) const
    {
        // The factory's type is erased here and restored in createElement(), so both must use the
        // same Factory type.
        return Override{this, std::make_shared<const Factory>(std::move(factory))};
    }

protected:
    std::unique_ptr<ProviderElement> createElement(ProviderContainer &container,
                                                   const std::shared_ptr<const void> &replacement) const override
    {
        // The cast holds because the container looks up replacements by provider, and
        // overrideWith() stored this very type.
        const Factory &factory = replacement ? *std::static_pointer_cast<const Factory>(replacement) : m_factory;
        return std::make_unique<Element>(container, *this, factory);
    }

private:
    Factory m_factory;
};

// A notifier whose state is an AsyncValue: build() is a coroutine giving the first value;
// until it ends the state is loading, an exception makes it an error.
template<typename T>
class AsyncNotifier : public NotifierBase
{
public:
    using ValueType = T;

    const AsyncValue<T> &state() const { return m_state; }

protected:
    virtual QCoro::Task<T> build() = 0;
    void setState(AsyncValue<T> state)
    {
        // A state set while build() is still suspended lasts only until build() ends, whose result
        // then goes through here as well.
        m_state = std::move(state);
        Q_EMIT changed();
    }

private:
    template<typename>
    friend class AsyncNotifierProvider;
    AsyncValue<T> m_state;
};

// Works like NotifierProvider, but the state passes through loading on each build and the result
// may arrive long after the element counts as built.
template<typename N>
class AsyncNotifierProvider : public ProviderBase
{
public:
    using Factory = std::function<std::shared_ptr<N>(Ref &)>;
    using T = typename N::ValueType;

    class Element : public ProviderElement
    {
    public:
        Element(ProviderContainer &container, const ProviderBase &provider, Factory factory)
            : ProviderElement(container, provider), m_factory(std::move(factory))
        {
        }
        N &notifier() { return *m_notifier; }

    protected:
        void build(const std::shared_ptr<Ref> &ref) override
        {
            if (!m_notifier) {
                m_notifier = m_factory(*ref);
                QObject::connect(m_notifier.get(), &NotifierBase::changed, m_notifier.get(), [this]() {
                    // A coroutine that ends without suspending delivers during the build, and its
                    // result is then simply the first state. One that suspends delivers after both
                    // flags are down, so listeners and watchers hear of it.
                    if (!isBuilding() && !m_inBuild)
                        valueChanged();
                });
            }
            // There is one ref per notifier, so a coroutine that resumes after a rebuild gets the
            // newer build's ref from ref().
            m_notifier->m_ref = ref.get();
            auto &base = static_cast<AsyncNotifier<T> &>(*m_notifier);
            // Reset first, so that a rebuild shows loading instead of the previous build's value.
            base.m_state = AsyncValue<T>::loading();
            m_inBuild = true;
            // The coroutine runs at once up to its first suspension. It shares ownership of the
            // ref, and once dispose() has unmounted that ref a late result is dropped without
            // calling this lambda, which makes the bare this usable.
            driveAsyncBuild(base.build(), ref, [this](AsyncValue<T> result) {
                static_cast<AsyncNotifier<T> &>(*m_notifier).setState(std::move(result));
            });
            m_inBuild = false;
        }
        void clear() override
        {
            if (m_notifier)
                m_notifier->m_ref = nullptr;
        }

    private:
        Factory m_factory;
        std::shared_ptr<N> m_notifier;
        bool m_inBuild = false;
    };

    class NotifierHandle
    {
    public:
        using Element = AsyncNotifierProvider::Element;
        explicit NotifierHandle(const AsyncNotifierProvider &provider) : m_provider(provider) {}
        const ProviderBase &target() const { return m_provider; }
        N &get(Element &element) const { return element.notifier(); }

    private:
        const AsyncNotifierProvider &m_provider;
    };

    AsyncNotifierProvider() : AsyncNotifierProvider([](Ref &) { return std::make_shared<N>(); }) {}
    explicit AsyncNotifierProvider(Factory factory) : notifier(*this), m_factory(std::move(factory)) {}

    const NotifierHandle notifier;

    // Returns a copy, so a value the caller holds does not change under a later setState().
    AsyncValue<T> get(Element &element) const { return element.notifier().state(); }

    Override overrideWith(Factory factory) const
    {
        return Override{this, std::make_shared<const Factory>(std::move(factory))};
    }

protected:
    std::unique_ptr<ProviderElement> createElement(ProviderContainer &container,
                                                   const std::shared_ptr<const void> &replacement) const override
    {
        const Factory &factory = replacement ? *std::static_pointer_cast<const Factory>(replacement) : m_factory;
        return std::make_unique<Element>(container, *this, factory);
    }

private:
    Factory m_factory;
};
