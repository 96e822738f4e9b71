/*
 * Turns the text of a URI into what is needed to show and launch it. uriSchemeOf() cuts the scheme
 * off the front, schemeInfoFor() looks it up in a table and falls back to a generic link entry,
 * and schemeLabel() picks the name to show, from the entry or from the translations. The table is
 * built on the first look-up and never changed afterwards.
 */
#include "core/services/uri_scheme_info.h"

#include "l10n/app_localizations.h"

#include <QHash>
#include <QRegularExpression>

namespace {

UriSchemeInfo entry(const char *scheme, const char *label, const char *icon, bool needsApp, bool autoFill,
                    std::optional<QString> domain = std::nullopt)
{
    // The struct takes the icon before the label, the parameters come label first; both are
    // QString, so a swap here would still compile.
    return {QString::fromLatin1(scheme),
            QString::fromLatin1(icon),
            QString::fromLatin1(label),
            UriLaunchMode::ExternalApplication,
            needsApp,
            autoFill,
            std::move(domain)};
}

const QHash<QString, UriSchemeInfo> &schemeTable()
{
    // SQL Server Management Studio and Remote Desktop are both Microsoft's: one icon serves them.
    static const QString microsoft = QStringLiteral("microsoft.com");
    static const QHash<QString, UriSchemeInfo> table = [] {
        QHash<QString, UriSchemeInfo> t;
        for (UriSchemeInfo info : {
                 entry("http", "", "globe", false, false),
                 entry("https", "", "globe", false, false),
                 entry("anydesk", "AnyDesk", "desktop", true, true, QStringLiteral("anydesk.com")),
                 entry("supremo", "Supremo", "desktop", true, true, QStringLiteral("supremocontrol.com")),
                 entry("teamviewer", "TeamViewer", "desktop", true, true, QStringLiteral("teamviewer.com")),
                 entry("ssms", "SSMS", "storage", true, false, microsoft),
                 entry("rdp", "", "computer", true, false, microsoft),
                 entry("ftp", "FTP", "folder-open", false, false),
                 entry("ftps", "FTPS", "folder-open", false, false),
                 entry("sftp", "SFTP", "folder-open", false, false),
                 entry("ssh", "SSH", "terminal", false, false),
             })
            t.insert(info.scheme, info);
        return t;
    }();
    return table;
}

} // namespace

QString uriSchemeOf(const QString &uri)
{
    // Read by the scheme syntax alone: the rest of a connection URI need not be a valid URL
    // ("ssms://server\instance" names a SQL Server instance the way its users write it).
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(uri.trimmed());
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

UriSchemeInfo schemeInfoFor(const QString &uri)
{
    const QString scheme = uriSchemeOf(uri);
    // Both calls return the same static hash, so the two iterators can be compared. An empty
    // scheme is not in the table and takes the fallback below.
    if (const auto found = schemeTable().constFind(scheme); found != schemeTable().cend())
        return *found;
    return {scheme, QStringLiteral("link"), QString(), UriLaunchMode::ExternalApplication, false, false, std::nullopt};
}

// A table entry with an empty label needs a branch of its own here, as http, https and rdp have;
// without one it would be named like an unknown scheme.
QString schemeLabel(const AppLocalizations &l, const UriSchemeInfo &info)
{
    if (!info.label.isEmpty())
        return info.label;
    if (info.scheme == QLatin1String("http") || info.scheme == QLatin1String("https"))
        return l.uriSchemeWeb();
    if (info.scheme == QLatin1String("rdp"))
        return l.uriSchemeRemoteDesktop();
    return info.scheme.isEmpty() ? QString() : l.uriSchemeOther();
}
