#pragma once

#include "platform/state/provider_container.h"

class QToolButton;
class QWidget;

// The local vault's file and server actions: back the vault up to a file, restore it from one
// (after a confirmation; the vault is locked afterwards so that it is read again from the
// restored file), and migrate it to a server. Outcomes are shown as snack bars.
QToolButton *standaloneVaultMenuButton(ProviderContainer &container, QWidget *context);
