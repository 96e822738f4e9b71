#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QWidget;

// Outline glyphs drawn from small SVG paths (24×24 grid, stroked), tinted to any colour.
namespace SvgIcon {

// Known names: "shield", "shield-check", "swap", "lock", "key", "server", "folder", "search",
// "copy", "eye", "eye-off", "star", "trash", "plus", "settings", "close", "arrow-left", "arrow-right",
// "arrow-up", "folder-plus",
// "refresh", "logout", "note", "card", "person", "terminal", "globe", "check", "warning",
// "pencil", "restore", "delete-forever", "input", "open-in-new", "calendar", "label", "business",
// "check-circle", "link", "sparkle", "desktop", "computer", "folder-open", "storage", "add-link",
// "help", "chevron-up", "chevron-down", "chevron-left", "chevron-right", "lock-open", "shield-x",
// "calendar-x", "globe-off", "globe-search", "login", "person-add", "sync", "plus-circle",
// "trash-sweep", "history", "send", "receipt", "filter", "upload", "more-vert", "menu",
// "cloud", "cloud-upload", "cloud-download", "backup", "phone", "mail", "usb-key", "fingerprint", "wifi", "info", "error-circle", "stop", "bolt",
// "attachment", "file-pdf", "file-image", "file-video", "file-audio", "folder-zip", "file-text",
// "table-chart", "article", "download", "keyboard", "at-sign", "save", "palette", "moon", "sun",
// "brightness-auto", "bar-chart", "table", "code", "devices",
// "chip", "insights", "hourglass", "timer", "list", "badge", "people", "folder-off", and the
// glyphs of the vault profiles: "briefcase", "house", "school", "gamepad", "shopping-bag",
// "family", "medical", "savings", "flight", "pets", "volunteer".
QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);
// The glyph's closed shapes filled with the colour as well (a solid cloud, say).
QPixmap filledPixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);
QIcon icon(const QString &name, const QColor &color, int size = 24);
// In the muted text colour of the theme in force, for a widget.
QIcon icon(const QString &name, const QWidget *widget, int size = 24);
// The path data of a glyph, for callers that draw it themselves; empty when unknown.
QString pathData(const QString &name);

} // namespace SvgIcon

// Pixmaps drawn again and again (the rows of a list): each is made once per name, colour, size
// and device pixel ratio.
class SvgIconCache
{
public:
    QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio);

private:
    QHash<QString, QPixmap> m_pixmaps;
};
