/*
 * Edits one secret, new or existing, in a dialog with key, value, note and project.
 * m_chosenProject holds the project choice, and the combo box is only a view of it that
 * renderProjects() rebuilds when the list or the language changes. save() checks the input, locks
 * the dialog and starts a task on the notifier of the list the dialog was opened from. Success
 * accepts the dialog, while failure unlocks it with the typed text still in place.
 */
#include "features/secrets_manager/presentation/secret_form_dialog.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "features/secrets_manager/domain/secrets_notifiers.h"
#include "features/secrets_manager/presentation/secrets_dialog_frame.h"
#include "features/secrets_manager/presentation/secrets_failure_text.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fixes the height to a number of text lines plus 14 pixels. With a line spacing of 17, four lines
// give 17 * 4 + 14 = 82 pixels and two give 48. The spacing is measured once, so a later font
// change does not alter the height.
QPlainTextEdit *linesField(const char *name, int lines)
{
    auto *field = new QPlainTextEdit;
    field->setObjectName(QString::fromLatin1(name));
    // Otherwise Tab would be typed into the text, and the keyboard could not move on to the next
    // field with it.
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    field->setFixedHeight(line * lines + 14);
    return field;
}

} // namespace

SecretFormDialog::SecretFormDialog(ProviderContainer &container, QString listProjectId, std::optional<Secret> existing,
                                   QWidget *parent)
    : QDialog(parent), m_container(container), m_listProjectId(std::move(listProjectId)),
      m_existing(std::move(existing))
{
    setObjectName(QStringLiteral("secretFormDialog"));
    // The secret's own project comes first, then the project of the list, then none. A secret of
    // project B opened from the list of project A starts with B; a new one there starts with A.
    if (m_existing && m_existing->projectId)
        m_chosenProject = m_existing->projectId;
    else if (!m_listProjectId.isEmpty())
        m_chosenProject = m_listProjectId;

    auto *outer = new QVBoxLayout(this);
    auto *title = new QLabel;
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::titleFont(18));
    outer->addWidget(title);
    m_frame = SecretsDialogFrame::build(this, outer, "saveButton");
    auto *keyLabel = new QLabel;
    m_key = new QLineEdit(m_existing ? m_existing->key : QString());
    m_key->setObjectName(QStringLiteral("keyField"));
    keyLabel->setBuddy(m_key);
    auto *valueLabel = new QLabel;
    m_value = linesField("valueField", 4);
    m_value->setPlainText(m_existing ? m_existing->value : QString());
    valueLabel->setBuddy(m_value);
    auto *noteLabel = new QLabel;
    m_note = linesField("noteField", 2);
    m_note->setPlainText(m_existing ? m_existing->note.value_or(QString()) : QString());
    noteLabel->setBuddy(m_note);
    auto *projectLabel = new QLabel;
    m_project = new QComboBox;
    m_project->setObjectName(QStringLiteral("projectChoice"));
    projectLabel->setBuddy(m_project);
    for (QWidget *w : std::initializer_list<QWidget *>{keyLabel, m_key, valueLabel, m_value, noteLabel, m_note,
                                                       projectLabel, m_project})
        m_frame.column->addWidget(w);
    m_frame.fitHeight(420);
    connect(m_frame.confirm, &QPushButton::clicked, this, &SecretFormDialog::save);
    // activated is emitted for a choice by the user, not for changes made in code, so refilling
    // the box cannot overwrite m_chosenProject. The entry with an empty id is turned into no
    // value.
    connect(m_project, &QComboBox::activated, this, [this](int index) {
        const QString id = m_project->itemData(index).toString();
        m_chosenProject = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });

    // Comes after the combo box is created, because renderProjects() fills it.
    m_projects = m_container.listen(secretsProjectsProvider, [this](const auto &) { renderProjects(); });
    bindLocalizations(this, parent, [=, this](const AppLocalizations &l) {
        const QString heading = m_existing ? l.secretsEditSecret() : l.secretsNewSecret();
        setWindowTitle(heading);
        title->setText(heading);
        keyLabel->setText(l.secretsKey());
        m_key->setAccessibleName(l.secretsKey());
        valueLabel->setText(l.secretsValue());
        m_value->setAccessibleName(l.secretsValue());
        noteLabel->setText(l.secretsNoteOptional());
        m_note->setAccessibleName(l.secretsNoteOptional());
        projectLabel->setText(l.secretsProjectLabel());
        m_project->setAccessibleName(l.secretsProjectLabel());
        m_frame.cancel->setText(l.secretsCancel());
        m_frame.confirm->setText(l.secretsSave());
        m_frame.confirm->setAccessibleName(l.secretsSave());
        renderProjects();
    });
    m_key->setFocus();
}

