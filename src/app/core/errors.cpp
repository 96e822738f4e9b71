/*
 * Gives a failure its text for logs and messages by testing its dynamic type.
 */
#include "core/errors.h"

QString displayTextOf(const std::exception &error)
{
    if (const auto *coded = dynamic_cast<const CodedException *>(&error))
        return coded->displayText();
    if (const auto *state = dynamic_cast<const StateError *>(&error))
        return state->displayText();
    if (const auto *format = dynamic_cast<const FormatError *>(&error))
        return format->displayText();
    return QString::fromUtf8(error.what());
}

QString displayTextOf(std::exception_ptr failure)
{
    try {
        // A caught pointer can only be typed by throwing it again; failure must not be null, as
        // that is undefined behaviour.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return displayTextOf(error);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
