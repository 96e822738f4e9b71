#include "features/server_config/presentation/server_setup_page.h"

#include "core/config/server_config_notifier.h"
#include "core/l10n/localization_scope.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/initial_focus.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/themed_background.h"
#include "features/lan_discovery/presentation/lan_discovery_tile.h"
#include "features/server_config/data/connectivity_repository.h"
#include "features/server_config/presentation/server_setup_validation.h"
#include "l10n/app_localizations.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

const QColor kReachable(0x2e, 0x7d, 0x32);
const QColor kUnreachable(0xd3, 0x2f, 0x2f);
const QColor kWarning(0xef, 0x6c, 0x00);

QLabel *errorLabel(const char *objectName, QWidget *parent)
{
    auto label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kUnreachable.name()));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void showError(QLabel *label, bool invalid, const QString &message)
{
    label->setText(message);
    label->setVisible(invalid);
}

} // namespace

// A chip with a URL's reachability: green with its latency, else red with "N/A".
class LatencyBadge : public QFrame
{
public:
    LatencyBadge(const QString &objectName, QWidget *parent) : QFrame(parent)
    {
        setObjectName(objectName);
        auto layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 2, 8, 2);
        m_icon = new QLabel(this);
        layout->addWidget(m_icon);
        m_text = new QLabel(this);
        m_text->setObjectName(objectName + QStringLiteral("Text"));
        layout->addWidget(m_text);
    }

    void render(const QString &label, bool reachable, std::optional<int> latencyMs, const AppLocalizations &l10n)
    {
        const bool ok = reachable && latencyMs.has_value();
        const QColor colour = ok ? kReachable : kUnreachable;
        m_icon->setPixmap((ok ? SvgIcon::icon(QStringLiteral("check-circle"), this)
                              : SvgIcon::icon(QStringLiteral("error-circle"), this))
                              .pixmap(14, 14));
        m_text->setText(ok ? l10n.connectivityLatency(label, *latencyMs) : l10n.connectivityUnavailable(label));
        m_text->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 10px; }").arg(objectName(), colour.name()));
    }

private:
    QLabel *m_icon;
    QLabel *m_text;
};

