#pragma once

#include <QString>

// A change saved while offline that the server refused when the queue was delivered. It is kept
// until the user keeps it as a new item or drops it.
struct RefusedWrite
{
    enum class Reason {
        OutOfDate, // another device changed the item meanwhile
        NotFound,  // the item is no longer on the server
        NotSaved,  // a new item whose answer was lost, and which the server does not list
        Refused,   // any other refusal
    };

    qint64 id = 0; // of the kept change, for keeping or dropping it
    QString itemId;
    QString itemName; // as the change has it; empty when it cannot be read
    Reason reason = Reason::Refused;
    int status = 0; // the server's status

    bool operator==(const RefusedWrite &) const = default;
};
