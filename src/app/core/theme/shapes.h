#pragma once

#include "core/theme/color_scheme.h"

#include <QString>

class QWidget;

// The shapes of the small parts whose corners, insets or type are not those of their kind: a
// widget names its shape through this property, and the application's style sheet gives it. A
// widget with a sheet of its own would be restyled a second time at every switch of theme, for
// corners that never change.
namespace Shapes {

inline constexpr char kShapeProperty[] = "shape";

// Frames and labels with rounded corners of a size: 8 px in a dialog (a banner, a preview),
// 10 px for a note or a status chip, 12 px for a box, a page's banner or a tile's mark.
inline constexpr char kSmallBox[] = "small-box";
inline constexpr char kNote[] = "note";
inline constexpr char kBox[] = "box";
// A block of text (a note's body, a key) on a raised fill, set in from its edges.
inline constexpr char kTextBox[] = "text-box";
// A status of one word beside a name.
inline constexpr char kTag[] = "tag";
// A count beside an entry of a list: a pill of small text.
inline constexpr char kCount[] = "count";
// The detected kind of a file: a pill 28 px high.
inline constexpr char kPill[] = "pill";
// A picture in a 44 px circle.
inline constexpr char kAvatar[] = "avatar";
// A key of the keyboard, framed.
inline constexpr char kKeyCap[] = "key-cap";
// A short message over the foot of a window.
inline constexpr char kSnack[] = "snack";
// Buttons as chips that switch an option, 32 px high, and the compact ones of a narrow dialog.
inline constexpr char kOptionChip[] = "option-chip";
inline constexpr char kCompactOptionChip[] = "compact-option-chip";
// A chip of one line of small text that filters a list.
inline constexpr char kFilterChip[] = "filter-chip";
// A text button laid out as an entry of a list of choices, its label at the left.
inline constexpr char kChoiceRow[] = "choice-row";
// A toggle whose icon shows its state, with no fill while it is on.
inline constexpr char kPlainToggle[] = "plain-toggle";
// The pill that shows, and switches, what the window shows now.
inline constexpr char kSwitcher[] = "switcher";
// Bars that show a share, rounded at their ends: 10 px and 6 px high.
inline constexpr char kBar[] = "bar";
inline constexpr char kThinBar[] = "thin-bar";

// Gives the widget a shape, before it is shown.
void setShape(QWidget *widget, const char *shape);

// The style sheet's rules for the shapes above; last in the sheet, so that a shape outweighs the
// rules of the widget's kind and role it ties with.
QString styleRules(const ColorScheme &scheme);

} // namespace Shapes
