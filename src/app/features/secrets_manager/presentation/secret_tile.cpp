/*
 * Draws one secret as a card and carries out what its buttons and menu ask. The constructor builds
 * the widgets without their localized texts and button icons; renderTexts fills these in, both
 * when bindLocalizations calls it and after setRevealed changes m_revealed. Copying reads the
 * stored secret and not the label, so it gives the real value while the dots are shown. Editing
 * hands the secret to the form dialog, and deleting goes through a confirmation to the notifier of
 * the list named by m_listProjectId.
 */
#include "features/secrets_manager/presentation/secret_tile.h"

#include "core/error_reporter.h"
#include "core/services/secret_clipboard.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/secrets_manager/domain/secrets_notifiers.h"
#include "features/secrets_manager/presentation/secret_form_dialog.h"
#include "features/secrets_manager/presentation/secrets_failure_text.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The icon, tooltip and accessible name are left to renderTexts, which asks for its icons at the
// same 18 pixels as set here.
QToolButton *iconButton(const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    return button;
}

} // namespace

SecretTile::SecretTile(ProviderContainer &container, Secret secret, QString listProjectId, QWidget *parent)
    : QFrame(parent), m_container(container), m_secret(std::move(secret)), m_listProjectId(std::move(listProjectId))
{
    setObjectName(QStringLiteral("secretTile"));
    ColorRoles::setRole(this, ColorRoles::kCard);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 8, 12);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    auto *keyIcon = new QLabel(this);
    keyIcon->setPixmap(SvgIcon::pixmap(QStringLiteral("key"), AppTheme::scheme().primary, 20, devicePixelRatioF()));
    m_key = new ElidedLabel(m_secret.key, this);
    m_key->setObjectName(QStringLiteral("secretKey"));
    m_key->setFont(AppTheme::titleFont(16));
    m_reveal = iconButton("revealButton", this);
    m_copy = iconButton("copyButton", this);
    m_menu = iconButton("menuButton", this);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    // The three dots say that a menu opens; Qt's extra arrow beside them would say it twice.
    auto *menu = new QMenu(m_menu);
    m_editAction = menu->addAction(QString());
    m_deleteAction = menu->addAction(QString());
    m_menu->setMenu(menu);
    row->addWidget(keyIcon);
    // The stretch gives the key the spare width, which keeps the three buttons together at the end
    // of the row.
    row->addWidget(m_key, 1);
    row->addWidget(m_reveal);
    row->addWidget(m_copy);
    row->addWidget(m_menu);
    column->addLayout(row);

    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("secretValue"));
    m_value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // With QLabel's automatic format, a value that looks like HTML would be drawn as rich text
    // instead of character by character.
    m_value->setTextFormat(Qt::PlainText);
    m_value->setWordWrap(true);
    // Not selectable: a selection would reach the X11 primary selection, out of the clipboard
    // service's reach; the copy button copies the value.
    m_value->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(m_value);
    // An absent note and an empty one are treated alike: no label is added, so the card has no
    // blank line.
    if (m_secret.note && !m_secret.note->isEmpty()) {
        auto *note = new QLabel(*m_secret.note, this);
        note->setObjectName(QStringLiteral("secretNote"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        ColorRoles::setRole(note, ColorRoles::kMuted);
        QFont small = note->font();
        small.setPixelSize(12);
        note->setFont(small);
        column->addWidget(note);
    }

    connect(m_reveal, &QToolButton::clicked, this, [this] { setRevealed(!m_revealed); });
    connect(m_copy, &QToolButton::clicked, this, &SecretTile::copyValue);
    connect(m_editAction, &QAction::triggered, this, &SecretTile::edit);
    connect(m_deleteAction, &QAction::triggered, this, &SecretTile::confirmDelete);
    // Comes last because renderTexts writes to the value label, the three buttons and both menu
    // actions, which must exist by then.
    bindLocalizations(this, [this](const AppLocalizations &) { renderTexts(); });
}

QString SecretTile::mask(const QString &value)
{
    // Three units give 6 dots, 20 give 20 and 100 give 32, so the dots do not tell apart lengths
    // up to 6, nor lengths from 32 up.
    return QString(qBound(qsizetype(6), value.size(), qsizetype(32)), QChar(0x2022));
}

void SecretTile::setRevealed(bool revealed)
{
    // Stored before rendering, so the choice is kept even if renderTexts returns early for want of
    // localizations; its next run then shows it.
    m_revealed = revealed;
    renderTexts();
}

void SecretTile::renderTexts()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    const ColorScheme s = AppTheme::scheme();
    // Hiding replaces the label's text with the mask, so the label itself no longer holds the
    // value.
    m_value->setText(m_revealed ? m_secret.value : mask(m_secret.value));
    m_value->setAccessibleName(l->secretsValue());
    const QString revealText = m_revealed ? l->vaultHideValue() : l->vaultShowValue();
    m_reveal->setIcon(
        SvgIcon::icon(m_revealed ? QStringLiteral("eye-off") : QStringLiteral("eye"), s.onSurfaceVariant, 18));
    m_reveal->setToolTip(revealText);
    m_reveal->setAccessibleName(revealText);
    m_copy->setIcon(SvgIcon::icon(QStringLiteral("copy"), s.onSurfaceVariant, 18));
    m_copy->setToolTip(l->commonCopy());
    m_copy->setAccessibleName(l->commonCopy());
    m_menu->setIcon(SvgIcon::icon(QStringLiteral("more-vert"), s.onSurfaceVariant, 18));
    m_menu->setToolTip(l->commonMenu());
    m_menu->setAccessibleName(l->commonMenu());
    m_editAction->setText(l->secretsEdit());
    m_deleteAction->setText(l->commonDelete());
}

void SecretTile::copyValue()
{
    m_container.read(secretClipboardProvider).copy(m_secret.value);
    SnackBar::show(this, AppLocalizations::of(this)->commonCopied());
}

void SecretTile::edit()
{
    // Passing the secret makes the form edit it; the add button of SecretsListBody opens the same
    // form without one.
    SecretFormDialog::show(this, m_container, m_listProjectId, m_secret);
}

void SecretTile::confirmDelete()
{
    const auto l = AppLocalizations::of(this);
    QDialog *dialog = SmallDialogs::confirm(
        this, l->secretsDeleteSecret(), l->secretsDeleteSecretConfirm(m_secret.key), l->secretsCancel(),
        l->commonDelete(), true, [this] {
            // `list` is read only before the first wait (a task starts at once), while the caller's reference
            // holds.
            auto task = [](QPointer<SecretTile> tile, SecretsListNotifier &list, QString id) -> QCoro::Task<> {
                try {
                    co_await list.remove(id);
                } catch (...) {
                    // The tile may be gone when the request fails, since each new list replaces
                    // the tiles; then no message is shown.
                    if (tile)
                        SnackBar::show(tile, secretsFailureText(*AppLocalizations::of(tile), std::current_exception()),
                                       true);
                }
            };
            // The task captures nothing and takes what it needs as parameters, which live in the
            // coroutine itself. Captures would belong to the lambda object, which ends with this
            // callback while the removal may still be waiting.
            launchReported(task(this, m_container.read(secretsListProvider(m_listProjectId).notifier), m_secret.id),
                           QStringLiteral("secret delete"));
        });
    dialog->setObjectName(QStringLiteral("deleteSecretDialog"));
}
