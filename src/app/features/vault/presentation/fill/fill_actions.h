#pragma once

#include "features/vault/domain/login_details.h"
#include "features/vault/domain/vault_item.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class ProviderContainer;
class QDialog;

// Handing a login's username and password to another application: filled at once into the
// application that was active before Olvarin, or after launching one of the login's URIs.
// Where filling cannot be done the user gets a message, the accessibility dialog or the
// quick-fill sheet for copying instead. Callers decrypt the item and pass its re-prompt first;
// every step after a wait goes on only while `context` is still shown. Each `container` is the
// root container, which outlives every action.
namespace FillActions {

// How long launch-and-fill waits for a window of the launched program to become active.
inline constexpr std::chrono::seconds kLaunchedWindowWait{15};

// A fill request: launch-and-fill when the first URI's scheme is one filled after launching,
// quick fill otherwise.
QCoro::Task<> fillRequest(QPointer<QWidget> context, ProviderContainer &container, VaultItem item);
QCoro::Task<> quickFillAction(QPointer<QWidget> context, ProviderContainer &container, VaultItem item);
// Opens the URI; for the schemes filled after launching, fills once a window of the launched
// program is active, and offers the sheet when none becomes active in time.
QCoro::Task<> launchAndFillAction(QPointer<QWidget> context, ProviderContainer &container, QString uri,
                                  std::optional<LoginDetails> login);
// The item list's quick actions on an item known by id: decrypted on demand and past its
// re-prompt, then filled (`open` false) or its first URI opened.
QCoro::Task<> listQuickAction(QPointer<QWidget> context, ProviderContainer &container, QString id, bool open);
// Opens the sheet and returns at once; none for an item without login details.
QDialog *showQuickFillSheet(QWidget *context, ProviderContainer &container, const VaultItem &item);

} // namespace FillActions
