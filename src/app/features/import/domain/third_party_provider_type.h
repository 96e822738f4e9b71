#pragma once

#include <QString>

#include <array>

// The sources of the import from other password managers, in the order of their tiles.
enum class ThirdPartyProviderType { Keepass, ProtonPass, OnePassword };

inline constexpr std::array<ThirdPartyProviderType, 3> kThirdPartyProviderTypes{
    ThirdPartyProviderType::Keepass, ThirdPartyProviderType::ProtonPass, ThirdPartyProviderType::OnePassword};

// The product name every text about the source uses.
QString thirdPartyDisplayName(ThirdPartyProviderType type);
