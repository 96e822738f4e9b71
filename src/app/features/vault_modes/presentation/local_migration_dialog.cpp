/*
 * Shows the form that moves a local vault to a server and drives LocalMigrationService from it.
 * The account step collects address, email and password; when the service reports that a second
 * factor is needed, a TwoFactorForm takes its place and the same button sends the code. A non-null
 * m_twoFactor marks that second step throughout, while m_running and m_checking mark the two
 * asynchronous jobs and decide which controls are enabled. runMigration takes its input before the
 * first await and checks that the dialog still exists before it touches it again.
 */
#include "features/vault_modes/presentation/local_migration_dialog.h"

#include "core/config/server_config_notifier.h"
#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/widgets/button_icon.h"
#include "core/widgets/dialog_buttons.h"
#include "core/widgets/form_dialog_parts.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/auth_exceptions.h"
#include "features/auth/presentation/two_factor_form.h"
#include "features/server_config/data/connectivity_check.h"
#include "features/server_config/presentation/connectivity_panel.h"
#include "features/vault_modes/data/local_migration_service.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

std::optional<ServerConfig> configOf(ProviderContainer &container)
{
    return container.read(serverConfigProvider).valueOrNull();
}

QString configuredUrl(const std::optional<ServerConfig> &config)
{
    if (!config)
        return {};
    // The internal address wins; one that is missing or only spaces is passed over for the
    // external one. The result is trimmed, so runMigration can compare it with the typed address.
    for (const std::optional<QString> &url : {config->internalUrl(), config->externalUrl()}) {
        if (url && !url->trimmed().isEmpty())
            return url->trimmed();
    }
    return {};
}

bool isServerUrl(const QString &text)
{
    // Strict mode refuses malformed input that QUrl would otherwise try to repair. The scheme has
    // to be typed: "nas" has none, and "nas:8080" parses with "nas" as its scheme, so both are
    // refused.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace

LocalMigrationDialog::LocalMigrationDialog(ProviderContainer &container, QWidget *parent)
    : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("migrationDialog"));
    QVBoxLayout *column = FormDialogParts::frame(this, QString(), 480);
    // The heading is found by object name, so this has to come after frame, which builds it.
    m_heading = findChild<QLabel *>(QStringLiteral("dialogTitle"));
    m_heading->setWordWrap(true);

    // The account step; the two-factor step takes its place when the server asks for it.
    m_account = new QWidget;
    auto *accountColumn = new QVBoxLayout(m_account);
    accountColumn->setContentsMargins(0, 0, 0, 0);
    accountColumn->setSpacing(column->spacing());
    auto *message = new QLabel;
    message->setObjectName(QStringLiteral("migrationMessage"));
    message->setWordWrap(true);
    accountColumn->addWidget(message);

    // Filled in only if the configuration already has a value; while it is still loading the field
    // starts empty.
    m_url = new QLineEdit(configuredUrl(configOf(container)));
    m_url->setObjectName(QStringLiteral("serverUrlField"));
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("emailField"));
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    // Each label above its field, as in the other form dialogs.
    QLabel *urlLabel = FormDialogParts::fieldLabel(m_account, QString(), m_url);
    QLabel *emailLabel = FormDialogParts::fieldLabel(m_account, QString(), m_email);
    QLabel *passwordLabel = FormDialogParts::fieldLabel(m_account, QString(), m_password);
    // The server need not be configured yet: the address typed here is checked and becomes the
    // configured one when the migration starts.
    m_check = new QPushButton;
    m_check->setObjectName(QStringLiteral("checkConnectivityButton"));
    m_check->setProperty(AppTheme::kVariantProperty, "outlined");
    // Push buttons in a dialog are auto-default in Qt, so Enter could otherwise start the check
    // instead of the migration.
    m_check->setAutoDefault(false);
    m_connectivity = new ConnectivityPanel;
    m_connectivity->setObjectName(QStringLiteral("connectivityPanel"));
    accountColumn->addWidget(urlLabel);
    accountColumn->addWidget(m_url);
    accountColumn->addWidget(m_check, 0, Qt::AlignLeft);
    accountColumn->addWidget(m_connectivity);
    accountColumn->addWidget(emailLabel);
    accountColumn->addWidget(m_email);
    accountColumn->addWidget(passwordLabel);
    accountColumn->addWidget(m_password);
    column->addWidget(m_account);

    m_progressText = new QLabel;
    m_progressText->setObjectName(QStringLiteral("progressText"));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setTextVisible(false);
    // Both stay hidden until setRunning shows them.
    m_progressText->hide();
    m_progress->hide();
    column->addWidget(m_progressText);
    column->addWidget(m_progress);
    m_error = FormDialogParts::errorLine(this, "errorText");
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    // The shared foot: a text-style Cancel, then the one default button, which starts the
    // migration rather than closing the dialog.
    m_migrate = addDialogButtons(this, column, QString(), QStringLiteral("cancelButton"), QString(),
                                 QStringLiteral("migrateButton"));
    // Undoes the connection to accept that the button comes with; runMigration calls accept itself
    // once the migration has succeeded.
    disconnect(m_migrate, &QPushButton::clicked, this, &QDialog::accept);
    m_cancel = findChild<QPushButton *>(QStringLiteral("cancelButton"));
    // The returned task is let go: a QCoro task starts at once and runs on without an owner, so
    // runMigration itself has to cope with the dialog closing.
    connect(m_migrate, &QPushButton::clicked, this, [this] { startMigration(); });
    connect(m_check, &QPushButton::clicked, this, &LocalMigrationDialog::checkConnectivity);
    // A result belongs to the address it was measured for.
    connect(m_url, &QLineEdit::textChanged, this, [this] {
        m_connectivityResult.reset();
        renderConnectivity();
    });

    // The message and the three labels are locals captured as pointers; as children of the account
    // step they live as long as the dialog.
    bindLocalizations(this, [=, this](const AppLocalizations &l) {
        message->setText(l.standaloneMigrateDialogMessage());
        urlLabel->setText(l.serverInternalUrlLabel());
        m_url->setPlaceholderText(l.serverInternalUrlHint());
        m_url->setAccessibleName(l.serverInternalUrlLabel());
        emailLabel->setText(l.loginEmailLabel());
        m_email->setPlaceholderText(l.loginEmailHint());
        m_email->setAccessibleName(l.loginEmailLabel());
        passwordLabel->setText(l.loginPasswordLabel());
        m_password->setAccessibleName(l.loginPasswordLabel());
        retranslate(l);
    });
}

