#pragma once

#include "foundation/state/provider.h"

#include <QString>

// The clipboard. Secrets are marked so that clipboard managers that honour the hint
// (x-kde-passwordManagerHint: secret) keep them out of their history.
class Clipboard
{
public:
    enum class Content { Plain, Secret };

    virtual ~Clipboard() = default;
    virtual void setText(const QString &text, Content content = Content::Plain) = 0;
    virtual QString text() const = 0;
    virtual void clear() = 0;
};

// The system clipboard through QClipboard.
class SystemClipboard : public Clipboard
{
public:
    static const char *const passwordManagerHintFormat; // "x-kde-passwordManagerHint"

    void setText(const QString &text, Content content = Content::Plain) override;
    QString text() const override;
    void clear() override;
};

inline const Provider<Clipboard> clipboardProvider{
    [](Ref &) -> std::shared_ptr<Clipboard> { return std::make_shared<SystemClipboard>(); }};
