#pragma once

#include "foundation/state/not_wired.h"
#include "platform/memory/secure_bytes.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Why a security key's PIN is asked for.
struct PasskeyPinQuestion
{
    bool wrongPin = false; // the PIN given just before was wrong
    int retriesLeft = -1;  // the tries the key reports left; -1 when it did not say
};

// Asks the user for a security key's PIN while a passkey ceremony waits. The screens provide
// it; tests answer it through the screen.
class PasskeyPinPrompt : public std::enable_shared_from_this<PasskeyPinPrompt>
{
public:
    virtual ~PasskeyPinPrompt() = default;
    // The PIN in UTF-8; none when the user cancels. The caller zero-fills it when done.
    virtual QCoro::Task<std::optional<SecureBytes>> askPin(PasskeyPinQuestion question) = 0;
};

// The dialog is a widget: the application layer supplies it.
inline const Provider<PasskeyPinPrompt> passkeyPinPromptProvider{
    notWired<PasskeyPinPrompt>("passkeyPinPromptProvider")};
