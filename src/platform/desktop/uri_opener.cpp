#include "platform/desktop/uri_opener.h"

#include "platform/program/program_runner.h"

#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

// RFC 3986 scheme syntax: anything else never reaches a program's arguments.
bool isSchemeName(const QString &scheme)
{
    static const QRegularExpression syntax(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    return syntax.match(scheme).hasMatch();
}

} // namespace

QCoro::Task<QString> XdgUriOpener::defaultHandler(QString scheme)
{
    if (!isSchemeName(scheme))
        co_return QString();
    auto asking = m_runner.run(
        QStringLiteral("xdg-mime"),
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme}, 3s);
    const ProgramResult result = co_await asking;
    // Without xdg-utils nothing on this desktop can be asked, and xdg-open is missing as well.
    if (!result.succeeded())
        co_return QString();
    co_return QString::fromUtf8(result.standardOutput).trimmed();
}

bool XdgUriOpener::open(const QString &uri)
{
    // The text as the user stored it, not a URL rebuilt from it: xdg-open hands it on as is.
    return m_runner.startDetached(QStringLiteral("xdg-open"), {uri});
}

bool XdgUriOpener::openWith(const QString &program, const QString &uri)
{
    return m_runner.startDetached(program, {uri});
}

const Provider<UriOpener> uriOpenerProvider{[](Ref &ref) -> std::shared_ptr<UriOpener> {
    return std::make_shared<XdgUriOpener>(ref.read(programRunnerProvider));
}};
