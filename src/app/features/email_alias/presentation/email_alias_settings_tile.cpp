/*
 * Lets the user pick an alias provider and enter its API key, then saves or clears them through
 * EmailAliasNotifier. The card keeps its unsaved input in m_provider and m_keyField, apart from
 * the stored configuration, which decides the header, the check mark and the clear button.
 * loadConfig() copies the stored values into the input once; later changes to the configuration
 * only cause a render(). save() and clear() are coroutines that may outlast the card, so both
 * check that it still exists after waiting.
 */
#include "features/email_alias/presentation/email_alias_settings_tile.h"

#include "core/errors.h"
#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/first_frame.h"
#include "core/widgets/localized.h"
#include "core/widgets/password_field.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/theme_binding.h"
#include "features/email_alias/domain/email_alias_notifier.h"
#include "platform/clock/clock.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace {

// Not taken from the ColorScheme, so the mark has the same green in each theme.
const QColor kConfiguredGreen(0x2E, 0x7D, 0x32);

} // namespace

EmailAliasSettingsTile::EmailAliasSettingsTile(ProviderContainer &container, QWidget *parent)
    : ExpandableCard(parent), m_container(container)
{
    setObjectName(QStringLiteral("emailAliasSettingsTile"));
    // The title in the weight and size of the settings page's other rows.
    if (auto *title = findChild<QLabel *>(QStringLiteral("cardTitle")))
        title->setFont(font());
    buildContent();
    // Comes after buildContent() because render() uses the widgets created there.
    m_configSub = container.listen(emailAliasConfigProvider, [this](const auto &) { render(); });
    bindLocalizations(this, [this](const AppLocalizations &l) { renderTexts(l); });
    callAfterNextFrame(this, [this] { loadConfig(); });
}

EmailAliasSettingsTile::~EmailAliasSettingsTile() = default;

