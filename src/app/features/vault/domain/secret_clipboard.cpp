/*
 * Puts a text on the clipboard and starts a timer per copy, which empties the clipboard if that
 * text is still there.
 */
#include "features/vault/domain/secret_clipboard.h"

void SecretClipboard::copy(Clipboard &clipboard, Clock &clock, const QString &text)
{
    clipboard.setText(text, Clipboard::Content::Secret);
    // Spent timers are dropped here, at the next copy.
    std::erase_if(m_timers, [](const auto &timer) { return !timer->isActive(); });
    m_timers.push_back(clock.startTimer(clearDelay, [&clipboard, text]() {
        if (clipboard.text() == text)
            clipboard.setText(QString());
    }));
}
