#pragma once

#include <QLoggingCategory>

#include <qcoro/qcorotask.h>

class ProviderContainer;

// What Q_DECLARE_LOGGING_CATEGORY declares.
using LogCategoryFunction = const QLoggingCategory &(*)();

// Erases what this device keeps of its user, for the remote wipe and the settings page's reset
// alike: drops every key in memory and locks both vaults, closes and securely deletes the local
// vault's files (its backup copy included) and the sync cache, deletes the favicon cache, cleans
// the private temporary directory, and deletes every setting, secret and feature entry in the
// registry of what the application keeps. What a feature above this one keeps, it erases in its
// own steps (device_erase_steps.h), which the application's wiring lists. Each step runs on its own, so one failure does not stop
// the next; failures go to the log in the category `log`. True only when every step succeeded.
QCoro::Task<bool> eraseDeviceData(ProviderContainer &container, LogCategoryFunction log);
