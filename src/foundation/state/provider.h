#pragma once

#include "foundation/state/provider_container.h"

// A provider of one object or value, made by its factory on first read. read() and watch()
// give a reference to the instance, which lives until the provider is invalidated.
template<typename T>
class Provider : public ProviderBase
{
public:
    using Factory = std::function<std::shared_ptr<T>(Ref &)>;

    class Element : public ProviderElement
    {
    public:
        Element(ProviderContainer &container, const ProviderBase &provider, Factory factory)
            : ProviderElement(container, provider), m_factory(std::move(factory))
        {
        }
        T &value() { return *m_value; }

    protected:
        void build(const std::shared_ptr<Ref> &ref) override
        {
            m_value = m_factory(*ref);
            if (!m_value)
                throw std::logic_error("provider factory returned no instance");
        }
        void clear() override { m_value.reset(); }

    private:
        Factory m_factory;
        std::shared_ptr<T> m_value;
    };

    explicit Provider(Factory factory) : m_factory(std::move(factory)) {}

    T &get(Element &element) const { return element.value(); }

    Override overrideWith(Factory factory) const
    {
        return Override{this, std::make_shared<const Factory>(std::move(factory))};
    }
    Override overrideWithValue(std::shared_ptr<T> value) const
    {
        return overrideWith([value](Ref &) { return value; });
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

// A provider of an asynchronous value: its factory is a coroutine. Reads give an AsyncValue
// that is loading until the coroutine ends, then holds its result or its error. Factories
// must not be capturing coroutine lambdas: the captures would die before the coroutine.
template<typename T>
class FutureProvider : public ProviderBase
{
public:
    using Factory = std::function<QCoro::Task<T>(Ref &)>;

    class Element : public ProviderElement
    {
    public:
        Element(ProviderContainer &container, const ProviderBase &provider, Factory factory)
            : ProviderElement(container, provider), m_factory(std::move(factory))
        {
        }
        const AsyncValue<T> &value() const { return m_value; }

    protected:
        void build(const std::shared_ptr<Ref> &ref) override
        {
            m_value = AsyncValue<T>::loading();
            QCoro::Task<T> task = [&]() {
                try {
                    return m_factory(*ref);
                } catch (...) {
                    m_value = AsyncValue<T>::error(std::current_exception());
                    return QCoro::Task<T>();
                }
            }();
            if (m_value.hasError())
                return;
            // A coroutine that ends without suspending delivers while we are still building:
            // its value is then the first state, not a change.
            m_inBuild = true;
            driveAsyncBuild(std::move(task), ref, [this](AsyncValue<T> result) {
                m_value = std::move(result);
                if (!m_inBuild)
                    valueChanged();
            });
            m_inBuild = false;
        }
        void clear() override { m_value = AsyncValue<T>::loading(); }

    private:
        Factory m_factory;
        AsyncValue<T> m_value;
        bool m_inBuild = false;
    };

    explicit FutureProvider(Factory factory) : m_factory(std::move(factory)) {}

    AsyncValue<T> get(Element &element) const { return element.value(); }

    Override overrideWith(Factory factory) const
    {
        return Override{this, std::make_shared<const Factory>(std::move(factory))};
    }
    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref &) { return readyTask<T>(value); });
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