// Sets the texts that depend on the current step, so it also has to run whenever the step changes,
// not just on a change of language.
void LocalMigrationDialog::retranslate(const AppLocalizations &l)
{
    setWindowTitle(l.standaloneMigrateTitle());
    m_heading->setText(m_twoFactor ? l.twoFactorTitle() : l.standaloneMigrateTitle());
    m_cancel->setText(l.commonCancel());
    m_cancel->setAccessibleName(m_cancel->text());
    m_migrate->setText(m_twoFactor ? l.twoFactorSubmit() : l.standaloneMigrateButton());
    m_migrate->setAccessibleName(m_migrate->text());
    if (m_twoFactor)
        m_twoFactor->retranslate(l);
    renderConnectivity();
}

void LocalMigrationDialog::showSecondFactor(const QList<TwoFactorProvider> &providers)
{
    // Built on the first request and reused after that, until runMigration discards it because the
    // sign-in has to start over.
    if (!m_twoFactor) {
        // constFirst needs at least one provider in the list.
        m_twoFactor = new TwoFactorForm(providers, providers.constFirst(), this);
        m_twoFactor->setObjectName(QStringLiteral("twoFactorForm"));
        // Placed right after the hidden account step, above the progress and error lines. The cast
        // relies on the dialog's layout being a box layout.
        static_cast<QBoxLayout *>(layout())->insertWidget(layout()->indexOf(m_account) + 1, m_twoFactor);
        connect(m_twoFactor, &TwoFactorForm::submitRequested, this, [this] { startMigration(); });
        connect(m_twoFactor, &TwoFactorForm::providerChanged, this,
                [this](TwoFactorProvider) { m_migrate->setEnabled(m_twoFactor->takesCode()); });
    }
    m_account->hide();
    m_twoFactor->show();
    m_migrate->setEnabled(m_twoFactor->takesCode());
    if (const auto l = AppLocalizations::of(this))
        retranslate(*l);
    m_twoFactor->clearCode();
    // The dialog kept the account step's height, and the spare height opened an empty band above
    // the heading.
    layout()->activate();
    // heightForWidth gives -1 when the layout's height does not depend on its width; the dialog
    // then keeps its size.
    if (const int needed = heightForWidth(width()); needed > 0)
        resize(width(), needed);
}

