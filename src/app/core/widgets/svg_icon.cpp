/*
 * Draws the application's line icons from path strings held in code, in whatever colour, size and
 * pixel ratio is asked for. A request goes from pixmap(), filledPixmap() or icon() to
 * renderGlyph(), which answers from a cache shared by all callers or has drawGlyph() wrap the path
 * in a small SVG document and render it. SvgIconCache puts a second store, owned by each of its
 * objects, in front of that. Pixmaps belong to the GUI thread and neither store has a lock, so
 * calls must stay on that thread.
 */
#include "core/widgets/svg_icon.h"

#include "core/theme/app_theme.h"

#include <QCache>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

namespace SvgIcon {

// Looks up the path for an icon name. An unknown name gives an empty string, not an error:
// drawGlyph() then renders an empty path, and the caller gets a fully transparent picture of the
// right size. A misspelt name therefore shows as a blank space on the screen.
QString pathData(const QString &name)
{
    // Built at the first call and kept. Paths are written for a box of 24 by 24 units and are
    // stroked, so a new one has to leave room at the edges for half the stroke width. Each M
    // starts a separate piece. A piece such as "M12 17.5h.01" is a line of almost no length, which
    // the round caps turn into a dot 1.8 units wide. Names are unique keys: if one were listed
    // twice, the later path would replace the earlier. Two names may share a path, as "refresh"
    // and "sync" do, so a change to one does not reach the other.
    static const QHash<QString, QString> paths = {
        {"shield", "M12 2.5 4.5 5.5v6c0 4.6 3.2 8.8 7.5 10 4.3-1.2 7.5-5.4 7.5-10v-6L12 2.5z"},
        {"shield-check",
         "M12 2.5 4.5 5.5v6c0 4.6 3.2 8.8 7.5 10 4.3-1.2 7.5-5.4 7.5-10v-6L12 2.5z M8.5 12l2.5 2.5 4.5-5"},
        {"swap", "M4 8h14 M14 4l4 4-4 4 M20 16H6 M10 12l-4 4 4 4"},
        {"lock", "M6 10h12v10H6z M8.5 10V7a3.5 3.5 0 0 1 7 0v3 M12 14v2.5"},
        {"key", "M14.5 9.5a4 4 0 1 0-1.2 2.8L20 19v2h-2.5v-1.5H16V18h-1.5l-1.2-1.2 M8.5 8.5h.01"},
        {"server", "M4 4h16v6H4z M4 14h16v6H4z M7.5 7h.01 M7.5 17h.01"},
        {"folder",
         "M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2h8.5A1.5 1.5 0 0 1 21 8.5v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"},
        {"search", "M10.5 17a6.5 6.5 0 1 0 0-13 6.5 6.5 0 0 0 0 13z M15.5 15.5 20 20"},
        {"copy", "M9 9h11v11H9z M5 15H4V4h11v1"},
        {"eye", "M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z"},
        {"eye-off",
         "M3 3l18 18 M10.6 5.1A10 10 0 0 1 12 5c6.4 0 10 7 10 7a17 17 0 0 1-3.2 4 M6.6 6.6C3.8 8.4 2 12 2 12s3.6 7 10 7a9.7 9.7 0 0 0 5.4-1.6 M9.9 9.9a3 3 0 0 0 4.2 4.2"},
        {"star", "M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8L12 16.9l-5.2 2.7 1-5.8-4.3-4.1 5.9-.9z"},
        {"trash", "M4 7h16 M9.5 7V4.5h5V7 M6.5 7l1 13h9l1-13 M10 11v6 M14 11v6"},
        {"plus", "M12 5v14 M5 12h14"},
        {"settings",
         "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z M19.4 13.5a7.6 7.6 0 0 0 0-3l2-1.6-2-3.4-2.4.9a7.6 7.6 0 0 0-2.6-1.5L14 2.5h-4l-.4 2.4A7.6 7.6 0 0 0 7 6.4l-2.4-.9-2 3.4 2 1.6a7.6 7.6 0 0 0 0 3l-2 1.6 2 3.4 2.4-.9a7.6 7.6 0 0 0 2.6 1.5l.4 2.4h4l.4-2.4a7.6 7.6 0 0 0 2.6-1.5l2.4.9 2-3.4z"},
        {"close", "M6 6l12 12 M18 6 6 18"},
        {"arrow-left", "M19 12H5 M11 6l-6 6 6 6"},
        {"arrow-right", "M5 12h14 M13 6l6 6-6 6"},
        {"arrow-up", "M12 19V5 M6 11l6-6 6 6"},
        {"folder-plus",
         "M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2h8.5A1.5 1.5 0 0 1 21 8.5v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z "
         "M12 10v6 M9 13h6"},
        {"refresh", "M20 11a8 8 0 0 0-14.6-4.5L4 8 M4 4v4h4 M4 13a8 8 0 0 0 14.6 4.5L20 16 M20 20v-4h-4"},
        {"logout", "M15 4h4v16h-4 M10 8l-4 4 4 4 M6 12h10"},
        {"note", "M6 3h9l4 4v14H6z M15 3v4h4 M9 12h7 M9 16h7"},
        {"card", "M3 6h18v12H3z M3 10h18 M6.5 14.5h4"},
        {"person", "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8z M4.5 20a7.5 7.5 0 0 1 15 0"},
        {"terminal", "M3 5h18v14H3z M7 10l3 2.5L7 15 M12.5 15H17"},
        {"globe",
         "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M3 12h18 M12 3c2.5 2.6 3.6 5.6 3.6 9s-1.1 6.4-3.6 9c-2.5-2.6-3.6-5.6-3.6-9S9.5 5.6 12 3z"},
        {"check", "M5 12.5l4.5 4.5L19 7.5"},
        {"warning", "M12 3.5 2.5 20h19L12 3.5z M12 10v4.5 M12 17.5h.01"},
        {"pencil", "M4 20h4L19 9l-4-4L4 16z M13.5 6.5l4 4"},
        {"restore", "M4 12a8 8 0 1 0 2.4-5.7L4 8.5 M4 4v4.5h4.5 M12 8v4l3 2"},
        {"delete-forever", "M4 7h16 M9.5 7V4.5h5V7 M6.5 7l1 13h9l1-13 M10 11l4 5 M14 11l-4 5"},
        {"input", "M3 12h11 M10 8l4 4-4 4 M9 5V4h11v16H9v-1"},
        {"open-in-new", "M14 4h6v6 M20 4l-9 9 M18 14v6H4V6h6"},
        {"calendar", "M4 6h16v14H4z M4 10h16 M8 3v4 M16 3v4"},
        {"label", "M3 12V4h8l10 10-8 8L3 12z M7.5 8h.01"},
        {"business", "M4 20V6h9v14 M13 10h7v10 M3 20h18 M7 9h3 M7 13h3 M7 17h3 M16 14h1 M16 17h1"},
        {"check-circle", "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M8 12.5l2.7 2.7L16 9.5"},
        {"chevron-up", "M6 15l6-6 6 6"},
        {"chevron-down", "M6 9l6 6 6-6"},
        {"chevron-left", "M15 6l-6 6 6 6"},
        {"chevron-right", "M9 6l6 6-6 6"},
        {"lock-open", "M6 10h12v10H6z M8.5 10V7a3.5 3.5 0 0 1 6.8-1.2 M12 14v2.5"},
        {"shield-x",
         "M12 2.5 4.5 5.5v6c0 4.6 3.2 8.8 7.5 10 4.3-1.2 7.5-5.4 7.5-10v-6L12 2.5z M9.5 9.5l5 5 M14.5 9.5l-5 5"},
        {"calendar-x", "M4 6h16v14H4z M4 10h16 M8 3v4 M16 3v4 M10 13l4 4 M14 13l-4 4"},
        {"globe-off",
         "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M3 12h18 M12 3c2.5 2.6 3.6 5.6 3.6 9s-1.1 6.4-3.6 9c-2.5-2.6-3.6-5.6-3.6-9S9.5 5.6 12 3z M3 3l18 18"},
        {"globe-search",
         "M11 19a8 8 0 1 1 7.7-10 M3 11h10 M11 3c2 2.2 3 4.8 3 8 M11 3c-2 2.2-3 4.8-3 8s1 5.8 3 8 M17.5 20a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5z M19.3 19.3 21 21"},
        {"login", "M14 4h4v16h-4 M9 8l4 4-4 4 M13 12H3"},
        {"person-add", "M10 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8z M3 20a7 7 0 0 1 12.5-4.3 M19 14v6 M16 17h6"},
        {"sync", "M20 11a8 8 0 0 0-14.6-4.5L4 8 M4 4v4h4 M4 13a8 8 0 0 0 14.6 4.5L20 16 M20 20v-4h-4"},
        {"plus-circle", "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M12 8v8 M8 12h8"},
        {"trash-sweep", "M4 7h11 M7.5 7V4.5h4V7 M5.5 7l1 13h6l1-13 M16 12h5 M17 16h4 M18 20h3"},
        {"history", "M4 12a8 8 0 1 0 2.4-5.7L4 8.5 M4 4v4.5h4.5 M12 8v4l3 2"},
        {"send", "M3 11l18-8-8 18-2-8-8-2z M11 13l10-10"},
        {"receipt", "M6 3h12v18l-3-2-3 2-3-2-3 2z M9 8h6 M9 12h6 M9 16h4"},
        {"filter", "M4 5h16l-6 7.5V19l-4 2v-8.5L4 5z"},
        {"link", "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1 M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"},
        {"sparkle",
         "M10 3.5l1.8 4.7 4.7 1.8-4.7 1.8-1.8 4.7-1.8-4.7-4.7-1.8 4.7-1.8z M18 14l.9 2.1 2.1.9-2.1.9-.9 2.1-.9-2.1-2.1-.9 2.1-.9z"},
        {"desktop", "M3 4.5h18v11H3z M8.5 20h7 M12 15.5V20"},
        {"computer", "M5 5.5h14v9.5H5z M2.5 18.5h19"},
        {"folder-open", "M3 18V6.5A1.5 1.5 0 0 1 4.5 5H9l2 2h7.5A1.5 1.5 0 0 1 20 8.5V10 M3 18l3-8h15.5l-3 8z"},
        {"storage", "M3.5 4h17v4.5h-17z M3.5 9.75h17v4.5h-17z M3.5 15.5h17V20h-17z M7 6.25h.01 M7 12h.01 M7 17.75h.01"},
        {"add-link",
         "M10 16.5H7.5a4.5 4.5 0 0 1 0-9H10 M14 7.5h2.5a4.5 4.5 0 0 1 4.3 3.2 M8.5 12h7 M18.5 14.5v6 M15.5 17.5h6"},
        {"help",
         "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M9.5 9.5a2.5 2.5 0 1 1 3.6 2.2c-.7.4-1.1 1-1.1 1.8v.5 M12 17h.01"},
        {"upload", "M12 15V4 M7.5 8.5 12 4l4.5 4.5 M5 15v5h14v-5"},
        {"download", "M12 4v11 M7.5 10.5 12 15l4.5-4.5 M5 15v5h14v-5"},
        {"file", "M6 3h9l4 4v14H6z M15 3v4h4"},
        {"circle", "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z"},
        {"more-vert", "M12 5.5h.01 M12 12h.01 M12 18.5h.01"},
        {"menu", "M4 6.5h16 M4 12h16 M4 17.5h16"},
        {"cloud", "M7 18.5h10.5a4 4 0 0 0 .6-8A6 6 0 0 0 6.6 9.2 4.7 4.7 0 0 0 7 18.5z"},
        {"cloud-upload",
         "M7 18.5h10.5a4 4 0 0 0 .6-8A6 6 0 0 0 6.6 9.2 4.7 4.7 0 0 0 7 18.5z M12 16.5v-5.5 M9.7 13.2 12 11l2.3 2.2"},
        {"cloud-download",
         "M7 18.5h10.5a4 4 0 0 0 .6-8A6 6 0 0 0 6.6 9.2 4.7 4.7 0 0 0 7 18.5z M12 11v5.5 M9.7 14.3 12 16.5l2.3-2.2"},
        {"backup", "M12 21a9 9 0 1 0-9-9 M3 7v5h5 M12 7.5V12l3 2"},
        {"phone", "M8 3h8v18H8z M11 17.5h2"},
        {"clock", "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M12 7v5l3.5 2"},
        {"puzzle", "M5 7.5h3.5a2 2 0 1 1 4 0H16V11a2 2 0 1 1 0 4v3.5h-3.5a2 2 0 1 0-4 0H5V15a2 2 0 1 0 0-4z"},
        {"devices", "M3 5h13v9H3z M1.5 17.5H15 M17.5 9h4.5v11h-4.5z M19.5 17.5h.5"},
        {"lan", "M9.5 3h5v4h-5z M12 7v4 M5 11h14 M5 11v4 M19 11v4 M12 11v4 M3 15h4v4H3z M10 15h4v4h-4z M17 15h4v4h-4z"},
        {"mail", "M3 6h18v12H3z M3.5 6.5l8.5 6.5 8.5-6.5"},
        {"usb-key", "M9 3h6v5H9z M7.5 8h9v10a3 3 0 0 1-3 3h-3a3 3 0 0 1-3-3z M10.5 5.5h.01 M13.5 5.5h.01"},
        {"fingerprint",
         "M6.5 18a11 11 0 0 1-1-4.5 6.5 6.5 0 0 1 13 0 M9 19.5a13 13 0 0 1-.8-6 3.8 3.8 0 0 1 7.6 0c0 2 .3 4 1 6 M12 13.5c0 2.5.5 4.8 1.5 7 M4 8.5a9.5 9.5 0 0 1 16 0"},
        {"wifi", "M2.5 9a14 14 0 0 1 19 0 M5.5 12.5a9.5 9.5 0 0 1 13 0 M8.5 16a5 5 0 0 1 7 0 M12 19.5h.01"},
        {"info", "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M12 11v5.5 M12 7.5h.01"},
        {"error-circle", "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M9 9l6 6 M15 9l-6 6"},
        {"stop", "M7 7h10v10H7z"},
        {"palette",
         "M12 3a9 9 0 0 0 0 18c1.1 0 1.8-.8 1.8-1.7 0-.5-.2-.9-.5-1.2-.3-.3-.5-.7-.5-1.2 0-.9.8-1.7 1.7-1.7H16a5 5 0 0 0 5-5C21 6.5 17 3 12 3z M7.5 12h.01 M9.5 7.5h.01 M14.5 7.5h.01 M17 11.5h.01"},
        {"moon", "M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z"},
        {"sun",
         "M12 16a4 4 0 1 0 0-8 4 4 0 0 0 0 8z M12 2.5v2 M12 19.5v2 M2.5 12h2 M19.5 12h2 M5.3 5.3l1.4 1.4 M17.3 17.3l1.4 1.4 M5.3 18.7l1.4-1.4 M17.3 6.7l1.4-1.4"},
        {"brightness-auto", "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M9 16l3-8 3 8 M10 13.5h4"},
        {"bar-chart", "M4 20h16 M6.5 16.5V11 M10.5 16.5V6 M14.5 16.5v-8 M18.5 16.5V13"},
        {"table", "M3.5 5h17v14h-17z M3.5 10h17 M3.5 14.5h17 M9.5 10v9"},
        {"code", "M8.5 7 3.5 12l5 5 M15.5 7l5 5-5 5 M13.5 4.5l-3 15"},
        {"attachment", "M16.5 6.5v9.5a4.5 4.5 0 0 1-9 0V5.5a3 3 0 0 1 6 0v10a1.5 1.5 0 0 1-3 0V7"},
        {"file-pdf", "M6 3h9l4 4v14H6z M15 3v4h4 M8.5 18v-5h1.5a1.5 1.5 0 0 1 0 3H8.5 M13 13v5h1a2.5 2.5 0 0 0 0-5z"},
        {"file-image", "M4 4h16v16H4z M4 16l5-5 4 4 3-3 4 4 M15.5 8.5h.01"},
        {"file-video", "M3 6h13v12H3z M16 10l5-3v10l-5-3"},
        {"file-audio", "M9 18V5l11-2v13 M6 21a3 3 0 1 0 0-6 3 3 0 0 0 0 6z M17 19a3 3 0 1 0 0-6 3 3 0 0 0 0 6z"},
        {"folder-zip",
         "M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2h8.5A1.5 1.5 0 0 1 21 8.5v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z M13 9v1.5 M13 12v1 M12 14h2v2.5h-2z"},
        {"file-text", "M6 3h9l4 4v14H6z M15 3v4h4 M9 11h7 M9 14h7 M9 17h4"},
        {"table-chart", "M4 4h16v16H4z M4 9.5h16 M4 15h16 M10 9.5V20"},
        {"article", "M4 4h16v16H4z M8 8h8 M8 12h8 M8 16h5"},
        {"keyboard", "M2.5 6h19v12h-19z M6 10h.01 M9 10h.01 M12 10h.01 M15 10h.01 M18 10h.01 M7 14h10"},
        {"at-sign", "M16 12a4 4 0 1 1-8 0 4 4 0 0 1 8 0z M16 12v1.5a2.5 2.5 0 0 0 5 0V12a9 9 0 1 0-3.5 7.1"},
        {"save", "M5 4h11l3 3v13H5z M8 4v5h7V4 M8 20v-6h8v6"},
        {"bolt", "M13 3 5 13.5h6L10 21l8-10.5h-6z"},
        {"chip", "M7 7h10v10H7z M10 10h4v4h-4z M10 3v4 M14 3v4 M10 17v4 M14 17v4 M3 10h4 M3 14h4 M17 10h4 M17 14h4"},
        {"insights", "M3 20h18 M6 16v-5 M10.5 16V7 M15 16v-6 M19.5 16V4"},
        {"hourglass", "M7 3h10 M7 21h10 M8 3v3.5l4 5.5 4-5.5V3 M8 21v-3.5l4-5.5 4 5.5V21"},
        {"timer", "M12 21a8 8 0 1 0 0-16 8 8 0 0 0 0 16z M12 9v4l2.5 1.5 M10 2.5h4"},
        {"list", "M9 6h11 M9 12h11 M9 18h11 M4.5 6h.01 M4.5 12h.01 M4.5 18h.01"},
        {"badge",
         "M4 6h16v14H4z M9.5 3h5v5h-5z M9.5 15a2 2 0 1 0 0-4 2 2 0 0 0 0 4z M6.5 18.5a3 3 0 0 1 6 0 M14.5 12.5h3 M14.5 15.5h3"},
        {"people",
         "M9 11a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7z M2.5 20a6.5 6.5 0 0 1 13 0 M16 4.3a3.5 3.5 0 0 1 0 6.4 M18 14a6.5 6.5 0 0 1 3.5 6"},
        {"folder-off",
         "M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2h8.5A1.5 1.5 0 0 1 21 8.5v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z M3 3l18 18"},
        {"briefcase", "M3 8h18v11H3z M9 8V5.5h6V8 M3 13h18 M11 13v1.5h2V13"},
        {"house", "M4 11l8-6.5 8 6.5 M6 9.5V20h12V9.5 M10 20v-5h4v5"},
        {"school", "M2 9l10-5 10 5-10 5z M6 11v5c3 2.5 9 2.5 12 0v-5 M22 9v6"},
        {"gamepad",
         "M7 8h10a4 4 0 0 1 4 4v2.5a3 3 0 0 1-5.4 1.8L14.5 15h-5l-1.1 1.3A3 3 0 0 1 3 14.5V12a4 4 0 0 1 4-4z M7.5 10.5v3 M6 12h3 M15.5 11.5h.01 M17.5 13h.01"},
        {"shopping-bag", "M5 8h14l-1 12H6z M9 10V7a3 3 0 0 1 6 0v3"},
        {"family",
         "M7 8a2 2 0 1 0 0-4 2 2 0 0 0 0 4z M17 8a2 2 0 1 0 0-4 2 2 0 0 0 0 4z M12 13a1.7 1.7 0 1 0 0-3.4 1.7 1.7 0 0 0 0 3.4z M4 20v-6.5A2.5 2.5 0 0 1 6.5 11h1a2.5 2.5 0 0 1 2.5 2.5 M20 20v-6.5a2.5 2.5 0 0 0-2.5-2.5h-1a2.5 2.5 0 0 0-2.5 2.5 M9.5 20v-2.5a2.5 2.5 0 0 1 5 0V20"},
        {"medical", "M3 8h18v12H3z M9 8V5h6v3 M12 11v6 M9 14h6"},
        {"savings",
         "M5 11a6 5 0 0 1 6-5h2a6 5 0 0 1 5.3 2.7L20 8v3.5l1 .5v3l-2 .5-1.5 2V20h-3v-1.5h-4V20h-3v-2.5A5 5 0 0 1 5 13.5z M12 6V4 M15.5 11h.01 M2.5 10.5A2 2 0 0 0 5 12"},
        {"flight", "M21 15.5 13 11V5a1.5 1.5 0 0 0-3 0v6l-8 4.5v2l8-2.5v4l-2.5 1.8V22l4-1 4 1v-1.2L13 19v-4l8 2.5z"},
        {"pets",
         "M8 8.5a1.8 2.2 0 1 0 0-4.4 1.8 2.2 0 0 0 0 4.4z M16 8.5a1.8 2.2 0 1 0 0-4.4 1.8 2.2 0 0 0 0 4.4z M4.5 13a1.7 2 0 1 0 0-4 1.7 2 0 0 0 0 4z M19.5 13a1.7 2 0 1 0 0-4 1.7 2 0 0 0 0 4z M12 12c-2.5 0-5 3.5-5 6a2.3 2.3 0 0 0 3 2.2c1.3-.4 2.7-.4 4 0a2.3 2.3 0 0 0 3-2.2c0-2.5-2.5-6-5-6z"},
        {"volunteer",
         "M12 11 8.8 7.9a2.1 2.1 0 0 1 3.2-2.7 2.1 2.1 0 0 1 3.2 2.7z M2.5 14h3v7h-3z M5.5 15h3.5l3 1h3a1.5 1.5 0 0 1 0 3H11 M15 19l4.2-1.8a1.6 1.6 0 0 1 1.8 2.6L15.5 22H5.5"},
    };
    return paths.value(name);
}

namespace {

// Renders one glyph without any caching. fill goes into the SVG as it stands, so it must be "none"
// or a colour that SVG understands. size is in logical pixels and the same for both sides.
QPixmap drawGlyph(const QString &name, const QColor &color, const QString &fill, int size, qreal devicePixelRatio)
{
    // The placeholders go by number, not by place: %1 is the stroke colour, %2 the path and %3 the
    // fill. The three are replaced in a single pass, so text that was put in is not searched for
    // placeholders again. color.name() has the form #rrggbb and carries no alpha.
    const QString svg = QStringLiteral(
                            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='%3' stroke='%1' "
                            "stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'><path d='%2'/></svg>")
                            .arg(color.name(), pathData(name), fill);
    // The pixmap is made in device pixels, with each side rounded to a whole number: size 20 at
    // ratio 2 gives 40, size 18 at ratio 1.25 gives 22.5 and so 23.
    QPixmap result(QSize(size, size) * devicePixelRatio);
    // A new pixmap starts with undefined content, and the glyph covers only part of it.
    result.fill(Qt::transparent);
    QSvgRenderer renderer(svg.toUtf8());
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    // With no target rectangle the 24-unit box is stretched over the whole pixmap. At 40 pixels a
    // unit is 40 / 24 pixels, so the stroke of 1.8 units comes out 3 pixels wide.
    renderer.render(&painter);
    // Painting has to be over before the pixmap is changed and handed out.
    painter.end();
    // Set only after drawing, so that the painter above works in plain device pixels. From here on
    // a pixmap of 40 pixels at ratio 2 takes up 20 logical pixels in a layout.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

// Each picture is drawn once: a theme switch tints every icon of the screens again, and a
// switch back asks for the pictures of before. Bounded by their size in KiB.
QPixmap renderGlyph(const QString &name, const QColor &color, const QString &fill, int size, qreal devicePixelRatio)
{
    // The limit is 8192 KiB, or 8 MiB, for the whole process. When an insertion would exceed it,
    // QCache drops the pictures that have gone unused the longest, and they are drawn again when
    // next asked for.
    static QCache<QString, QPixmap> drawn(8 * 1024);
    // The key must name everything the picture depends on, or one request would be answered with
    // the picture of another. A red outlined star of size 20 at ratio 2 has the key
    // "star|#ffff0000|none|20|2"; its filled form differs in the third part alone. A new drawing
    // parameter has to be added here too.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(name, color.name(QColor::HexArgb), fill, QString::number(size),
                                 QString::number(devicePixelRatio));
    // The pointer belongs to the cache and may be deleted by a later insertion, so a copy is
    // returned. QPixmap shares its data, which makes the copy cheap.
    if (const QPixmap *known = drawn.object(key))
        return *known;
    const QPixmap picture = drawGlyph(name, color, fill, size, devicePixelRatio);
    // Four bytes a pixel: 40 by 40 pixels are 6400 bytes, counted as 6 KiB. A picture of 12 by 12
    // has 576 bytes and would round down to 0, which would let any number of such pictures in
    // without using up the limit, so the least cost is 1. The width is widened first so that the
    // product is not computed in int.
    const qsizetype kib = std::max<qsizetype>(1, qsizetype(picture.width()) * picture.height() * 4 / 1024);
    // The cache takes ownership of the heap copy. It deletes the copy at once if its cost alone is
    // over the limit, as with 1500 by 1500 pixels (8789 KiB), so the local picture is what gets
    // returned, not the inserted pointer.
    drawn.insert(key, new QPixmap(picture), kib);
    return picture;
}

} // namespace

// The outlined form: the fill "none" leaves the inside of closed shapes transparent, so the
// background shows through.
QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    return renderGlyph(name, color, QStringLiteral("none"), size, devicePixelRatio);
}

