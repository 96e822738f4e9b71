#pragma once

#include "platform/autofill/window_system.h"

#include <optional>

// The application other than this one that was active last: filling types into it, and
// launch-and-fill watches it change.
class PreviousApplicationRecord
{
public:
    explicit PreviousApplicationRecord(qint64 ownPid) : m_ownPid(ownPid) {}

    // Our own windows and "no window active" leave the record as it is.
    void activated(const WindowOwner &owner);

    const std::optional<WindowOwner> &last() const { return m_last; }
    quint64 activations() const { return m_activations; }

private:
    qint64 m_ownPid;
    std::optional<WindowOwner> m_last;
    quint64 m_activations = 0;
};
