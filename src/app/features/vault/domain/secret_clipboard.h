#pragma once

#include "platform/clipboard/clipboard.h"
#include "platform/clock/clock.h"

#include <QString>

#include <chrono>
#include <memory>
#include <vector>

// Puts secrets on the clipboard and empties it again after `clearDelay`, unless it holds
// something else by then. Each copy clears only its own value: a later copy is left alone.
// Pending clears end with the object.
class SecretClipboard
{
public:
    static constexpr std::chrono::seconds clearDelay{30};

    void copy(Clipboard &clipboard, Clock &clock, const QString &text);

private:
    std::vector<std::unique_ptr<ClockTimer>> m_timers;
};
