#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// The inputs a URI template can ask for, in the order the template dialog shows them.
enum class UriTemplateField { Host, Port, Username, DeviceId };

using UriTemplateInputs = QMap<UriTemplateField, QString>;

// One way to write a URI that is not a web address (a remote-desktop, terminal, file-transfer or
// database connection) from a few inputs.
struct UriTemplate
{
    QString scheme;
    QString label;
    QString icon; // glyph name (SvgIcon)
    QList<UriTemplateField> fields;
    std::optional<QString> defaultPort; // a hint only; never put into the URI
    // Composes the URI, inserting the texts as they are; a missing field counts as empty.
    std::function<QString(const UriTemplateInputs &)> build;
};

// The nine templates, in the order they are offered.
extern const QList<UriTemplate> kUriTemplates;

// The URI that typed inputs compose: each trimmed, nothing while the host or the device ID the
// template asks for is blank; port and user name may stay empty.
std::optional<QString> composeUri(const UriTemplate &uriTemplate, const UriTemplateInputs &typed);
