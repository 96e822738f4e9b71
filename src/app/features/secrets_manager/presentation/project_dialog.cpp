/*
 * Asks for a project name and stores it without blocking the caller. showProjectDialog() builds
 * the dialog and starts answer(), which waits for it to finish, takes the name and passes it to
 * store(), where the notifier is called. Whether `project` holds a value decides between renaming
 * and creating, for the texts as well as for the call. Widgets used after a wait are held as
 * QPointer because they may be gone by then.
 */
#include "features/secrets_manager/presentation/project_dialog.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/secrets_manager/domain/secrets_notifiers.h"
#include "features/secrets_manager/presentation/secrets_failure_text.h"
#include "l10n/app_localizations.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// `container` is read only before the first wait (a task starts at once), while the caller's reference holds.
QCoro::Task<> store(QPointer<QWidget> caller, ProviderContainer &container, std::optional<SecretsProject> project,
                    QString name)
{
    // The caller's widget is looked at only in the handler, so the change is still carried out
    // when that widget has gone. Only the failure message depends on it.
    try {
        SecretsProjectsNotifier &projects = container.read(secretsProjectsProvider.notifier);
        if (project)
            co_await projects.rename(project->id, name);
        else
            co_await projects.create(name);
    } catch (...) {
        if (caller)
            SnackBar::show(caller, secretsFailureText(*AppLocalizations::of(caller), std::current_exception()), true);
    }
}

// A non-empty name of OK is stored; the root container outlives the dialog and the store.
QCoro::Task<> answer(QPointer<QWidget> caller, QPointer<QDialog> dialog, QPointer<QLineEdit> field,
                     ProviderContainer &container, std::optional<SecretsProject> project)
{
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int result = co_await answering;
    // The name is read before the dialog goes (it goes with its parent otherwise).
    QString name;
    if (dialog) {
        if (result == QDialog::Accepted && field)
            name = field->text().trimmed();
        dialog->deleteLater();
    }
    // Three cases meet here: the dialog was cancelled, it was destroyed while waiting, or the name
    // was blank. A name of two spaces is trimmed to nothing and ends here too, without a call to
    // the notifier.
    if (name.isEmpty())
        co_return;
    QCoro::Task<> storing = store(caller, container, project, name);
    co_await storing;
}

} // namespace

QDialog *showProjectDialog(QWidget *parent, ProviderContainer &container, std::optional<SecretsProject> project)
{
    const auto l = AppLocalizations::of(parent);
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("projectDialog"));
    const QString heading = project ? l->secretsEditProject() : l->secretsNewProject();
    dialog->setWindowTitle(heading);
    dialog->setMinimumWidth(360);
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(heading);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::titleFont(18));
    column->addWidget(title);
    auto *label = new QLabel(l->secretsProjectName());
    auto *field = new QLineEdit(project ? project->name : QString());
    field->setObjectName(QStringLiteral("projectNameField"));
    field->setAccessibleName(l->secretsProjectName());
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(l->secretsCancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty(AppTheme::kVariantProperty, "text");
    // Push buttons in a dialog are auto-default. Without this, Cancel would become the default on
    // taking focus, and Enter would press it instead of Save.
    cancel->setAutoDefault(false);
    auto *save = new QPushButton(l->secretsSave());
    save->setObjectName(QStringLiteral("saveButton"));
    save->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(save);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    // Runs up to its first wait before returning here. The dialog is not opened in this function;
    // it is handed to awaitDialog() inside answer().
    launchReported(answer(parent, dialog, field, container, project), QStringLiteral("project save"));
    field->setFocus();
    // answer() deletes the dialog after it finishes, so a caller must not keep this pointer beyond
    // that.
    return dialog;
}
