/*
 * Connects a page to the localisation scope above it, with the page's own retranslate() as the
 * render callback.
 */
#include "core/widgets/localized_page.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/localized.h"

const AppLocalizations *LocalizedPage::localizations() const
{
    const LocalizationScope *scope = LocalizationScope::find(this);
    // The pointer is borrowed from the scope, so do not keep it across a language change.
    return scope ? scope->localizations().get() : nullptr;
}

void LocalizedPage::bindScope()
{
    // A second binding would run retranslate() twice for each change.
    if (std::exchange(m_bound, true))
        return;
    bindLocalizations(this, [this](const AppLocalizations &l) { retranslate(l); });
}
