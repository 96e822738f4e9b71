#include "features/vault/presentation/list/refused_writes_banner.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/localized.h"
#include "features/vault/presentation/vault_in_use.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString sentence(const AppLocalizations &l, const RefusedWrite &w)
{
    // An unreadable name still tells which item: by its id.
    const QString name = w.itemName.isEmpty() ? w.itemId : w.itemName;
    switch (w.reason) {
    case RefusedWrite::Reason::OutOfDate: return l.vaultRefusedOutOfDate(name);
    case RefusedWrite::Reason::NotFound: return l.vaultRefusedNotFound(name);
    case RefusedWrite::Reason::NotSaved: return l.vaultRefusedNotSaved(name);
    case RefusedWrite::Reason::Refused: break;
    }
    return l.vaultRefusedOther(name);
}

} // namespace

RefusedWritesBanner::RefusedWritesBanner(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container), m_rows(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("refusedWritesBanner"));
    setAttribute(Qt::WA_StyledBackground);
    ColorRoles::setRole(this, ColorRoles::kErrorContainer);
    // The choices are text buttons, whose labels sit their padding in from their edges: the
    // banner starts them at its own edge and the sentences at that padding, so that both line
    // up at the inset of the other banners' texts, and as near the top as theirs.
    m_rows->setContentsMargins(0, 6, 12, 6);
    m_rows->setSpacing(8);
    setVisible(false);
    bindLocalizations(this, [this](const AppLocalizations &) { rebuild(); });
}

void RefusedWritesBanner::render(const QList<RefusedWrite> &refused)
{
    if (refused == m_refused)
        return;
    m_refused = refused;
    rebuild();
}

void RefusedWritesBanner::rebuild()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    setVisible(!m_refused.isEmpty());
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    for (const RefusedWrite &refused : std::as_const(m_refused)) {
        // The sentence takes the banner's whole width and the two choices go under it, wrapping
        // onto a second line where a language's labels run long: beside the sentence, in the
        // list's narrow column, both were squeezed until they were cut.
        auto *row = new QWidget(this);
        auto *layout = new QVBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        auto *text = new QLabel(sentence(*l, refused), row);
        text->setObjectName(QStringLiteral("refusedText"));
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        AppTheme::setCaptionFont(text);
        text->setContentsMargins(AppTheme::kTextButtonPadding, 0, 0, 0);
        auto *choices = new QWidget(row);
        auto *choiceFlow = new FlowLayout(choices, 4);
        auto *keep = new QPushButton(l->vaultRefusedKeepAsNew(), choices);
        keep->setObjectName(QStringLiteral("keepRefusedButton"));
        auto *discard = new QPushButton(l->vaultRefusedDiscard(), choices);
        discard->setObjectName(QStringLiteral("discardRefusedButton"));
        for (QPushButton *b : {keep, discard}) {
            b->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
            b->setAccessibleName(b->text());
            b->setAccessibleDescription(text->text());
            choiceFlow->addWidget(b);
        }
        layout->addWidget(text);
        layout->addWidget(choices);
        m_rows->addWidget(row);
        const qint64 id = refused.id;
        ProviderContainer *container = &m_container;
        connect(keep, &QPushButton::clicked, this, [container, id] {
            startOnServerVault(container->read(vaultStoreProvider), QStringLiteral("keepRefusedAsNew"),
                               [id](ServerVaultActions &server) { return server.keepRefusedAsNew(id); });
        });
        connect(discard, &QPushButton::clicked, this, [container, id] {
            startOnServerVault(container->read(vaultStoreProvider), QStringLiteral("discardRefused"),
                               [id](ServerVaultActions &server) { return server.discardRefused(id); });
        });
    }
}
