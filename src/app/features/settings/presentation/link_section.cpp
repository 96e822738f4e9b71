/*
 * Joins one link row to an opener supplied by the caller, so that the section itself knows nothing
 * of the page it leads to.
 */
#include "features/settings/presentation/link_section.h"

#include "core/widgets/localized.h"

#include <QPointer>

LinkSection::LinkSection(const QString &objectName, const QString &headerIcon, const QString &rowIcon, Texts texts,
                         ProviderContainer &container, SettingsPageLinks::Opener opener, QWidget *host, QWidget *parent)
    : SettingsSection(headerIcon, objectName, texts.header, parent)
{
    m_row = addLinkRow(rowIcon, objectName + QStringLiteral("Row"), texts.title, texts.subtitle);
    m_row->setEnabled(bool(opener));
    // The opener is skipped once the host has been destroyed.
    QPointer<QWidget> guardedHost(host);
    connect(m_row, &SettingsLinkRow::activated, this, [opener, guardedHost, &container] {
        if (opener && guardedHost)
            opener(guardedHost, container);
    });
    // Compares the displayed texts, not the catalogue entries: two entries may read alike in one
    // language and differ in another.
    bindLocalizations(this, [this, texts](const AppLocalizations &l) {
        // The row's icon and title head a card whose header would only say them again.
        header()->setVisible((l.*texts.header)() != (l.*texts.title)());
    });
}
