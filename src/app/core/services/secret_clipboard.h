#pragma once

#include "foundation/state/provider.h"
#include "platform/clipboard/clipboard.h"
#include "platform/clock/clock.h"

#include <QString>

#include <chrono>
#include <memory>
#include <vector>

// Every secret the app puts on the clipboard goes through here, so that it leaves again: after
// `kClearDelay`, at once on clearCopied() (lock and sign-out of either vault), and when the
// service ends with the root container as the app quits, before the desktop's clipboard
// manager could take it over. Each clear empties the clipboard only while it still holds a
// value copied here: text the user copied elsewhere since is theirs and stays.
class SecretClipboard
{
public:
    static constexpr std::chrono::seconds kClearDelay{30};

    SecretClipboard(Clipboard &clipboard, Clock &clock);
    ~SecretClipboard();
    SecretClipboard(const SecretClipboard &) = delete;
    SecretClipboard &operator=(const SecretClipboard &) = delete;

    void copy(const QString &text);
    // Empties the clipboard if it holds a value copied here, and forgets every copy.
    void clearCopied();

private:
    struct Copy
    {
        QString text; // empty once its own clear has run
        std::unique_ptr<ClockTimer> timer;
    };

    void clearIfHolding(const QString &text);

    Clipboard &m_clipboard;
    Clock &m_clock;
    std::vector<std::unique_ptr<Copy>> m_copies;
};

// Built after the clipboard and the clock it uses, so the container ends it before them.
inline const Provider<SecretClipboard> secretClipboardProvider{[](Ref &ref) {
    auto service = std::make_shared<SecretClipboard>(ref.read(clipboardProvider), ref.read(clockProvider));
    ref.onDispose([raw = service.get()] { raw->clearCopied(); });
    return service;
}};