// The dialog is opened without blocking and deletes itself on closing, so the returned pointer is
// valid only until then.
SecretFormDialog *SecretFormDialog::show(QWidget *parent, ProviderContainer &container, const QString &listProjectId,
                                         std::optional<Secret> existing)
{
    auto *dialog = new SecretFormDialog(container, listProjectId, std::move(existing), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog->m_key->setFocus();
    return dialog;
}

void SecretFormDialog::renderProjects()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    // Clearing, filling and selecting would each signal a change of index. The blocker keeps the
    // box quiet until the function returns.
    const QSignalBlocker quiet(m_project);
    m_project->clear();
    // Sits at index 0, which is also where the selection below falls back to.
    m_project->addItem(l->secretsNoProject(), QString());
    const AsyncValue<QList<SecretsProject>> projects = m_container.read(secretsProjectsProvider);
    if (projects.hasValue())
        for (const SecretsProject &project : projects.value())
            m_project->addItem(project.name.isEmpty() ? l->secretsProjectUnnamed() : project.name, project.id);
    // findData() returns -1 for an id that is not listed, for example while the projects are still
    // loading, and qMax(0, -1) then selects the first entry. m_chosenProject is left unchanged, so
    // a later run selects the project once it is there.
    const int chosen = m_chosenProject ? m_project->findData(*m_chosenProject) : 0;
    m_project->setCurrentIndex(qMax(0, chosen));
}

std::optional<QString> SecretFormDialog::chosenProject() const
{
    return m_chosenProject;
}

// m_busy is what save() tests to refuse a second start. Cancel is switched here separately from
// the frame's own busy state.
void SecretFormDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_frame.cancel->setEnabled(!busy);
    m_frame.setBusy(busy);
}

void SecretFormDialog::save()
{
    if (m_busy)
        return;
    const auto l = AppLocalizations::of(this);
    const QString key = m_key->text().trimmed();
    // Not trimmed, unlike the key and the note, because spaces and line breaks can belong to a
    // secret. A value of one space is therefore accepted, while a key of one space counts as
    // empty.
    const QString value = m_value->toPlainText();
    if (key.isEmpty() || value.isEmpty()) {
        SnackBar::show(this, l->secretsKeyValueRequired(), true);
        return;
    }
    const QString note = m_note->toPlainText().trimmed();
    // Has to come before the task, which starts running at once. If it failed without waiting, its
    // setBusy(false) would otherwise be undone by this call and the dialog would stay locked.
    setBusy(true);
    // Chosen by the list the dialog was opened from, even if the secret is being put into another
    // project.
    SecretsListNotifier &list = m_container.read(secretsListProvider(m_listProjectId).notifier);
    // `list` is read only before the first wait (a task starts at once), while the caller's reference holds.
    auto task = [](QPointer<SecretFormDialog> self, SecretsListNotifier &list, std::optional<Secret> existing,
                   QString key, QString note, std::optional<QString> project, QString value) -> QCoro::Task<> {
        try {
            if (existing) {
                co_await list.save(existing->id, key, note, project, value);
            } else {
                // A new secret with a blank note is created with no note at all, whereas an edit
                // passes the empty string on.
                const std::optional<QString> newNote = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
                co_await list.create(key, newNote, project, value);
            }
            if (self)
                self->accept();
        } catch (...) {
            // The dialog may have been destroyed during the wait. If it is still there, it is
            // unlocked before the message, so the user can correct the input and save again.
            if (self) {
                self->setBusy(false);
                SnackBar::show(self, secretsFailureText(*AppLocalizations::of(self), std::current_exception()), true);
            }
        }
    };
    // Everything the task needs is passed as an argument and so copied into its frame, apart from
    // `list`. The lambda itself ends with this function and could not keep captures alive across
    // the wait.
    launchReported(task(this, list, m_existing, key, note, chosenProject(), value), QStringLiteral("secret save"));
}
