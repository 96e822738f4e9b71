#include "core/widgets/file_dialog_icons.h"

#include "core/theme/app_theme.h"
#include "core/widgets/svg_icon.h"

#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QToolButton>

namespace {

// Glyphs in one colour, drawn once: the dialog's model asks for icons on its own thread, where
// no pixmap may be drawn, and it gets copies of these.
class ApplicationFileIcons : public QAbstractFileIconProvider
{
public:
    explicit ApplicationFileIcons(const QColor &color)
        : m_computer(SvgIcon::icon(QStringLiteral("computer"), color)),
          m_desktop(SvgIcon::icon(QStringLiteral("desktop"), color)),
          m_trash(SvgIcon::icon(QStringLiteral("trash"), color)),
          m_network(SvgIcon::icon(QStringLiteral("lan"), color)),
          m_drive(SvgIcon::icon(QStringLiteral("storage"), color)),
          m_folder(SvgIcon::icon(QStringLiteral("folder"), color)), m_file(SvgIcon::icon(QStringLiteral("file"), color))
    {
    }

    QIcon icon(IconType type) const override
    {
        switch (type) {
        case Computer: return m_computer;
        case Desktop: return m_desktop;
        case Trashcan: return m_trash;
        case Network: return m_network;
        case Drive: return m_drive;
        case Folder: return m_folder;
        case File: return m_file;
        }
        return m_file;
    }

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return m_drive;
        return info.isDir() ? m_folder : m_file;
    }

private:
    const QIcon m_computer;
    const QIcon m_desktop;
    const QIcon m_trash;
    const QIcon m_network;
    const QIcon m_drive;
    const QIcon m_folder;
    const QIcon m_file;
};

// One provider per colour, kept for the whole run: the dialog does not own its provider, and its
// model's thread may still ask while the dialog is being torn down.
ApplicationFileIcons *iconsIn(const QColor &color)
{
    static QHash<QRgb, ApplicationFileIcons *> providers;
    ApplicationFileIcons *&icons = providers[color.rgba()];
    if (!icons)
        icons = new ApplicationFileIcons(color);
    return icons;
}

} // namespace

void useApplicationIcons(QFileDialog *dialog)
{
    static const std::pair<const char *, const char *> tools[] = {
        {"backButton", "arrow-left"},       {"forwardButton", "arrow-right"}, {"toParentButton", "arrow-up"},
        {"newFolderButton", "folder-plus"}, {"listModeButton", "list"},       {"detailModeButton", "table"},
    };
    const QColor color = AppTheme::scheme().onSurfaceVariant;
    for (const auto &[object, glyph] : tools) {
        if (auto *button = dialog->findChild<QToolButton *>(QLatin1String(object)))
            button->setIcon(SvgIcon::icon(QLatin1String(glyph), color));
    }
    dialog->setIconProvider(iconsIn(color));
}
