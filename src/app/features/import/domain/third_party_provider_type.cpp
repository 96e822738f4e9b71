#include "features/import/domain/third_party_provider_type.h"

QString thirdPartyDisplayName(ThirdPartyProviderType type)
{
    switch (type) {
    case ThirdPartyProviderType::keepass: return QStringLiteral("KeePass");
    case ThirdPartyProviderType::protonPass: return QStringLiteral("Proton Pass");
    case ThirdPartyProviderType::onePassword: return QStringLiteral("1Password");
    }
    return QString();
}
