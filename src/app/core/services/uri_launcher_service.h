#pragma once

#include "foundation/state/provider.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <variant>

class AppDetectionService;
class UriOpener;

// Opened. `programNames` are the names under which the program that opened it may show up
// as the active application (its desktop entry, its executable, the scheme).
struct UriLaunchSuccess
{
    QStringList programNames;
    bool operator==(const UriLaunchSuccess &) const = default;
};
// Nothing can open it, and its scheme needs an installed application.
struct UriLaunchNotInstalled
{
    bool operator==(const UriLaunchNotInstalled &) const = default;
};
// Not a URI, no scheme, nothing can open it, or the desktop declined.
struct UriLaunchNotSupported
{
    bool operator==(const UriLaunchNotSupported &) const = default;
};
// Opening failed.
struct UriLaunchError
{
    QString message;            // the log text
    std::exception_ptr failure; // what the screen turns into a sentence
    bool operator==(const UriLaunchError &) const = default;
};
using UriLaunchResult = std::variant<UriLaunchSuccess, UriLaunchNotInstalled, UriLaunchNotSupported, UriLaunchError>;

// Opens a URI in the application the desktop has for its scheme.
class UriLauncherService
{
public:
    virtual ~UriLauncherService() = default;
    // An error while asking the desktop who handles the scheme reaches the caller.
    virtual QCoro::Task<UriLaunchResult> launch(QString uri) = 0;
};

// The desktop's default handler of the scheme opens the URI. Without one, a remote-control
// application that detection finds (the user's own path included) is started with the URI as
// its argument, so that a program the desktop does not know of still serves.
class DesktopUriLauncherService : public UriLauncherService
{
public:
    DesktopUriLauncherService(UriOpener &opener, AppDetectionService &detection)
        : m_opener(opener), m_detection(detection)
    {
    }
    QCoro::Task<UriLaunchResult> launch(QString uri) override;

private:
    QCoro::Task<QString> detectedProgram(QString scheme);

    UriOpener &m_opener; // owned by the same container
    AppDetectionService &m_detection;
};

extern const Provider<UriLauncherService> uriLauncherServiceProvider;