void EmailAliasSettingsTile::buildContent()
{
    const ColorScheme s = AppTheme::scheme();
    m_configuredMark = new QLabel(this);
    m_configuredMark->setObjectName(QStringLiteral("configuredMark"));
    m_configuredMark->setPixmap(
        SvgIcon::pixmap(QStringLiteral("check-circle"), kConfiguredGreen, 20, devicePixelRatioF()));
    addHeaderWidget(m_configuredMark);

    QVBoxLayout *column = content();
    column->setSpacing(10);
    m_providerLabel = new QLabel(this);
    m_providerLabel->setObjectName(QStringLiteral("providerLabel"));
    column->addWidget(m_providerLabel);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_providerGroup = new QButtonGroup(this);
    // Exclusive, so checking one segment unchecks the other, and a click on the checked one leaves
    // it checked.
    m_providerGroup->setExclusive(true);
    const auto segment = [&](const char *name, const QString &glyph, EmailAliasProvider provider) {
        auto *button = new QPushButton(emailAliasProviderLabel(provider), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setCheckable(true);
        // Inside the alias dialog an auto-default button could be pressed by Enter in the key
        // field, which would switch the provider while the user means to save.
        button->setAutoDefault(false);
        button->setProperty(AppTheme::kVariantProperty, QStringLiteral("outlined"));
        button->setIcon(SvgIcon::icon(glyph, s.primary, 18));
        // The enum value serves as the button id, 0 for Simplelogin and 1 for Addy, and is cast
        // back when clicked. Ids have to stay non-negative, since QButtonGroup treats -1 as a
        // request to assign one itself.
        m_providerGroup->addButton(button, int(provider));
        segments->addWidget(button, 1);
        return button;
    };
    m_simpleLogin = segment("simpleLoginSegment", QStringLiteral("shield"), EmailAliasProvider::Simplelogin);
    m_addy = segment("addySegment", QStringLiteral("mail"), EmailAliasProvider::Addy);
    // idClicked comes from clicks and not from setChecked(), so render() can set the segments
    // without calling choose() again.
    connect(m_providerGroup, &QButtonGroup::idClicked, this, [this](int id) { choose(EmailAliasProvider(id)); });
    column->addLayout(segments);

    m_keyLabel = new QLabel(this);
    m_keyLabel->setObjectName(QStringLiteral("apiKeyLabel"));
    column->addWidget(m_keyLabel);
    m_keyField = new PasswordField(this);
    m_keyField->setObjectName(QStringLiteral("apiKeyField"));
    // Asks input methods not to remember or predict the key and not to capitalize its first
    // letter, which would change it.
    m_keyField->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Created with an empty icon; the theme callback below draws it in the colours of the scheme
    // it is given.
    QAction *key = m_keyField->addAction(QIcon(), QLineEdit::LeadingPosition);
    bindTheme(m_keyField, [key](const ColorScheme &s) {
        key->setIcon(SvgIcon::icon(QStringLiteral("key"), s.onSurfaceVariant, 16));
    });
    m_keyLabel->setBuddy(m_keyField);
    column->addWidget(m_keyField);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    m_clearButton = new QPushButton(this);
    m_clearButton->setObjectName(QStringLiteral("clearConfiguration"));
    m_clearButton->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    ColorRoles::setRole(m_clearButton, ColorRoles::kErrorText);
    m_clearButton->setIcon(SvgIcon::icon(QStringLiteral("trash"), s.error, 18));
    m_clearButton->setAutoDefault(false);
    buttons->addWidget(m_clearButton);
    m_saveButton = new QPushButton(this);
    m_saveButton->setObjectName(QStringLiteral("saveConfiguration"));
    m_saveButton->setAutoDefault(false);
    buttons->addWidget(m_saveButton);
    column->addLayout(buttons);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(m_clearButton, &QPushButton::clicked, this, [this] { clear(); });
    connect(m_keyField, &QLineEdit::returnPressed, this, [this] {
        // Enter in the field does not go through the save button, so disabling that button during
        // a save would not stop a second one from here.
        if (!m_saving)
            save();
    });
}

// Once, after the first frame: a configuration that arrives later does not overwrite what the
// user may already be typing.
void EmailAliasSettingsTile::loadConfig()
{
    const std::optional<EmailAliasConfig> config = m_container.read(emailAliasConfigProvider).valueOrNull();
    // With nothing loaded yet the input keeps its defaults: Simplelogin and an empty key field.
    if (!config)
        return;
    // Provider and key are taken over separately, so a stored provider without a key still selects
    // its segment.
    if (config->provider)
        m_provider = *config->provider;
    if (config->apiKey)
        m_keyField->setText(*config->apiKey);
    render();
}

void EmailAliasSettingsTile::renderTexts(const AppLocalizations &l)
{
    m_l10n = &l;
    m_providerLabel->setText(l.emailAliasProviderLabel());
    m_simpleLogin->setAccessibleName(l.commonLabelValue(l.emailAliasProviderLabel(), m_simpleLogin->text()));
    m_addy->setAccessibleName(l.commonLabelValue(l.emailAliasProviderLabel(), m_addy->text()));
    m_keyLabel->setText(l.emailAliasApiKeyLabel());
    m_keyField->setPlaceholderText(l.emailAliasApiKeyHint());
    m_keyField->setAccessibleName(l.emailAliasApiKeyLabel());
    m_clearButton->setText(l.emailAliasClear());
    m_clearButton->setAccessibleName(l.emailAliasClear());
    render();
}

void EmailAliasSettingsTile::render()
{
    // The configuration may change before the texts are known; renderTexts() sets m_l10n and then
    // renders.
    if (!m_l10n)
        return;
    const AppLocalizations &l = *m_l10n;
    const ColorScheme s = AppTheme::scheme();
    const std::optional<EmailAliasConfig> config = m_container.read(emailAliasConfigProvider).valueOrNull();
    // isConfigured() includes a check for the provider, which makes the dereferences below valid
    // when this is true.
    const bool configured = config && config->isConfigured();
    setHeader(QStringLiteral("at-sign"), s.primary, l.emailAliasSettingsTitle(), std::nullopt,
              configured ? emailAliasProviderLabel(*config->provider) : l.emailAliasSettingsSubtitle());
    m_configuredMark->setVisible(configured);
    m_configuredMark->setAccessibleName(configured ? emailAliasProviderLabel(*config->provider) : QString());

    // The segments follow the user's choice and not the stored provider. With Addy stored and
    // Simplelogin just clicked, the header still names AnonAddy until the save succeeds.
    m_simpleLogin->setChecked(m_provider == EmailAliasProvider::Simplelogin);
    m_addy->setChecked(m_provider == EmailAliasProvider::Addy);

    m_clearButton->setVisible(configured);
    m_clearButton->setEnabled(!m_saving);
    m_saveButton->setEnabled(!m_saving);
    const QString saveText = m_saved ? l.emailAliasSaved() : l.emailAliasSave();
    m_saveButton->setText(saveText);
    m_saveButton->setAccessibleName(saveText);
    // Saving is tested first because m_saved may still be true from a save less than two seconds
    // earlier.
    const QString glyph = m_saving  ? QStringLiteral("sync")
                          : m_saved ? QStringLiteral("check")
                                    : QStringLiteral("save");
    m_saveButton->setIcon(SvgIcon::icon(glyph, s.onPrimary, 18));
}

void EmailAliasSettingsTile::choose(EmailAliasProvider provider)
{
    // Changes the card only; the choice reaches the store when save() runs.
    m_provider = provider;
    render();
}

QCoro::Task<> EmailAliasSettingsTile::save()
{
    // Guards against the card being destroyed while the write is pending, for instance when its
    // settings dialog is closed.
    QPointer<EmailAliasSettingsTile> self(this);
    m_saving = true;
    render();
    std::exception_ptr failure;
    try {
        QCoro::Task<> saving =
            m_container.read(emailAliasConfigProvider.notifier).save(m_keyField->text().trimmed(), m_provider);
        co_await saving;
    } catch (...) {
        // Kept until the check below, since showing the message needs a living card.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Reset on both outcomes, before any return that leaves the card alive; otherwise the save
    // button would stay disabled.
    m_saving = false;
    if (failure) {
        // The stored configuration is unchanged; the card says so and may be saved again.
        if (const auto l = AppLocalizations::of(this))
            SnackBar::show(this, failureText(*l, failure), true);
        render();
        co_return;
    }
    m_saved = true;
    render();
    // Held in a member so that the timer outlives this coroutine; a later save replaces it.
    m_savedTimer = m_container.read(clockProvider).startTimer(std::chrono::milliseconds(kSavedMarkMs), [this] {
        m_saved = false;
        render();
    });
}

QCoro::Task<> EmailAliasSettingsTile::clear()
{
    QPointer<EmailAliasSettingsTile> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<> clearing = m_container.read(emailAliasConfigProvider.notifier).clear();
        co_await clearing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // On failure the key stays in the field, so nothing the user typed is lost and clearing can be
    // tried again.
    if (failure) {
        if (const auto l = AppLocalizations::of(this))
            SnackBar::show(this, failureText(*l, failure), true);
        co_return;
    }
    // Empties the input by hand, because a changed configuration is not copied into the field.
    // m_provider is left as it is, so the same segment stays selected.
    m_keyField->clear();
}
