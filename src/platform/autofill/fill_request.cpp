/*
 * Turns empty texts into absent ones, so that isEmpty() afterwards means nothing to type.
 */
#include "platform/autofill/fill_request.h"

namespace {

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

FillCredentials FillCredentials::withoutEmptyTexts() const
{
    return FillCredentials{nonEmpty(username), nonEmpty(password)};
}
