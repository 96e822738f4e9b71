#include "features/settings/presentation/link_section.h"

#include "core/widgets/localized.h"

#include <QPointer>

LinkSection::LinkSection(const QString &objectName, const QString &headerIcon, const QString &rowIcon, TextsOf texts,
                         ProviderContainer &container, SettingsPageLinks::Opener opener, QWidget *host, QWidget *parent)
    : SettingsSection(headerIcon, objectName, parent)
{
    m_row = new SettingsLinkRow(rowIcon, objectName + QStringLiteral("Row"), card());
    card()->addRow(m_row);
    m_row->setEnabled(bool(opener));
    QPointer<QWidget> guardedHost(host);
    connect(m_row, &SettingsLinkRow::activated, this, [opener, guardedHost, &container] {
        if (opener && guardedHost)
            opener(guardedHost, container);
    });
    bindLocalizations(this, [this, texts](const AppLocalizations &l) {
        const Texts t = texts(l);
        header()->setTitle(t.header);
        // The row's icon and title head a card whose header would only say them again.
        header()->setVisible(t.header != t.title);
        m_row->setTexts(t.title, t.subtitle);
    });
}
