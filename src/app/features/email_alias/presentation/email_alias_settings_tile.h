#pragma once

#include "core/widgets/expandable_card.h"
#include "features/email_alias/domain/email_alias_config.h"
#include "foundation/state/provider_container.h"

#include <memory>

#include <qcoro/qcorotask.h>

class AppLocalizations;
class ClockTimer;
class PasswordField;
class QButtonGroup;
class QLabel;
class QPushButton;

// The settings card of the alias services: the provider choice and the API key, saved to the
// settings (provider) and the keychain (key). Hosted by the settings page and by the alias
// dialog.
class EmailAliasSettingsTile : public ExpandableCard
{
    Q_OBJECT
public:
    static constexpr int kSavedMarkMs = 2000;

    explicit EmailAliasSettingsTile(ProviderContainer &container, QWidget *parent = nullptr);
    ~EmailAliasSettingsTile() override;

    EmailAliasProvider chosenProvider() const { return m_provider; }
    bool isSaving() const { return m_saving; }
    bool isSaved() const { return m_saved; }

private:
    void buildContent();
    void loadConfig();
    void renderTexts(const AppLocalizations &l);
    void render();
    void choose(EmailAliasProvider provider);
    QCoro::Task<> save();
    QCoro::Task<> clear();

    ProviderContainer &m_container;
    ProviderSubscription m_configSub;
    const AppLocalizations *m_l10n = nullptr;
    EmailAliasProvider m_provider = EmailAliasProvider::Simplelogin;
    bool m_saving = false;
    bool m_saved = false;
    std::unique_ptr<ClockTimer> m_savedTimer;

    QLabel *m_configuredMark = nullptr;
    QLabel *m_providerLabel = nullptr;
    QButtonGroup *m_providerGroup = nullptr;
    QPushButton *m_simpleLogin = nullptr;
    QPushButton *m_addy = nullptr;
    QLabel *m_keyLabel = nullptr;
    PasswordField *m_keyField = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_saveButton = nullptr;
};
