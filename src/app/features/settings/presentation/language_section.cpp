/*
 * Offers the interface language as a list of choices and keeps the mark on the one in force. Entry
 * 0 follows the system and entry i + 1 stands for position i of the language list, an offset that
 * filling, choosing and marking must share. A choice goes to the locale notifier, and the mark is
 * then read back from localeProvider, so that a change made elsewhere moves it too.
 */
#include "features/settings/presentation/language_section.h"

#include "core/error_reporter.h"
#include "core/preferences/locale_notifier.h"
#include "core/widgets/localized.h"

const QList<LanguageSection::Language> &LanguageSection::languages()
{
    static const QList<Language> list{
        {QStringLiteral("Deutsch"), QStringLiteral("de")},  {QStringLiteral("English"), QStringLiteral("en")},
        {QStringLiteral("Español"), QStringLiteral("es")},  {QStringLiteral("Français"), QStringLiteral("fr")},
        {QStringLiteral("Italiano"), QStringLiteral("it")}, {QStringLiteral("Português"), QStringLiteral("pt")},
    };
    return list;
}

LanguageSection::LanguageSection(ProviderContainer &container, QWidget *parent)
    : SettingsSection(QStringLiteral("globe"), QStringLiteral("languageSection"),
                      &AppLocalizations::settingsLanguageSection, parent),
      m_container(container)
{
    m_choices = new SettingsChoiceList(card());
    m_choices->addChoice(QStringLiteral("sparkle"), QStringLiteral("languageSystem"));
    for (int i = 0; i < languages().size(); ++i) {
        m_choices->addChoice(QStringLiteral("globe"), QStringLiteral("language_") + languages().at(i).code);
        m_choices->setChoiceText(i + 1, languages().at(i).label);
    }
    card()->addRow(m_choices);
    connect(m_choices, &SettingsChoiceList::chosen, this, [this](int index) {
        // Undoes the offset: index 0 becomes nullopt for the system, index 3 becomes position 2,
        // "es".
        const std::optional<QString> code = index == 0 ? std::nullopt
                                                       : std::optional<QString>(languages().at(index - 1).code);
        launchReported(m_container.read(localeProvider.notifier).setLocale(code), QStringLiteral("language setting"));
        render(); // the choice shows once it is stored
    });
    m_subscription = m_container.listen(localeProvider, [this](const auto &) { render(); });
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_choices->setChoiceText(0, l.settingsLanguageSystem());
        render();
    });
}

void LanguageSection::render()
{
    // A state without a value and a stored "follow the system" both end as nullopt here, which
    // marks entry 0.
    const std::optional<QString> code = m_container.read(localeProvider).valueOrNull().value_or(std::nullopt);
    int index = 0;
    // Without a code the loop does not run. A code outside the list also leaves 0, while "fr" at
    // position 3 marks entry 4.
    for (int i = 0; code && i < languages().size(); ++i) {
        if (languages().at(i).code == *code)
            index = i + 1;
    }
    m_choices->setCurrent(index);
}