void LocalMigrationDialog::checkConnectivity()
{
    const auto l = AppLocalizations::of(this);
    if (!l || m_checking)
        return;
    const QString url = m_url->text().trimmed();
    // Tests the trimmed text, as startMigration does, so both accept the same addresses.
    if (url.isEmpty() || !isServerUrl(url)) {
        showError(url.isEmpty() ? l->standaloneMigrateServerRequired() : l->serverUrlInvalid());
        return;
    }
    showError(QString());
    m_checking = true;
    m_connectivityResult.reset();
    renderConnectivity();
    // The address can be edited while the check runs. If "a" was checked and the field now reads
    // "b", the result is dropped, but m_checking is cleared either way so that the button comes
    // back.
    startConnectivityCheck(this, m_container, url, QString(), [this, url](const ConnectivityResult &result) {
        m_checking = false;
        if (m_url->text().trimmed() == url)
            m_connectivityResult = result;
        renderConnectivity();
    });
}

// Draws the button and the panel from the current state alone, so it can be called after any
// change; without localizations it does nothing.
void LocalMigrationDialog::renderConnectivity()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    m_check->setEnabled(!m_checking && !m_running);
    m_check->setText(m_checking ? l->serverTestInProgress() : l->serverTestConnectivity());
    m_check->setAccessibleName(m_check->text());
    setButtonIcon(m_check, m_checking ? QStringLiteral("refresh") : QStringLiteral("wifi"), AppTheme::scheme().primary,
                  20);
    m_connectivity->render(m_connectivityResult, m_url->text().trimmed(), QString(), *l);
}

void LocalMigrationDialog::reject()
{
    // Escape and closing the window also end in reject, so a running migration keeps the dialog
    // open against these as well.
    if (m_running)
        return;
    // The first half of a two-factor sign-in installed a key that no one will use now.
    if (m_twoFactor)
        m_container.read(localMigrationServiceProvider).cancelSecondFactor();
    QDialog::reject();
}

void LocalMigrationDialog::setRunning(bool running)
{
    m_running = running;
    for (QWidget *widget :
         {static_cast<QWidget *>(m_url), static_cast<QWidget *>(m_email), static_cast<QWidget *>(m_password),
          static_cast<QWidget *>(m_migrate), static_cast<QWidget *>(m_cancel)})
        widget->setEnabled(!running);
    if (m_twoFactor)
        m_twoFactor->setBusy(running);
    // The same condition as in renderConnectivity: a check still in progress keeps its button
    // disabled after the migration ends. The two lines have to stay in step.
    m_check->setEnabled(!running && !m_checking);
    m_progressText->setVisible(running);
    m_progress->setVisible(running);
}

void LocalMigrationDialog::showError(const QString &text)
{
    // An empty text hides the line, which is how callers take back an earlier error.
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    // The wrapped line's height is not in the layout's minimum: the dialog grows for it, rather
    // than squeezing the fields above.
    adjustSize();
}

QCoro::Task<> LocalMigrationDialog::startMigration()
{
    const auto l = AppLocalizations::of(this);
    // The button and the code form's submit signal both lead here; a second start during a run is
    // ignored.
    if (!l || m_running)
        co_return;
    if (m_twoFactor) {
        // An empty code sends nothing and leaves the pending step untouched.
        if (m_twoFactor->code().isEmpty())
            co_return;
        auto running = runMigration(m_twoFactor->selectedProvider());
        co_await running;
        co_return;
    }
    const QString url = m_url->text().trimmed();
    const QString email = m_email->text().trimmed();
    // Not trimmed, unlike the address and the email: spaces can be part of a password.
    const QString password = m_password->text();
    // Checked in the order of the fields, so the first problem from the top is the one shown.
    if (url.isEmpty()) {
        showError(l->standaloneMigrateServerRequired());
        co_return;
    }
    if (!isServerUrl(url)) {
        showError(l->serverUrlInvalid());
        co_return;
    }
    if (email.isEmpty()) {
        showError(l->loginEmailRequired());
        co_return;
    }
    if (password.isEmpty()) {
        showError(l->loginPasswordRequired());
        co_return;
    }
    auto running = runMigration(std::nullopt);
    co_await running;
}