// The filled form uses one colour for stroke and fill. It suits a plain outline such as "star";
// details drawn inside a shape vanish into it, as the tick of "shield-check" would.
QPixmap filledPixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    return renderGlyph(name, color, color.name(), size, devicePixelRatio);
}

// Gives the icon two pictures, for ratios 1 and 2, so that Qt can choose the one that fits the
// screen. For size 20 these are 20 and 40 pixels wide. Both come through the shared cache, so
// making the same icon again normally draws nothing.
QIcon icon(const QString &name, const QColor &color, int size)
{
    QIcon result;
    result.addPixmap(pixmap(name, color, size, 1.0));
    result.addPixmap(pixmap(name, color, size, 2.0));
    return result;
}

// The widget is not used; the colour comes from the theme in force at the time of the call. The
// icon holds finished pixels and does not follow a later theme switch, so the caller has to ask
// for a new one then.
QIcon icon(const QString &name, const QWidget *, int size)
{
    return icon(name, AppTheme::scheme().onSurfaceVariant, size);
}

} // namespace SvgIcon

// Answers from this object's own store and turns to SvgIcon::pixmap() on a miss. Nothing is
// evicted here, so a picture that the shared cache has dropped can still be found in this one, and
// the store grows with each new combination of name, colour, size and ratio.
QPixmap SvgIconCache::pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    // The separators keep neighbouring numbers apart: without them size 1 at ratio 11 and size 11
    // at ratio 1 would end in the same digits. No fill is needed in the key, as only outlined
    // pictures are kept here.
    const QString key = name + QLatin1Char(':') + color.name(QColor::HexArgb) + QLatin1Char(':') + QString::number(size)
                        + QLatin1Char(':') + QString::number(devicePixelRatio);
    auto it = m_pixmaps.constFind(key);
    // insert() returns the position of the new entry, so a hit and a miss leave through the same
    // return.
    if (it == m_pixmaps.constEnd())
        it = m_pixmaps.insert(key, SvgIcon::pixmap(name, color, size, devicePixelRatio));
    return *it;
}
