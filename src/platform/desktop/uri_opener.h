#pragma once

#include "foundation/state/provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

class ProgramRunner;

// The desktop's side of opening a URI: who handles a scheme, and handing a URI to it.
// Programs are started with argument lists only, never through a shell.
class UriOpener
{
public:
    virtual ~UriOpener() = default;

    // The desktop entry registered as the default handler of the scheme ("anydesk.desktop"),
    // empty when there is none or the desktop cannot say.
    virtual QCoro::Task<QString> defaultHandler(QString scheme) = 0;
    // Hands the URI to the desktop's handler of its scheme; false when the desktop declined.
    virtual bool open(const QString &uri) = 0;
    // Starts `program` with the URI as its only argument; false when it cannot be started.
    virtual bool openWith(const QString &program, const QString &uri) = 0;
};

// freedesktop.org: the handler from "xdg-mime query default x-scheme-handler/<scheme>",
// opening through xdg-open.
class XdgUriOpener : public UriOpener
{
public:
    explicit XdgUriOpener(ProgramRunner &runner) : m_runner(runner) {}

    QCoro::Task<QString> defaultHandler(QString scheme) override;
    bool open(const QString &uri) override;
    bool openWith(const QString &program, const QString &uri) override;

private:
    ProgramRunner &m_runner; // owned by the same container
};

extern const Provider<UriOpener> uriOpenerProvider;
