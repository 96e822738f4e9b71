#include "features/secrets_manager/presentation/project_dialog.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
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

QCoro::Task<> store(QPointer<QWidget> caller, ProviderContainer &container, std::optional<SecretsProject> project,
                    QString name)
{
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

} // namespace

QDialog *showProjectDialog(QWidget *parent, ProviderContainer &container, std::optional<SecretsProject> project)
{
    const auto l = AppLocalizations::of(parent);
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("projectDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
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
    cancel->setAutoDefault(false);
    auto *save = new QPushButton(l->secretsSave());
    save->setObjectName(QStringLiteral("saveButton"));
    save->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(save);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    QPointer<QWidget> caller(parent);
    QObject::connect(dialog, &QDialog::accepted, dialog, [caller, field, &container, project] {
        const QString name = field->text().trimmed();
        if (!name.isEmpty())
            launchReported(store(caller, container, project, name), QStringLiteral("project save"));
    });
    dialog->open();
    field->setFocus();
    return dialog;
}
