#include "features/standalone/presentation/standalone_vault_page.h"
StandaloneVaultPage::StandaloneVaultPage(ProviderContainer &, QWidget *parent) : QWidget(parent) {}
