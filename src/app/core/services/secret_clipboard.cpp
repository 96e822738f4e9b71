/*
 * Keeps one entry per copied text, each with its own timer, so that the clipboard can be compared
 * with what was put there before it is emptied. An entry whose timer has run stays behind with
 * blank text until the next copy() or clearCopied() drops it.
 */
#include "core/services/secret_clipboard.h"

#include <algorithm>

SecretClipboard::SecretClipboard(Clipboard &clipboard, Clock &clock) : m_clipboard(clipboard), m_clock(clock) {}

SecretClipboard::~SecretClipboard() = default;

void SecretClipboard::copy(const QString &text)
{
    m_clipboard.setText(text, Clipboard::Content::Secret);
    // Spent entries are removed here and not in the timer's callback, where an entry would destroy
    // the very timer that is calling it.
    std::erase_if(m_copies, [](const auto &copy) { return !copy->timer->isActive(); });
    auto copy = std::make_unique<Copy>();
    copy->text = text;
    Copy *own = copy.get();
    // The callback keeps the entry's heap address, which stays the same while m_copies grows. With
    // A copied at 0 s and B at 10 s, A's timer finds B at 30 s and leaves it; B's own timer clears
    // it at 40 s.
    copy->timer = m_clock.startTimer(kClearDelay, [this, own] {
        clearIfHolding(own->text);
        own->text.clear();
    });
    m_copies.push_back(std::move(copy));
}

void SecretClipboard::clearCopied()
{
    // Nothing copied, nothing to compare: the clipboard is not even read.
    if (m_copies.empty())
        return;
    const QString held = m_clipboard.text();
    // Spent entries hold an empty text, which would match an empty clipboard without the first
    // test.
    const bool ours = !held.isEmpty() && std::any_of(m_copies.cbegin(), m_copies.cend(), [&held](const auto &copy) {
        return copy->text == held;
    });
    m_copies.clear();
    if (ours)
        m_clipboard.clear();
}

void SecretClipboard::clearIfHolding(const QString &text)
{
    if (!text.isEmpty() && m_clipboard.text() == text)
        m_clipboard.clear();
}
