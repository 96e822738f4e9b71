/*
 * Shows the backups as a scrolling list of pressable rows and keeps the one pressed. Each row
 * knows only a callback; the dialog gives it the row's index, and choose() turns that index into a
 * backup from the dialog's own copy of the list. The caller reads the result after the dialog has
 * closed, while the dialog still exists.
 */
#include "features/cloud_backup/presentation/backup_picker_dialog.h"

#include "core/l10n/locale_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/form_dialog_parts.h"
#include "core/widgets/pressable_row.h"
#include "core/widgets/svg_icon.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One backup as a single pressable unit: an icon, the name and a muted line with the time.
// Pressing it runs the callback given at construction.
class BackupPickerRow : public PressableRow
{
public:
    BackupPickerRow(const CloudBackupFile &file, const QString &lastBackup, std::function<void()> onPress,
                    QWidget *parent)
        : PressableRow(parent), m_onPress(std::move(onPress)), m_text(file.name + QStringLiteral(", ") + lastBackup)
    {
        setObjectName(QStringLiteral("backupRow"));
        const ColorScheme s = AppTheme::scheme();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(12);
        auto *icon = new QLabel(this);
        icon->setPixmap(SvgIcon::pixmap(QStringLiteral("backup"), s.primary, 22, devicePixelRatioF()));
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(file.name, this);
        name->setObjectName(QStringLiteral("backupName"));
        texts->addWidget(name);
        auto *when = new QLabel(lastBackup, this);
        when->setObjectName(QStringLiteral("backupTime"));
        ColorRoles::setRole(when, ColorRoles::kMuted);
        // Scaled from the label's own font, so it follows the application's text size: 10 points
        // become 9.
        QFont small = when->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        when->setFont(small);
        texts->addWidget(when);
        row->addLayout(texts, 1);
        setAccessibleName(m_text);
    }

    void press() override { m_onPress(); }
    QString accessibleText() const override { return m_text; }

protected:
    // Only the focus ring is painted here; the icon and texts are child widgets that paint
    // themselves.
    void paintEvent(QPaintEvent *) override { paintFocusRing(); }

private:
    std::function<void()> m_onPress;
    QString m_text;
};

} // namespace

BackupPickerDialog::BackupPickerDialog(QWidget *parent, const AppLocalizations &l, const QList<CloudBackupFile> &files)
    : QDialog(parent), m_files(files)
{
    setObjectName(QStringLiteral("backupPicker"));
    QVBoxLayout *layout = FormDialogParts::frame(this, l.cloudBackupRestoreSelectFile(), 480);

    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it
    // and the rows in it.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("backupList"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // The rows capture their index, not the file. It stays valid because m_files is copied from
    // the same list and not changed later.
    for (int i = 0; i < files.size(); ++i)
        rows->addWidget(new BackupPickerRow(
            files[i], l.cloudBackupLastBackup(LocaleFormat::dateTime(l, files[i].modified)), [this, i] { choose(i); },
            list));
    // Takes up the spare height, so that a few rows stay together at the top.
    rows->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("backupScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(320);
    scroll->setWidget(list);
    scroll->setAccessibleName(l.cloudBackupRestoreSelectFile());
    layout->addWidget(scroll);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(l.commonCancel(), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    // Buttons in a dialog are auto-default otherwise, and Enter could then press Cancel while the
    // user is choosing a row.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Focus starts on the first row, the newest backup, for keyboard use. An empty list has no row
    // to find, hence the check.
    if (!files.isEmpty())
        list->findChild<BackupPickerRow *>()->setFocus();
}

void BackupPickerDialog::choose(int index)
{
    // An index outside the list is ignored and the dialog stays open.
    if (index < 0 || index >= m_files.size())
        return;
    // Stored before accept(), so that whoever is told of the acceptance already finds the choice.
    m_chosen = m_files[index];
    accept();
}
