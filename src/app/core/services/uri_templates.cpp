#include "core/services/uri_templates.h"

namespace {

using Field = UriTemplateField;

// "<scheme>://[user@]host[:port]"; the port only where the template has one.
QString withUserAndPort(const QString &scheme, const UriTemplateInputs &in, bool hasPort)
{
    const QString user = in.value(Field::username);
    const QString port = hasPort ? in.value(Field::port) : QString();
    QString uri = scheme + QStringLiteral("://");
    if (!user.isEmpty())
        uri += user + QLatin1Char('@');
    uri += in.value(Field::host);
    if (!port.isEmpty())
        uri += QLatin1Char(':') + port;
    return uri;
}

UriTemplate connection(const QString &scheme, const QString &label, const QString &icon, const QString &port)
{
    return {scheme, label,
            icon,   {Field::host, Field::port, Field::username},
            port,   [scheme](const UriTemplateInputs &in) { return withUserAndPort(scheme, in, true); }};
}

UriTemplate prefixed(const QString &scheme, const QString &label, const QString &icon, Field field,
                     const QString &prefix)
{
    return {scheme,  label,        icon,
            {field}, std::nullopt, [prefix, field](const UriTemplateInputs &in) { return prefix + in.value(field); }};
}

} // namespace

const QList<UriTemplate> kUriTemplates = {
    {QStringLiteral("https"),
     QStringLiteral("HTTPS"),
     QStringLiteral("globe"),
     {Field::host},
     std::nullopt,
     [](const UriTemplateInputs &in) {
         // A whole web address typed into the host input stays as it is.
         const QString host = in.value(Field::host);
         return host.startsWith(QLatin1String("http")) ? host : QStringLiteral("https://") + host;
     }},
    prefixed(QStringLiteral("anydesk"), QStringLiteral("AnyDesk"), QStringLiteral("desktop"), Field::deviceId,
             QStringLiteral("anydesk://")),
    prefixed(QStringLiteral("supremo"), QStringLiteral("Supremo"), QStringLiteral("desktop"), Field::deviceId,
             QStringLiteral("supremo://")),
    prefixed(QStringLiteral("teamviewer"), QStringLiteral("TeamViewer"), QStringLiteral("desktop"), Field::deviceId,
             QStringLiteral("teamviewer://control?device=")),
    connection(QStringLiteral("rdp"), QStringLiteral("RDP"), QStringLiteral("computer"), QStringLiteral("3389")),
    connection(QStringLiteral("ssh"), QStringLiteral("SSH"), QStringLiteral("terminal"), QStringLiteral("22")),
    connection(QStringLiteral("sftp"), QStringLiteral("SFTP"), QStringLiteral("folder-open"), QStringLiteral("22")),
    {QStringLiteral("ftp"),
     QStringLiteral("FTP"),
     QStringLiteral("folder-open"),
     {Field::host, Field::username},
     std::nullopt,
     [](const UriTemplateInputs &in) { return withUserAndPort(QStringLiteral("ftp"), in, false); }},
    prefixed(QStringLiteral("ssms"), QStringLiteral("SSMS"), QStringLiteral("storage"), Field::host,
             QStringLiteral("ssms://")),
};

std::optional<QString> composeUri(const UriTemplate &uriTemplate, const UriTemplateInputs &typed)
{
    UriTemplateInputs inputs;
    for (const UriTemplateField field : uriTemplate.fields) {
        const QString text = typed.value(field).trimmed();
        if (text.isEmpty() && (field == Field::host || field == Field::deviceId))
            return std::nullopt;
        inputs.insert(field, text);
    }
    return uriTemplate.build(inputs);
}
