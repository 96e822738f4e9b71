/*
 * Binds a screen to the localisation scope above it once one can be found, and has its texts set
 * then and on each language change.
 */
#include "features/auth/presentation/localized_page.h"

#include "core/l10n/localization_scope.h"

#include <QEvent>

const AppLocalizations *LocalizedPage::localizations() const
{
    return m_scope ? m_scope->localizations().get() : nullptr;
}

bool LocalizedPage::event(QEvent *event)
{
    // Tried again on each of these events until a scope is found; afterwards the set pointer skips
    // the search.
    if (!m_scope && (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish
                     || event->type() == QEvent::Show))
        bindScope();
    return QWidget::event(event);
}

void LocalizedPage::bindScope()
{
    LocalizationScope *scope = LocalizationScope::find(this);
    if (!scope)
        return;
    m_scope = scope;
    connect(scope, &LocalizationScope::localizationsChanged, this, [this] {
        if (const AppLocalizations *l = localizations())
            retranslate(*l);
    });
    retranslate(*m_scope->localizations());
}