ServerSetupPage::ServerSetupPage(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("serverSetupPage"));
    // Parented at once so that the LAN card finds the catalogue; the scroll column adopts it below.
    auto form = new QWidget(this);
    auto column = new QVBoxLayout(form);
    column->setSpacing(8);

    m_title = new QLabel(form);
    m_title->setObjectName(QStringLiteral("serverSetupTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    auto heading = new QHBoxLayout;
    auto serverIcon = new QLabel(form);
    serverIcon->setPixmap(SvgIcon::icon(QStringLiteral("server"), this).pixmap(20, 20));
    heading->addWidget(serverIcon);
    m_sectionLabel = new QLabel(form);
    heading->addWidget(m_sectionLabel, 1);
    column->addLayout(heading);

    const auto urlField = [&](const char *name, QLabel *&label, QLineEdit *&edit, QLabel *&error,
                              const char *errorName) {
        label = new QLabel(form);
        edit = new QLineEdit(form);
        edit->setObjectName(QString::fromLatin1(name));
        edit->addAction(SvgIcon::icon(QStringLiteral("link"), this), QLineEdit::LeadingPosition);
        edit->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        error = errorLabel(errorName, form);
        label->setBuddy(edit);
        column->addWidget(label);
        column->addWidget(edit);
        column->addWidget(error);
    };
    urlField("internalUrlField", m_internalLabel, m_internalUrl, m_internalError, "internalUrlError");

    column->addWidget(new LanDiscoveryTile(
        m_container, [this](const QString &url) { m_internalUrl->setText(url); }, form));

    urlField("externalUrlField", m_externalLabel, m_externalUrl, m_externalError, "externalUrlError");

    m_pinLabel = new QLabel(form);
    column->addWidget(m_pinLabel);
    auto pinRow = new QHBoxLayout;
    auto certIcon = new QLabel(form);
    certIcon->setPixmap(SvgIcon::icon(QStringLiteral("shield-check"), this).pixmap(20, 20));
    pinRow->addWidget(certIcon, 0, Qt::AlignTop);
    m_pin = new QPlainTextEdit(form);
    m_pin->setObjectName(QStringLiteral("pinField"));
    m_pin->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_pin->setTabChangesFocus(true);
    m_pin->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    const int lineHeight = m_pin->fontMetrics().lineSpacing();
    m_pin->setFixedHeight(2 * lineHeight + 2 * int(m_pin->document()->documentMargin()) + 4);
    pinRow->addWidget(m_pin, 1);
    m_pinClear = new QToolButton(form);
    m_pinClear->setObjectName(QStringLiteral("pinClearButton"));
    m_pinClear->setIcon(SvgIcon::icon(QStringLiteral("close"), this));
    m_pinClear->setAutoRaise(true);
    connect(m_pinClear, &QToolButton::clicked, m_pin, &QPlainTextEdit::clear);
    connect(m_pin, &QPlainTextEdit::textChanged, this,
            [this] { m_pinClear->setVisible(!m_pin->toPlainText().isEmpty()); });
    m_pinClear->hide();
    pinRow->addWidget(m_pinClear, 0, Qt::AlignTop);
    column->addLayout(pinRow);
    m_pinError = errorLabel("pinError", form);
    column->addWidget(m_pinError);
    auto helpRow = new QHBoxLayout;
    auto infoIcon = new QLabel(form);
    infoIcon->setPixmap(SvgIcon::icon(QStringLiteral("info"), this).pixmap(16, 16));
    helpRow->addWidget(infoIcon, 0, Qt::AlignTop);
    m_pinHelp = new QLabel(form);
    m_pinHelp->setWordWrap(true);
    helpRow->addWidget(m_pinHelp, 1);
    column->addLayout(helpRow);

    m_testButton = new QPushButton(form);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    connect(m_testButton, &QPushButton::clicked, this, &ServerSetupPage::testConnectivity);
    column->addWidget(m_testButton);

    m_panel = new QWidget(form);
    m_panel->setObjectName(QStringLiteral("connectivityPanel"));
    auto panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto badges = new QHBoxLayout;
    m_internalBadge = new LatencyBadge(QStringLiteral("internalBadge"), m_panel);
    m_externalBadge = new LatencyBadge(QStringLiteral("externalBadge"), m_panel);
    badges->addWidget(m_internalBadge);
    badges->addWidget(m_externalBadge);
    badges->addStretch();
    panelLayout->addLayout(badges);
    auto recommendationRow = new QHBoxLayout;
    m_recommendationIcon = new QLabel(m_panel);
    recommendationRow->addWidget(m_recommendationIcon, 0, Qt::AlignTop);
    m_recommendation = new QLabel(m_panel);
    m_recommendation->setObjectName(QStringLiteral("recommendation"));
    m_recommendation->setWordWrap(true);
    m_recommendation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    recommendationRow->addWidget(m_recommendation, 1);
    panelLayout->addLayout(recommendationRow);
    m_panel->hide();
    column->addWidget(m_panel);

    m_saveButton = new QPushButton(form);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &ServerSetupPage::save);
    column->addWidget(m_saveButton);
    m_saveErrorLabel = errorLabel("saveError", form);
    column->addWidget(m_saveErrorLabel);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ThemedBackground(new CenteredScrollLayout(form)));

    const std::optional<ServerConfig> config = m_container.read(serverConfigProvider).valueOrNull();
    if (config) {
        m_internalUrl->setText(config->internalUrl().value_or(QString()));
        m_externalUrl->setText(config->externalUrl().value_or(QString()));
        m_pin->setPlainText(config->pinnedCertSha256().value_or(QString()));
        if (config->hasAnyUrl()) {
            QTimer::singleShot(0, this, &ServerSetupPage::testConnectivity);
        }
    }

    focusOnShow(this, [this] { return m_internalUrl; });
    bindLocalizations(this, [this](const AppLocalizations &) { render(); });
    render();
}

ServerSetupPage::~ServerSetupPage() = default;

bool ServerSetupPage::validate()
{
    m_validated = true;
    render();
    return isValidServerUrl(m_internalUrl->text()) && isValidServerUrl(m_externalUrl->text())
           && isValidCertificatePin(m_pin->toPlainText());
}

void ServerSetupPage::testConnectivity()
{
    if (m_testing || !validate())
        return;
    m_testing = true;
    m_result.reset();
    render();

    const QString internalUrl = m_internalUrl->text().trimmed();
    const QString externalUrl = m_externalUrl->text().trimmed();
    ConnectivityRepository &repository = m_container.read(connectivityRepositoryProvider);
    QPointer<ServerSetupPage> self(this);
    ProviderContainer *container = &m_container;
    [](QPointer<ServerSetupPage> self, ProviderContainer *container, ConnectivityRepository *repository,
       QString internalUrl, QString externalUrl) -> QCoro::Task<> {
        const ConnectivityResult result = co_await repository->testUrls(internalUrl, externalUrl);
        if (const std::optional<QString> active = chooseActiveUrl(result, internalUrl, externalUrl))
            container->read(serverConfigProvider.notifier).setActiveUrl(*active);
        if (!self)
            co_return;
        self->m_result = result;
        self->m_testing = false;
        self->render();
    }(self, container, &repository, internalUrl, externalUrl);
}

