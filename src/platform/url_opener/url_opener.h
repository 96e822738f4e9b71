#pragma once

#include "foundation/state/provider.h"

#include <QUrl>

// Opens a URI in the application the desktop associates with it (a web address in the
// default browser). The answer says whether a handler took it.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl &url) = 0;
};

// The desktop's handlers through QDesktopServices (xdg-open with the address as its argument).
class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
};

inline const Provider<UrlOpener> urlOpenerProvider{
    [](Ref &) -> std::shared_ptr<UrlOpener> { return std::make_shared<DesktopUrlOpener>(); }};
