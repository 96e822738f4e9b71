#pragma once

#include "features/vault/domain/refused_write.h"

#include <QList>
#include <QWidget>

class ProviderContainer;
class QVBoxLayout;

// Above the item list: each offline change the server refused, with its item, the reason, and
// the user's two choices, keep it as a new item or discard it. Hidden while there is none.
class RefusedWritesBanner : public QWidget
{
    Q_OBJECT
public:
    // The choices go to the vault in use, which `container` gives.
    RefusedWritesBanner(ProviderContainer &container, QWidget *parent = nullptr);

    void render(const QList<RefusedWrite> &refused);

private:
    void rebuild();

    ProviderContainer &m_container;
    QList<RefusedWrite> m_refused;
    QVBoxLayout *m_rows;
};