void ServerSetupPage::save()
{
    if (m_saving || !validate())
        return;
    m_saving = true;
    m_saveError.clear();
    render();

    const QString pin = m_pin->toPlainText().trimmed();
    ServerConfigNotifier &notifier = m_container.read(serverConfigProvider.notifier);
    [](QPointer<ServerSetupPage> self, ServerConfigNotifier *notifier, QString internalUrl, QString externalUrl,
       QString pin) -> QCoro::Task<> {
        QString failure;
        try {
            if (pin.isEmpty())
                co_await notifier->save(internalUrl, externalUrl, std::nullopt, true);
            else
                co_await notifier->save(internalUrl, externalUrl, pin);
        } catch (...) {
            failure = displayTextOf(std::current_exception());
        }
        if (!self)
            co_return;
        self->m_saving = false;
        self->m_saveError = failure;
        self->render();
    }(QPointer<ServerSetupPage>(this), &notifier, m_internalUrl->text().trimmed(), m_externalUrl->text().trimmed(),
      pin);
}

void ServerSetupPage::render()
{
    const auto l10n = AppLocalizations::of(this);
    m_title->setText(l10n->serverSetupTitle());
    m_sectionLabel->setText(l10n->serverSectionLabel());
    m_internalLabel->setText(l10n->serverInternalUrlLabel());
    m_internalUrl->setPlaceholderText(l10n->serverInternalUrlHint());
    m_externalLabel->setText(l10n->serverExternalUrlLabel());
    m_externalUrl->setPlaceholderText(l10n->serverExternalUrlHint());
    m_pinLabel->setText(l10n->certPinningLabel());
    m_pin->setPlaceholderText(l10n->certPinningHint());
    m_pinHelp->setText(l10n->certPinningHelp());
    m_pin->setAccessibleName(l10n->certPinningLabel());
    // The link pictures at the start of the address fields are buttons to assistive tools.
    for (QLineEdit *field : {m_internalUrl, m_externalUrl}) {
        if (!field->actions().isEmpty())
            field->actions().constFirst()->setText(field == m_internalUrl ? l10n->serverInternalUrlLabel()
                                                                          : l10n->serverExternalUrlLabel());
    }
    m_pinClear->setToolTip(l10n->commonClear());
    m_pinClear->setAccessibleName(l10n->commonClear());

    // The messages of the last validation stay until the next one.
    if (m_validated) {
        showError(m_internalError, !isValidServerUrl(m_internalUrl->text()), l10n->serverUrlInvalid());
        showError(m_externalError, !isValidServerUrl(m_externalUrl->text()), l10n->serverUrlInvalid());
        showError(m_pinError, !isValidCertificatePin(m_pin->toPlainText()), l10n->certPinningInvalid());
        m_validated = false;
    }

    m_testButton->setEnabled(!m_testing);
    m_testButton->setText(m_testing ? l10n->serverTestInProgress() : l10n->serverTestConnectivity());
    m_testButton->setIcon(m_testing ? SvgIcon::icon(QStringLiteral("refresh"), this)
                                    : SvgIcon::icon(QStringLiteral("wifi"), this));

    m_saveButton->setEnabled(!m_saving);
    m_saveButton->setText(m_saving ? QStringLiteral("…") : l10n->commonSave());
    showError(m_saveErrorLabel, !m_saveError.isEmpty(), m_saveError);

    renderPanel();
}

void ServerSetupPage::renderPanel()
{
    m_panel->setVisible(m_result.has_value());
    if (!m_result)
        return;
    const auto l10n = AppLocalizations::of(this);
    m_internalBadge->render(l10n->connectivityInternal(), m_result->internalReachable, m_result->internalLatencyMs,
                            *l10n);
    m_externalBadge->render(l10n->connectivityExternal(), m_result->externalReachable, m_result->externalLatencyMs,
                            *l10n);

    const std::optional<QString> best =
        chooseActiveUrl(*m_result, m_internalUrl->text().trimmed(), m_externalUrl->text().trimmed());
    if (best) {
        m_recommendationIcon->setPixmap(SvgIcon::icon(QStringLiteral("bolt"), this).pixmap(16, 16));
        m_recommendation->setText(l10n->connectivityBestUrl(*best));
        m_recommendation->setStyleSheet(QString());
    } else {
        m_recommendationIcon->setPixmap(SvgIcon::icon(QStringLiteral("warning"), this).pixmap(16, 16));
        m_recommendation->setText(l10n->connectivityNoServer());
        m_recommendation->setStyleSheet(QStringLiteral("color: %1;").arg(kWarning.name()));
    }
}
