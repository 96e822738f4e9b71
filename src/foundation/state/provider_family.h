#pragma once

#include "foundation/state/provider_container.h"

#include <map>

// A set of providers of one kind keyed by an argument: family(arg) gives the same provider
// for equal arguments, so each container holds one instance per argument.
// Arg needs operator<.
template<typename P, typename Arg>
class Family
{
public:
    using Factory = std::function<typename P::Factory::result_type(Ref &, const Arg &)>;

    explicit Family(Factory factory) : m_factory(std::move(factory)) {}
    Family(const Family &) = delete;
    Family &operator=(const Family &) = delete;

    const P &operator()(const Arg &arg) const
    {
        auto it = m_members.find(arg);
        if (it == m_members.end()) {
            auto member = std::make_unique<P>([factory = m_factory, arg](Ref &ref) { return factory(ref, arg); });
            it = m_members.emplace(arg, std::move(member)).first;
        }
        return *it->second;
    }

private:
    Factory m_factory;
    // Never freed: a member provider is the identity of its elements and must outlive every
    // container, also those that end while the process exits after the family is gone.
    std::map<Arg, std::unique_ptr<P>> &m_members = *new std::map<Arg, std::unique_ptr<P>>;
};

template<typename T>
class Provider;
template<typename T>
class FutureProvider;

template<typename T, typename Arg>
using ProviderFamily = Family<Provider<T>, Arg>;
template<typename T, typename Arg>
using FutureProviderFamily = Family<FutureProvider<T>, Arg>;
