/*
 * Connects one secrets list in the provider container to the view that shows it. A change of the
 * list and a change of the localizations both end in render, which reads the current state and has
 * a SecretTile made for each secret. m_projectId picks the list for watching, refreshing, adding
 * and editing alike.
 */
#include "features/secrets_manager/presentation/secrets_list_body.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "features/secrets_manager/domain/secrets_notifiers.h"
#include "features/secrets_manager/presentation/secret_form_dialog.h"
#include "features/secrets_manager/presentation/secret_tile.h"
#include "features/secrets_manager/presentation/secrets_list_view.h"

#include <QPushButton>
#include <QVBoxLayout>

SecretsListBody::SecretsListBody(ProviderContainer &container, QString projectId, QWidget *parent)
    : QWidget(parent), m_container(container), m_projectId(std::move(projectId))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SecretsListView(this);
    layout->addWidget(m_view);
    connect(m_view->addButton(), &QPushButton::clicked, this,
            [this] { SecretFormDialog::show(this, m_container, m_projectId); });
    // Set up after m_view, which render uses. The handler ignores the state it is given, because
    // render reads it from the container and so serves the localization callback too.
    m_watch = m_container.listen(secretsListProvider(m_projectId), [this](const auto &) { render(); });
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_view->addButton()->setText(l.secretsNewSecret());
        m_view->addButton()->setIcon(SvgIcon::icon(QStringLiteral("plus"), AppTheme::scheme().onPrimary, 18));
        render();
    });
}

void SecretsListBody::refresh()
{
    launchReported(m_container.read(secretsListProvider(m_projectId).notifier).refresh(),
                   QStringLiteral("secrets refresh"));
}

void SecretsListBody::render()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    // The tiles are made without a parent; SecretsListView puts them in a layout, which gives them
    // one.
    m_view->render<Secret>(
        m_container.read(secretsListProvider(m_projectId)), *l, l->secretsNoSecrets(),
        [this](const Secret &secret) -> QWidget * { return new SecretTile(m_container, secret, m_projectId); });
}
