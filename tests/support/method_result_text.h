#pragma once

#include "platform/channel/method_channel.h"

// A channel reply as one line for comparisons: "ok", "ok <value>", "CODE message" or
// "not implemented".
inline QString methodResultText(const MethodResult &result)
{
    switch (result.kind()) {
    case MethodResult::Kind::Success:
        return result.value().isValid() ? QStringLiteral("ok ") + result.value().toString() : QStringLiteral("ok");
    case MethodResult::Kind::Error:
        return result.code() + QLatin1Char(' ') + result.message();
    case MethodResult::Kind::NotImplemented:
        return QStringLiteral("not implemented");
    }
    return {};
}
