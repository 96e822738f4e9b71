#pragma once

#include "features/settings/presentation/settings_widgets.h"
#include "foundation/state/provider_container.h"

#include <QString>

// The interface language: following the system, or one of the catalogue's six languages,
// each named in its own language.
class LanguageSection : public SettingsSection
{
    Q_OBJECT
public:
    struct Language
    {
        QString label; // the language's own name, the same in every interface language
        QString code;
    };
    static const QList<Language> &languages();

    LanguageSection(ProviderContainer &container, QWidget *parent = nullptr);
    SettingsChoiceList *choices() const { return m_choices; }

private:
    void render();

    ProviderContainer &m_container;
    SettingsChoiceList *m_choices;
    ProviderSubscription m_subscription;
};
