#pragma once

#include "features/secrets_manager/domain/secrets_models.h"
#include "foundation/state/state.h"

#include <QFrame>

class ElidedLabel;
class QLabel;
class QToolButton;

// One secret as a card: its key, the value masked or revealed, the note, and copy, edit and
// delete. `listProjectId` is the project of the list that shows it (empty on the all-secrets
// list); edits and deletions go to that list.
class SecretTile : public QFrame
{
    Q_OBJECT
public:
    SecretTile(ProviderContainer &container, Secret secret, QString listProjectId, QWidget *parent = nullptr);

    // The hidden form of a value: one dot per UTF-16 unit, at least 6 and at most 32.
    static QString mask(const QString &value);

    bool isRevealed() const { return m_revealed; }
    void setRevealed(bool revealed);
    void copyValue();
    void edit();
    void confirmDelete();

private:
    void renderTexts();

    ProviderContainer &m_container;
    Secret m_secret;
    QString m_listProjectId;
    bool m_revealed = false;
    ElidedLabel *m_key;
    QLabel *m_value;
    QToolButton *m_reveal;
    QToolButton *m_copy;
    QToolButton *m_menu;
    QAction *m_editAction;
    QAction *m_deleteAction;
};
