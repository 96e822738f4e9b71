#include "platform/autofill/previous_application_record.h"

#include <QVariantMap>

void PreviousApplicationRecord::activated(const WindowOwner &owner)
{
    if (owner.window == 0 || (owner.pid != 0 && owner.pid == m_ownPid))
        return;
    m_last = owner;
    ++m_activations;
}

QVariant PreviousApplicationRecord::channelValue() const
{
    if (!m_last)
        return {};
    return QVariantMap{{QStringLiteral("activation"), m_activations},
                       {QStringLiteral("pid"), m_last->pid},
                       {QStringLiteral("executable"), m_last->executable},
                       {QStringLiteral("windowClass"), m_last->windowClass}};
}
