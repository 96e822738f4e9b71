#pragma once

#include <QString>

#include <optional>

class AppLocalizations;

// How a URI of a scheme is opened. Every scheme opens in an external application today.
enum class UriLaunchMode { ExternalApplication };

// What the application knows about one URI scheme.
struct UriSchemeInfo
{
    QString scheme; // lower case; empty for a text that is not a URI
    QString icon;   // glyph name (SvgIcon)
    QString label;  // a product's own name; empty where the catalogue names the scheme (schemeLabel)
    UriLaunchMode launchMode = UriLaunchMode::ExternalApplication;
    bool needsApp = false; // only an installed application serves it: nothing to open it means "not installed"
    bool autoFill = false; // launching a login's URI is followed by filling the login
    std::optional<QString> faviconDomain; // the web site whose icon stands for the scheme

    bool operator==(const UriSchemeInfo &) const = default;
};

// The scheme of a URI text, lower case; empty when the trimmed text is not a URI with a scheme.
QString uriSchemeOf(const QString &uri);

// The entry of the URI's scheme; schemes outside the table get no label and a link glyph.
// Never fails.
UriSchemeInfo schemeInfoFor(const QString &uri);

// The scheme's name as a person reads it: a product's own name, else the catalogue's words
// (web, remote desktop, a link of another kind); empty for a text without a scheme.
QString schemeLabel(const AppLocalizations &l, const UriSchemeInfo &info);
