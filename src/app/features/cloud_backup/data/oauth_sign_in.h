#pragma once

#include "features/cloud_backup/data/oauth_grant.h"
#include "foundation/state/provider.h"

#include <QOAuthHttpServerReplyHandler>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class UrlOpener;

// What identifies this application at one OAuth service. A public client: there is no secret.
struct OAuthClientConfig
{
    QString serviceName; // for failure texts ("Dropbox")
    QString clientId;
    QUrl authorizeUrl;
    QUrl tokenUrl;
    QStringList scopes;
    QList<QPair<QString, QString>> authorizeExtras; // further parameters of the authorization request
};

struct OAuthSignInLimits
{
    std::chrono::milliseconds browserWait{std::chrono::minutes(5)}; // for the user to finish in the browser
    int connectTimeoutMs = 15000;
    int receiveTimeoutMs = 60000;
};

// OAuth 2.0 for native applications: the authorization code flow in the system browser with a
// redirect to a loopback listener on an ephemeral port, PKCE (S256) and a state check; and the
// refresh-token grant. Fails with "oauth_sign_in_failed" (the reason in its detail) when the
// browser flow goes wrong, and with the HTTP failure of a token request. The browser's page
// after the redirect shows callbackText (Qt's own English page when empty).
class OAuthSignIn
{
public:
    OAuthSignIn(UrlOpener &browser, OAuthSignInLimits limits = {}, QString callbackText = {})
        : m_browser(browser), m_limits(limits), m_callbackText(std::move(callbackText))
    {
    }

    QCoro::Task<OAuthGrant> authorize(OAuthClientConfig config);
    QCoro::Task<OAuthGrant> refresh(OAuthClientConfig config, QString refreshToken);
    // Ends the sign-in of the service (by its serviceName) that waits for the browser, at once:
    // its loopback listener closes and authorize fails with "OAuth sign-in failed: cancelled".
    // Does nothing when none waits.
    void cancel(const QString &serviceName);

private:
    QCoro::Task<OAuthGrant> requestTokens(QUrl tokenUrl, QList<QPair<QString, QString>> fields);

    // A sign-in that waits for the browser: its listener, and whether it was cancelled.
    struct BrowserWait
    {
        QPointer<QOAuthHttpServerReplyHandler> listener;
        std::shared_ptr<bool> cancelled;
    };

    UrlOpener &m_browser;
    OAuthSignInLimits m_limits;
    QHash<QString, BrowserWait> m_browserWaits;
    QString m_callbackText;
};

// The PKCE pair of one sign-in: a random verifier and its S256 challenge, both base64url
// without padding.
struct PkcePair
{
    QString verifier;
    QString challenge;
    static PkcePair generate();
    static QString challengeFor(const QString &verifier);
};

#include "core/l10n/localizations_without_scope.h"
#include "core/preferences/locale_notifier.h"
#include "platform/url_opener/url_opener.h"

// Built anew when the language changes, so that the browser's page speaks the chosen language.
inline const Provider<OAuthSignIn> oauthSignInProvider{[](Ref &ref) {
    const AsyncValue<std::optional<QString>> chosen = ref.watch(localeProvider);
    const QString preferred = chosen.hasValue() ? chosen.value().value_or(QString()) : QString();
    return std::make_shared<OAuthSignIn>(ref.read(urlOpenerProvider), OAuthSignInLimits{},
                                         localizationsWithoutScope(preferred)->cloudBackupBrowserDone());
}};
