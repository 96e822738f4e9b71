#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The user name and password of one fill request; empty texts count as absent.
struct FillCredentials
{
    std::optional<QString> username;
    std::optional<QString> password;

    bool isEmpty() const { return !username && !password; }
};

// The credentials of a "fillCredentials" call: none when the arguments are not a map with
// text keys. A value that is not a text counts as absent.
std::optional<FillCredentials> fillCredentialsFrom(const QVariant &arguments);

// The error replies of the auto-fill channel: code and message.
struct FillError
{
    QString code;
    QString message;

    static FillError invalidArguments() { return {QStringLiteral("INVALID_ARGS"), QStringLiteral("Expected map")}; }
    static FillError noTarget() { return {QStringLiteral("NO_TARGET"), QStringLiteral("no_target")}; }
    static FillError noPermission() { return {QStringLiteral("NO_PERMISSION"), QStringLiteral("no_permission")}; }
    static FillError noFields() { return {QStringLiteral("NO_FIELDS"), QStringLiteral("no_fields")}; }
    // A second request while one is typing: its keys would mix with the first one's.
    static FillError busy() { return {QStringLiteral("FILL_IN_PROGRESS"), QStringLiteral("fill_in_progress")}; }
    // The target window or field lost the focus in the middle of the typing; the rest was not typed.
    static FillError focusLost() { return {QStringLiteral("FOCUS_LOST"), QStringLiteral("focus_lost")}; }
    // The host is shutting down under a running request.
    static FillError closed() { return {QStringLiteral("PLUGIN_CLOSED"), QStringLiteral("plugin_closed")}; }
};
