#pragma once

#include "features/webauthn/data/web_authn_repository.h"
#include "features/webauthn/domain/passkey_errors.h"
#include "features/webauthn/domain/passkey_pin_prompt.h"
#include "foundation/state/provider.h"
#include "platform/passkey/passkey_authenticator.h"

#include <qcoro/qcorotask.h>

#include <optional>

// Runs the two WebAuthn ceremonies: the server's options go to the platform's authenticator,
// with client data built here in a browser's place, and its answer goes back to the server.
// When the security key wants its PIN, the PIN prompt asks the user and the authenticator runs
// again with it (after a wrong PIN too, for as long as the key allows). Stores nothing: a
// sign-in's tokens are the caller's to keep, and a PIN lives only as long as its ceremony.
class WebAuthnService
{
public:
    // Without a PIN prompt, a key that wants its PIN fails the ceremony.
    WebAuthnService(std::shared_ptr<WebAuthnRepository> repository, std::shared_ptr<PasskeyAuthenticator> authenticator,
                    std::shared_ptr<PasskeyPinPrompt> pinPrompt = nullptr);
    virtual ~WebAuthnService() = default;

    // Whether the platform's authenticator layer can be used at all (the login page offers its
    // passkey button, the settings tile opens its page, and each ceremony starts only then).
    virtual bool isPlatformSupported() const;
    // The new credential's id.
    virtual QCoro::Task<QString> registerPasskey(QString name);
    virtual QCoro::Task<PasskeyTokens> loginWithPasskey(std::optional<QString> email);
    virtual QCoro::Task<QList<PasskeyCredential>> list();
    virtual QCoro::Task<> remove(QString credentialId);

protected:
    // For stand-ins in tests that replace the ceremonies themselves.
    WebAuthnService() = default;

private:
    std::shared_ptr<WebAuthnRepository> m_repository;
    std::shared_ptr<PasskeyAuthenticator> m_authenticator;
    std::shared_ptr<PasskeyPinPrompt> m_pinPrompt;
};

inline const Provider<WebAuthnService> webAuthnServiceProvider{[](Ref &ref) {
    return std::make_shared<WebAuthnService>(ref.read(webAuthnRepositoryProvider).shared_from_this(),
                                             ref.read(passkeyAuthenticatorProvider).shared_from_this(),
                                             ref.read(passkeyPinPromptProvider).shared_from_this());
}};
