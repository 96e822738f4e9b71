#pragma once

#include "features/secrets_manager/domain/secrets_models.h"
#include "foundation/state/state.h"

class QDialog;
class QWidget;

// Asks for a project's name (empty for a new project, the current one to rename `project`) and,
// for a non-empty name, creates or renames the project. Does not block; a failure is shown
// over `parent` while it is still on screen.
QDialog *showProjectDialog(QWidget *parent, ProviderContainer &container,
                           std::optional<SecretsProject> project = std::nullopt);
