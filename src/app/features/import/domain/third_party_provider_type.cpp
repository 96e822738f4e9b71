/*
 * Turns a source type into its product name; the switch has no default, so compilers can flag an
 * enumerator left out.
 */
#include "features/import/domain/third_party_provider_type.h"

QString thirdPartyDisplayName(ThirdPartyProviderType type)
{
    switch (type) {
    case ThirdPartyProviderType::Keepass: return QStringLiteral("KeePass");
    case ThirdPartyProviderType::ProtonPass: return QStringLiteral("Proton Pass");
    case ThirdPartyProviderType::OnePassword: return QStringLiteral("1Password");
    }
    return QString();
}
