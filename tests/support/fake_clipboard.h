#pragma once

#include "platform/clipboard/clipboard.h"

// A clipboard in memory, for tests; remembers whether the last text was a secret.
class FakeClipboard : public Clipboard
{
public:
    void setText(const QString &text, Content content = Content::Plain) override
    {
        m_text = text;
        m_content = content;
    }
    QString text() const override { return m_text; }
    void clear() override { m_text.clear(); }
    Content lastContent() const { return m_content; }

private:
    QString m_text;
    Content m_content = Content::Plain;
};
