#pragma once

#include "features/secrets_manager/domain/secrets_models.h"
#include "features/secrets_manager/presentation/secrets_dialog_frame.h"
#include "foundation/state/state.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// Creates a secret, or edits `existing`, on the list of `listProjectId` (empty: all secrets).
// The project choice offers the projects as they arrive.
class SecretFormDialog : public QDialog
{
    Q_OBJECT
public:
    SecretFormDialog(ProviderContainer &container, QString listProjectId, std::optional<Secret> existing,
                     QWidget *parent);

    // Opens the dialog over `parent` without blocking; it deletes itself when closed.
    static SecretFormDialog *show(QWidget *parent, ProviderContainer &container, const QString &listProjectId,
                                  std::optional<Secret> existing = std::nullopt);

    void save();
    bool isBusy() const { return m_busy; }

private:
    void renderProjects();
    void setBusy(bool busy);
    std::optional<QString> chosenProject() const;

    ProviderContainer &m_container;
    QString m_listProjectId;
    std::optional<Secret> m_existing;
    std::optional<QString> m_chosenProject;
    bool m_busy = false;
    QLineEdit *m_key;
    QPlainTextEdit *m_value;
    QPlainTextEdit *m_note;
    QComboBox *m_project;
    SecretsDialogFrame m_frame;
    ProviderSubscription m_projects;
};
