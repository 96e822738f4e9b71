/*
 * Builds connection URIs from the few texts a user types. Each template carries a build function,
 * made by connection(), prefixed() or a lambda of its own, and composeUri() is the gate before it:
 * it trims the inputs, refuses a blank host or device ID and hands over just the fields the
 * template lists. The build functions do not test for blank required fields, so callers should go
 * through composeUri().
 */
#include "core/services/uri_templates.h"

namespace {

using Field = UriTemplateField;

// "<scheme>://[user@]host[:port]"; the port only where the template has one.
QString withUserAndPort(const QString &scheme, const UriTemplateInputs &in, bool hasPort)
{
    const QString user = in.value(Field::Username);
    const QString port = hasPort ? in.value(Field::Port) : QString();
    QString uri = scheme + QStringLiteral("://");
    if (!user.isEmpty())
        uri += user + QLatin1Char('@');
    uri += in.value(Field::Host);
    if (!port.isEmpty())
        uri += QLatin1Char(':') + port;
    return uri;
}

// The lambda copies `scheme` because it outlives this call. `port` becomes the hint alone, so a
// port left blank stays out of the URI.
UriTemplate connection(const QString &scheme, const QString &label, const QString &icon, const QString &port)
{
    return {scheme, label,
            icon,   {Field::Host, Field::Port, Field::Username},
            port,   [scheme](const UriTemplateInputs &in) { return withUserAndPort(scheme, in, true); }};
}

UriTemplate prefixed(const QString &scheme, const QString &label, const QString &icon, Field field,
                     const QString &prefix)
{
    // The explicit QString return type forces the joined text to be built here; where Qt's string
    // builder is enabled, a deduced type would refer to values already gone.
    return {scheme,       label,
            icon,         {field},
            std::nullopt, [prefix, field](const UriTemplateInputs &in) -> QString { return prefix + in.value(field); }};
}

} // namespace

const QList<UriTemplate> kUriTemplates = {
    {QStringLiteral("https"),
     QStringLiteral("HTTPS"),
     QStringLiteral("globe"),
     {Field::Host},
     std::nullopt,
     [](const UriTemplateInputs &in) {
         // A whole web address typed into the host input stays as it is.
         const QString host = in.value(Field::Host);
         return host.startsWith(QLatin1String("http")) ? host : QStringLiteral("https://") + host;
     }},
    prefixed(QStringLiteral("anydesk"), QStringLiteral("AnyDesk"), QStringLiteral("desktop"), Field::DeviceId,
             QStringLiteral("anydesk://")),
    prefixed(QStringLiteral("supremo"), QStringLiteral("Supremo"), QStringLiteral("desktop"), Field::DeviceId,
             QStringLiteral("supremo://")),
    prefixed(QStringLiteral("teamviewer"), QStringLiteral("TeamViewer"), QStringLiteral("desktop"), Field::DeviceId,
             QStringLiteral("teamviewer://control?device=")),
    connection(QStringLiteral("rdp"), QStringLiteral("RDP"), QStringLiteral("computer"), QStringLiteral("3389")),
    connection(QStringLiteral("ssh"), QStringLiteral("SSH"), QStringLiteral("terminal"), QStringLiteral("22")),
    connection(QStringLiteral("sftp"), QStringLiteral("SFTP"), QStringLiteral("folder-open"), QStringLiteral("22")),
    {QStringLiteral("ftp"),
     QStringLiteral("FTP"),
     QStringLiteral("folder-open"),
     {Field::Host, Field::Username},
     std::nullopt,
     [](const UriTemplateInputs &in) { return withUserAndPort(QStringLiteral("ftp"), in, false); }},
    prefixed(QStringLiteral("ssms"), QStringLiteral("SSMS"), QStringLiteral("storage"), Field::Host,
             QStringLiteral("ssms://")),
};

std::optional<QString> composeUri(const UriTemplate &uriTemplate, const UriTemplateInputs &typed)
{
    // Starting from an empty map drops typed fields the template does not list: a port typed for
    // ssh does not reach the ftp template.
    UriTemplateInputs inputs;
    for (const UriTemplateField field : uriTemplate.fields) {
        const QString text = typed.value(field).trimmed();
        if (text.isEmpty() && (field == Field::Host || field == Field::DeviceId))
            return std::nullopt;
        inputs.insert(field, text);
    }
    return uriTemplate.build(inputs);
}
