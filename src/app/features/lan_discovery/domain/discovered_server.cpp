/*
 * Builds a server's URL from scheme, host and port, dropping one trailing dot: "box." becomes
 * "box".
 */
#include "features/lan_discovery/domain/discovered_server.h"

QString DiscoveredServer::url() const
{
    QString bareHost = host;
    if (bareHost.endsWith(QLatin1Char('.')))
        bareHost.chop(1);
    return (https ? QStringLiteral("https://") : QStringLiteral("http://")) + bareHost + QLatin1Char(':')
           + QString::number(port);
}
