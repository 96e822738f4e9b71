#pragma once

#include <QString>

#include <exception>

// The display text of a failure: "Exception: <code>", "Bad state: <message>", or the message.
QString errorText(const std::exception &error);
