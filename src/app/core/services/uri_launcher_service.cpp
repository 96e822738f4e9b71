/*
 * Opens a URI and reports how that went as one of four result types. launch() first needs a
 * scheme, then asks the desktop for its handler, and only without one turns to detectedProgram()
 * for a program to start. On success it also returns the names by which the opened program may be
 * recognized later.
 */
#include "core/services/uri_launcher_service.h"

#include "core/errors.h"
#include "core/services/app_detection_service.h"
#include "core/services/app_install_notifier.h"
#include "core/services/uri_scheme_info.h"
#include "platform/desktop/uri_opener.h"

#include <QFileInfo>

namespace {

QString desktopEntryName(const QString &handler)
{
    // Eight is the length of ".desktop": "viewer.desktop" becomes "viewer", and a name without the
    // suffix is returned unchanged.
    QString name = handler;
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return name;
}

} // namespace

QCoro::Task<QString> DesktopUriLauncherService::detectedProgram(QString scheme)
{
    // Only the remote-control applications are started by path: a terminal or file-transfer
    // program found on PATH would run without a window to show it.
    if (!AppInstallNotifier::kSchemes.contains(scheme))
        co_return QString();
    auto detecting = m_detection.detect(scheme);
    const AppInstallStatus status = co_await detecting;
    // Detection accepts whatever exists at a known location, even a directory, so the file type
    // and execute permission are tested again before a start. Without a path the file test fails,
    // and the result is an empty string.
    const QFileInfo program(status.effectivePath().value_or(QString()));
    if (!status.installed || !program.isFile() || !program.isExecutable())
        co_return QString();
    co_return program.absoluteFilePath();
}

QCoro::Task<UriLaunchResult> DesktopUriLauncherService::launch(QString uri)
{
    const QString text = uri.trimmed();
    const QString scheme = uriSchemeOf(text);
    if (scheme.isEmpty())
        co_return UriLaunchNotSupported{};
    const UriSchemeInfo info = schemeInfoFor(text);

    auto asking = m_opener.defaultHandler(scheme);
    const QString handler = co_await asking;
    // Stays empty when the desktop has a handler; that is what later selects open() over
    // openWith().
    QString program;
    if (handler.isEmpty()) {
        auto detecting = detectedProgram(scheme);
        program = co_await detecting;
        if (program.isEmpty()) {
            // needsApp only selects which refusal is reported; it has no influence on the search.
            if (info.needsApp)
                co_return UriLaunchNotInstalled{};
            co_return UriLaunchNotSupported{};
        }
    }

    // Only the opening itself is covered: its exceptions become a result, while those from the
    // handler query and from detection pass to the caller.
    try {
        const bool opened = program.isEmpty() ? m_opener.open(text) : m_opener.openWith(program, text);
        if (!opened)
            co_return UriLaunchNotSupported{};
    } catch (const std::exception &e) {
        co_return UriLaunchError{displayTextOf(e), std::current_exception()};
    }
    // Either the handler or the program is set, not both. With no handler and /usr/bin/xfreerdp
    // detected for "rdp", the names are "xfreerdp" and "rdp"; a handler "viewer.desktop" gives
    // "viewer" and "rdp".
    QStringList names;
    if (!handler.isEmpty())
        names << desktopEntryName(handler);
    if (!program.isEmpty())
        names << QFileInfo(program).fileName();
    names << scheme;
    co_return UriLaunchSuccess{names};
}

const Provider<UriLauncherService> uriLauncherServiceProvider{[](Ref &ref) -> std::shared_ptr<UriLauncherService> {
    return std::make_shared<DesktopUriLauncherService>(ref.read(uriOpenerProvider),
                                                       ref.read(appDetectionServiceProvider));
}};
