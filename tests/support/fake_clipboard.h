#pragma once

#include "platform/clipboard/clipboard.h"

#include <QStringList>

// A clipboard in memory, for tests; remembers whether the last text was a secret, and every text
// put on it.
class FakeClipboard : public Clipboard
{
public:
    QStringList copied;

    void setText(const QString &text, Content content = Content::Plain) override
    {
        copied.append(text);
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
