/*
 * Overrides passkeyPinPromptProvider with the prompt that asks for the PIN in a dialog.
 */
#include "features/webauthn/presentation/passkey_dialogs_wiring.h"

#include "features/webauthn/presentation/passkey_pin_dialog.h"

std::vector<Override> passkeyDialogsWiring()
{
    return {
        passkeyPinPromptProvider.overrideWith([](Ref &) { return makePasskeyPinDialogPrompt(); }),
    };
}
