#pragma once

#include "core/theme/color_scheme.h"
#include "core/theme/tone_colors.h"

#include <QList>
#include <optional>
#include <QString>

class QWidget;

// The colour roles a widget names, through setRole() below, instead of a colour. The
// application's style sheet colours each from the scheme in force, so that a widget follows a
// switch between light and dark in the one restyle every widget gets, and no text of the
// screens is drawn in a colour the contrast rule below has not checked.
namespace ColorRoles {

// Texts in a colour of their own, on whatever surface they sit on.
inline constexpr char kMuted[] = "muted";              // secondary lines, captions
inline constexpr char kAccent[] = "accent";            // section titles, the brand
inline constexpr char kErrorText[] = "error-text";     // a failure, a destructive action
inline constexpr char kWarningText[] = "warning-text"; // what needs attention
inline constexpr char kSuccessText[] = "success-text"; // what went well
// Areas filled with a colour of their own; their texts take its "on" colour.
inline constexpr char kSurface[] = "surface"; // a page or a panel laid over another
inline constexpr char kError[] = "error";     // a count of what failed, filled
inline constexpr char kPrimaryContainer[] = "primary-container";
inline constexpr char kSecondaryContainer[] = "secondary-container"; // a quiet notice
inline constexpr char kErrorContainer[] = "error-container";
inline constexpr char kWarningContainer[] = "warning-container";
inline constexpr char kSuccessContainer[] = "success-container";
inline constexpr char kSurfaceHigh[] = "surface-high";
inline constexpr char kInverseSurface[] = "inverse-surface";
// An area filled with a faint tint of its tone (below), or of the primary colour without one.
inline constexpr char kTinted[] = "tinted";
// A bar that shows a share: in its tone (below) on a faint tint of it, or in the primary colour.
inline constexpr char kMeter[] = "meter";
// A line between parts of a page (a frame one pixel wide or high).
inline constexpr char kDivider[] = "divider";
// The dimming over a page behind a drawer.
inline constexpr char kScrim[] = "scrim";
// Kinds of parts whose fill, frame and corners the sheet gives together.
inline constexpr char kCard[] = "card";            // a raised area of a page, a tile
inline constexpr char kOutlined[] = "outlined";    // an area framed by a line, without a fill
inline constexpr char kChip[] = "chip";            // a small outlined tag
inline constexpr char kErrorChip[] = "error-chip"; // a tag that names what is wrong, in the error colour
inline constexpr char kAppBar[] = "appbar";        // a page's top bar, over the page's own background
inline constexpr char kTitle[] = "title";          // the title of a page or a panel

// What a colour drawn over another is for: body text needs 4.5:1 against its ground, large
// text, icons and the lines that divide a page 3:1.
enum class Use { Text, LargeText, Graphic };

struct Pair
{
    QString name;
    QColor foreground;
    QColor ground;
    Use use;
};

// Every colour the style sheet and the palette draw, on every ground they draw it on.
QList<Pair> drawnPairs(const ColorScheme &scheme);
// The colour of a text in the role, or of a text on an area in it: for the icons beside it.
QColor textColor(const ColorScheme &scheme, const char *role);
// The style sheet's rules for the roles above.
QString styleRules(const ColorScheme &scheme);

// The named colours of categories and grades (a health band, an audit action), set apart from
// the roles: a widget names its tone through this property, and the sheet colours its text in
// it, a chip's frame, and a badge's fill with a faint tint of it.
inline constexpr char kToneProperty[] = "tone";
// No tone takes the widget's tone off.
void setTone(QWidget *widget, std::optional<Tone> tone);

// The dynamic property the sheet's rules select on. Only setRole() sets it: a role named by a
// text of its own would be one the sheet and the contrast checks above may not know.
inline constexpr char kRoleProperty[] = "role";

// Gives the widget a role, one of the constants above (or none, for nullptr). A widget already
// styled is restyled with the widgets inside it, whose colours may follow from the role.
void setRole(QWidget *widget, const char *role);
// The role the widget was given, or an empty text.
QString role(const QWidget *widget);

} // namespace ColorRoles
