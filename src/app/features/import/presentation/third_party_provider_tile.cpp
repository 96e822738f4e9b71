/*
 * Builds the card of one import source on top of a general connection tile. The base class draws
 * name, connection state and buttons from the texts it is given; this code adds an import action,
 * an icon chosen by source, and colours from the current scheme. Texts and colours are set by
 * separate methods, so either can be renewed alone.
 */
#include "features/import/presentation/third_party_provider_tile.h"

#include "core/theme/app_theme.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/color_roles.h"
#include "core/theme/shapes.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QPushButton>

namespace {

QString iconOf(ThirdPartyProviderType type)
{
    switch (type) {
    case ThirdPartyProviderType::Keepass: return QStringLiteral("lock");
    case ThirdPartyProviderType::ProtonPass: return QStringLiteral("shield");
    case ThirdPartyProviderType::OnePassword: return QStringLiteral("key");
    }
    // Reached only by a value with no case above; it gets an empty icon name.
    return QString();
}

} // namespace

ThirdPartyProviderTile::ThirdPartyProviderTile(ThirdPartyProviderType type, QWidget *parent)
    : ConnectionTile(thirdPartyDisplayName(type), QFont::Bold, parent), m_type(type)
{
    m_import = addAction(QStringLiteral("import"));
    connect(m_import, &QPushButton::clicked, this, &ThirdPartyProviderTile::importRequested);
    Shapes::setShape(mark(), Shapes::kBox);
    ColorRoles::setRole(mark(), ColorRoles::kPrimaryContainer);
    // Must follow the creation of m_import, which the override uses. A virtual call made by the
    // base constructor can't reach this override.
    renderColours();
}

void ThirdPartyProviderTile::renderTexts(const AppLocalizations &l)
{
    setTexts(l.thirdPartyConnected(), l.thirdPartyNotConnected(), l.thirdPartyConnect(), l.thirdPartyDisconnect());
    nameAction(m_import, l.thirdPartyImport(), thirdPartyDisplayName(m_type));
}

void ThirdPartyProviderTile::renderColours()
{
    ConnectionTile::renderColours();
    const ColorScheme s = AppTheme::scheme();
    mark()->setPixmap(SvgIcon::pixmap(iconOf(m_type), s.onPrimaryContainer, 24, devicePixelRatioF()));
    m_import->setIcon(SvgIcon::icon(QStringLiteral("download"), s.primary, 18));
}