QCoro::Task<> LocalMigrationDialog::runMigration(std::optional<TwoFactorProvider> secondFactor)
{
    const auto l = AppLocalizations::of(this);
    // All input is copied before the first await, since the fields and the code form may be gone
    // after it.
    const QString url = m_url->text().trimmed();
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    LocalMigrationService::SecondFactor factor;
    if (secondFactor)
        factor = {m_twoFactor->code(), *secondFactor, m_twoFactor->rememberDevice()};
    showError(QString());
    setRunning(true);
    m_progressText->setText(l->loginInProgress());
    // A range of 0 to 0 makes the bar show plain activity; the first progress report replaces it
    // with the real total.
    m_progress->setRange(0, 0);

    // Turns null when the dialog is destroyed, which the progress callback and the code after the
    // awaits test before using members.
    QPointer<LocalMigrationDialog> self(this);
    // Success switches the application to server mode, which may close this dialog's page.
    QPointer<QWidget> window = parentWidget() ? parentWidget()->window() : nullptr;
    // A local reference, so that the container can still be reached without going through a
    // destroyed dialog.
    ProviderContainer &container = m_container;
    std::optional<QString> failure;
    std::optional<QList<TwoFactorProvider>> secondFactorAsked;
    bool codeRefused = false;
    try {
        LocalMigrationService::Progress progress = [self, l](int done, int total) {
            if (!self)
                return;
            self->m_progressText->setText(l->standaloneMigratingItems(total));
            self->m_progress->setRange(0, total);
            self->m_progress->setValue(done);
        };
        LocalMigrationService &service = container.read(localMigrationServiceProvider);
        // The second step skips the server configuration, which the first step settled before it
        // signed in.
        if (secondFactor) {
            auto migrating = service.migrateWithSecondFactor(factor, progress);
            co_await migrating;
        } else {
            // A configuration still loading would overwrite the one saved here.
            auto loading = container.future(serverConfigProvider);
            const std::optional<ServerConfig> config = co_await loading;
            // An unchanged address is not saved again. If only an external address is configured,
            // the field was filled with it and still compares equal, so it is not copied into the
            // internal one.
            if (url != configuredUrl(config)) {
                // The typed server becomes the configured one, keeping a configured external URL.
                const QString external = config ? config->externalUrl().value_or(QString()) : QString();
                auto saving = container.read(serverConfigProvider.notifier).save(url, external);
                co_await saving;
            }
            auto migrating = service.migrate(email, password, progress);
            co_await migrating;
        }
    } catch (const LocalMigrationFailed &e) {
        // Rethrowing the stored cause is how its type is told apart. Other types need no handling
        // here, as the text below is made from the cause in any case.
        try {
            std::rethrow_exception(e.cause());
        } catch (const TwoFactorRequiredException &asked) {
            secondFactorAsked = asked.providers();
        } catch (const InvalidCredentialsException &) {
            // Only a refusal in the second step concerns the code; in the first it means the email
            // or password and is shown as a general error.
            codeRefused = secondFactor.has_value();
        } catch (...) {
        }
        QString text = failureText(*l, e.cause());
        // The total is 0 when the migration stopped before the items were read, and no count is
        // added. Stopping after 3 of 10 adds " (3/10)".
        if (e.total() > 0)
            text += QStringLiteral(" (%1/%2)").arg(e.uploaded()).arg(e.total());
        failure = text;
    } catch (...) {
        // Failures outside the service land here, such as loading or saving the server
        // configuration.
        failure = failureText(*l, std::current_exception());
    }
    // Shown on the parent's window and before the check of self, so the message appears even if
    // the switch of mode has already closed the dialog.
    if (!failure && window)
        SnackBar::show(window, l->standaloneMigrateSuccess());
    if (!self)
        co_return;
    // Comes before showSecondFactor, which then disables the button for a provider that takes no
    // code; in the reverse order this call would enable it again.
    setRunning(false);
    // failure holds a text here and in the refused-code case too; returning early from both keeps
    // it off the dialog's general error line.
    if (secondFactorAsked) {
        showSecondFactor(*secondFactorAsked);
        co_return;
    }
    if (codeRefused) {
        // Under the code field, as on the sign-in page, not under the remember-device box.
        m_twoFactor->clearCode();
        showError(QString());
        m_twoFactor->showError(l->twoFactorInvalidCode());
        co_return;
    }
    // The service keeps the step only for a refused code or a repeated request for a factor. After
    // any other failure, such as an upload that stops once the code was accepted, the form has
    // nothing left to answer.
    if (failure && m_twoFactor && !container.read(localMigrationServiceProvider).hasPendingSecondFactor()) {
        // The sign-in ended with the failure: it starts again from the account.
        m_twoFactor->deleteLater();
        // Has to be null before retranslate, which takes the heading and the button text from it.
        m_twoFactor = nullptr;
        m_account->show();
        m_migrate->setEnabled(true);
        retranslate(*l);
    }
    if (failure) {
        showError(l->standaloneMigrateError(*failure));
        co_return;
    }
    // Reached on success alone. accept does not go through reject, so nothing is cancelled here;
    // run has already cleared the step and the keys.
    Q_EMIT migrated();
    accept();
}
