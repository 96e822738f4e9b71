/*
 * Gives an exception's text: three known types, found by dynamic_cast, supply their displayText,
 * and any other falls back to what(), read as UTF-8.
 */
#include "features/vault/data/error_text.h"

#include "core/errors.h"
#include "features/vault/data/json_fields.h"

QString errorText(const std::exception &error)
{
    if (const auto *coded = dynamic_cast<const CodedException *>(&error))
        return coded->displayText();
    if (const auto *state = dynamic_cast<const StateError *>(&error))
        return state->displayText();
    if (const auto *format = dynamic_cast<const JsonFormatError *>(&error))
        return format->displayText();
    return QString::fromUtf8(error.what());
}
