#pragma once

#include "platform/preferences/preferences_store.h"

#include <QString>

// Points the outside public services (site icons, alias services) of a test's settings at a
// closed local port, so that screens a test shows never reach the internet. Tests of those
// services point them at servers of their own instead.
inline void pointOutsideServicesAtClosedPort(PreferencesStore &preferences)
{
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    preferences.setValue(QStringLiteral("sv_favicon_service_url"), closed);
    preferences.setValue(QStringLiteral("sv_simplelogin_api_url"), closed);
    preferences.setValue(QStringLiteral("sv_addy_api_url"), closed);
}
