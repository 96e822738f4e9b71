/*
 * Offers the theme modes as a choice list and keeps its mark in step with the theme provider. A
 * choice goes to the theme notifier, while the mark is set only in render(), which reads the mode
 * back from the provider. The subscription and a change of language lead to the same render().
 */
#include "features/settings/presentation/appearance_section.h"

#include "core/error_reporter.h"
#include "core/preferences/theme_notifier.h"
#include "core/widgets/localized.h"

namespace {

// In the order shown.
const ThemeMode kModes[] = {ThemeMode::Dark, ThemeMode::Light, ThemeMode::System};

} // namespace

AppearanceSection::AppearanceSection(ProviderContainer &container, QWidget *parent)
    : SettingsSection(QStringLiteral("palette"), QStringLiteral("appearanceSection"),
                      &AppLocalizations::settingsAppearanceSection, parent),
      m_container(container)
{
    m_choices = new SettingsChoiceList(card());
    // Choices are added in the order of kModes, because the chosen index looks up the mode: index
    // 1 is "themeLight" and kModes[1] is Light. Reordering one means reordering the other and the
    // texts below.
    m_choices->addChoice(QStringLiteral("moon"), QStringLiteral("themeDark"));
    m_choices->addChoice(QStringLiteral("sun"), QStringLiteral("themeLight"));
    m_choices->addChoice(QStringLiteral("brightness-auto"), QStringLiteral("themeSystem"));
    card()->addRow(m_choices);
    connect(m_choices, &SettingsChoiceList::chosen, this, [this](int index) {
        launchReported(m_container.read(themeModeProvider.notifier).setTheme(kModes[index]),
                       QStringLiteral("theme setting"));
        render(); // the choice shows once it is stored
    });
    m_subscription = m_container.listen(themeModeProvider, [this](const auto &) { render(); });
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_choices->setChoiceText(0, l.settingsThemeDark());
        m_choices->setChoiceText(1, l.settingsThemeLight());
        m_choices->setChoiceText(2, l.settingsThemeSystem());
        render();
    });
}

void AppearanceSection::render()
{
    // Without a value the mode falls back to Dark, which marks index 0.
    const ThemeMode mode = m_container.read(themeModeProvider).valueOrNull().value_or(ThemeMode::Dark);
    for (int i = 0; i < int(std::size(kModes)); ++i) {
        if (kModes[i] == mode)
            m_choices->setCurrent(i);
    }
}
