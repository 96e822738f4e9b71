/*
 * Turns a colour scheme into style sheet rules that select widgets by their role and tone
 * properties, and sets those properties on widgets. The tables of text and container roles are the
 * common source of the rules, the colour lookup by role and the list of drawn colour pairs, so a
 * role added to a table reaches all three. Setting a role or tone writes the property and then
 * restyles a widget that was already polished, since Qt does not match property selectors again by
 * itself.
 */
#include "core/theme/color_roles.h"

#include "core/theme/app_theme.h"
#include "core/theme/signal_colors.h"

#include <QStyle>
#include <QWidget>

namespace ColorRoles {

namespace {

// The name is held as a bare pointer, so it must outlive the entry; the constants and literals
// used here do.
struct TextRole
{
    const char *role;
    QColor color;
};

struct ContainerRole
{
    const char *role;
    QColor fill;
    QColor text;
    // Whether text buttons (in the primary colour) stand on it, as a banner's actions do.
    bool textButtons = false;
};

QList<TextRole> textRoles(const ColorScheme &s)
{
    return {{kMuted, s.onSurfaceVariant},
            {kAccent, s.primary},
            {kErrorText, s.error},
            {kWarningText, s.warning},
            {kSuccessText, s.success}};
}

// An entry without the last value has textButtons false; setting it makes drawnPairs add the
// primary colour on that fill.
QList<ContainerRole> containerRoles(const ColorScheme &s)
{
    return {{kSurface, s.surface, s.onSurface, true},
            {kError, s.error, s.onError},
            {kPrimaryContainer, s.primaryContainer, s.onPrimaryContainer, true},
            {kSecondaryContainer, s.secondaryContainer, s.onSecondaryContainer},
            {kErrorContainer, s.errorContainer, s.onErrorContainer, true},
            {kWarningContainer, s.warningContainer, s.onWarningContainer, true},
            {kSuccessContainer, s.successContainer, s.onSuccessContainer},
            {kSurfaceHigh, s.surfaceContainerHigh, s.onSurface, true},
            {kInverseSurface, s.inverseSurface, s.onInverseSurface}};
}

// Source-over, as the painter composes a translucent fill on what lies under it.
QColor over(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    // The result is opaque, so the lower colour has to be opaque too: a channel of 1.0 at alpha
    // 0.25 over 0.2 gives 1.0 * 0.25 + 0.2 * 0.75 = 0.4.
    const auto mix = [a](double t, double b) { return float(t * a + b * (1 - a)); };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()));
}

// The one place that ties a tone to its name: setTone writes the name into the property and
// styleRules puts it into the selectors. A tone missing here would get no rules, and setTone would
// clear the property for it.
const QList<std::pair<Tone, const char *>> &toneNames()
{
    static const QList<std::pair<Tone, const char *>> names{
        {Tone::Green, "green"},   {Tone::Teal, "teal"},   {Tone::Orange, "orange"},
        {Tone::Amber, "amber"},   {Tone::Red, "red"},     {Tone::DeepOrange, "deep-orange"},
        {Tone::Blue, "blue"},     {Tone::Grey, "grey"},   {Tone::Purple, "purple"},
        {Tone::Indigo, "indigo"}, {Tone::Brown, "brown"}, {Tone::DeepPurple, "deep-purple"}};
    return names;
}

// Drops the alpha, so translucent colours go into the rules through SignalColors::css instead.
QString rgb(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

} // namespace

QList<Pair> drawnPairs(const ColorScheme &s)
{
    QColor fieldFill = s.surfaceContainerHigh;
    // Out of 255, so the field's own fill counts for about 78 % in a dark scheme and 90 % in a
    // light one; the page's surface shows through for the rest.
    fieldFill.setAlpha(s.dark ? 200 : 230);
    const QList<std::pair<QString, QColor>> surfaces{{QStringLiteral("surface"), s.surface},
                                                     {QStringLiteral("surfaceContainerLow"), s.surfaceContainerLow},
                                                     {QStringLiteral("surfaceContainer"), s.surfaceContainer},
                                                     {QStringLiteral("surfaceContainerHigh"), s.surfaceContainerHigh},
                                                     {QStringLiteral("field"), over(fieldFill, s.surface)}};
    QList<TextRole> texts = textRoles(s);
    // Text without a role has no entry in the table, yet it stands on every one of these surfaces.
    texts.prepend({"text", s.onSurface});
    QList<Pair> pairs;
    for (const auto &[surfaceName, surface] : surfaces) {
        for (const TextRole &text : std::as_const(texts))
            pairs.append(
                {QLatin1String(text.role) + QStringLiteral(" on ") + surfaceName, text.color, surface, Use::Text});
        // Dividers and the frames of check boxes and radio buttons.
        pairs.append({QStringLiteral("divider on ") + surfaceName, s.outline, surface, Use::Graphic});
        // Badges and the texts in a tone stand on the page or on a card.
        if (surface != s.surface && surface != s.surfaceContainerLow)
            continue;
        // A badge: a text's colour on a faint tint of it.
        for (const TextRole &text : textRoles(s)) {
            // The tint is flattened onto the surface first, so that the pair holds the colour the
            // text really stands on.
            pairs.append({QLatin1String(text.role) + QStringLiteral(" badge on ") + surfaceName, text.color,
                          over(toneTint(text.color, s.dark), surface), Use::Text});
        }
        for (const auto &[tone, name] : toneNames()) {
            const QColor color = toneColor(tone, s.dark);
            pairs.append({QLatin1String(name) + QStringLiteral(" on ") + surfaceName, color, surface, Use::Text});
            pairs.append({QLatin1String(name) + QStringLiteral(" badge on ") + surfaceName, color,
                          over(toneTint(color, s.dark), surface), Use::Text});
        }
    }
    // A local copy: the entries appended below are listed as pairs but get no role rule in
    // styleRules.
    QList<ContainerRole> containers = containerRoles(s);
    // The buttons' fills: filled, tonal and destructive.
    containers.append({"filled button", s.primary, s.onPrimary});
    containers.append({"tonal button", s.secondaryContainer, s.onSecondaryContainer});
    containers.append({"danger button", s.error, s.onError});
    containers.append({"selected row", s.primaryContainer, s.onPrimaryContainer});
    containers.append({"tooltip", s.inverseSurface, s.onInverseSurface});
    for (const ContainerRole &container : std::as_const(containers))
        pairs.append({QLatin1String(container.role), container.text, container.fill, Use::Text});
    for (const ContainerRole &banner : containerRoles(s)) {
        if (banner.textButtons)
            pairs.append(
                {QStringLiteral("text button on ") + QLatin1String(banner.role), s.primary, banner.fill, Use::Text});
    }
    return pairs;
}

// Text roles are searched before container roles, by content and not by pointer. A null or unknown
// role matches nothing, as qstrcmp accepts null, and gives the default text colour.
QColor textColor(const ColorScheme &s, const char *role)
{
    for (const TextRole &text : textRoles(s)) {
        if (qstrcmp(text.role, role) == 0)
            return text.color;
    }
    for (const ContainerRole &container : containerRoles(s)) {
        if (qstrcmp(container.role, role) == 0)
            return container.text;
    }
    return s.onSurface;
}

QString styleRules(const ColorScheme &s)
{
    QString rules;
    for (const TextRole &text : textRoles(s)) {
        rules += QStringLiteral("QLabel[role=\"%1\"], QAbstractButton[role=\"%1\"] { color: %2; }\n")
                     .arg(QLatin1String(text.role), rgb(text.color));
    }
    // After the texts: a text inside a coloured container takes the container's colour. On the
    // surfaces, whose texts are the default colour, a text keeps its role.
    for (const ContainerRole &container : containerRoles(s)) {
        rules += QStringLiteral("QWidget[role=\"%1\"] { background: %2; color: %3; }\n")
                     .arg(QLatin1String(container.role), rgb(container.fill), rgb(container.text));
        // This selector has one attribute and two types, against one of each in a label's own role
        // rule, so it wins wherever it stands: a muted label inside an error container takes the
        // container's text colour. Containers with the default text colour get no such rule, which
        // is what lets a muted label stay muted on them.
        if (container.text != s.onSurface)
            rules += QStringLiteral("QWidget[role=\"%1\"] QLabel { color: %2; }\n")
                         .arg(QLatin1String(container.role), rgb(container.text));
    }
    // A destructive action as an outlined button: its frame in a fainter shade of its text.
    QColor errorFrame = s.error;
    // Half transparent, so the frame takes on part of whatever lies behind the button.
    errorFrame.setAlphaF(0.5f);
    rules += QStringLiteral("QPushButton[variant=\"outlined\"][role=\"%1\"] { border-color: %2; }\n")
                 .arg(QLatin1String(kErrorText), SignalColors::css(errorFrame));
    for (const TextRole &text : textRoles(s)) {
        rules += QStringLiteral("Badge[role=\"%1\"] { background: %2; }\n")
                     .arg(QLatin1String(text.role), SignalColors::css(toneTint(text.color, s.dark)));
    }
    // Without a tone, a tint and a meter take the primary colour; a tone's rules below are the
    // more specific.
    const QString primaryTint = SignalColors::css(toneTint(s.primary, s.dark));
    rules += QStringLiteral("QWidget[role=\"%1\"] { background: %2; }\n"
                            "QProgressBar[role=\"%3\"] { background: %2; border: none; max-height: 16px; }\n"
                            "QProgressBar[role=\"%3\"]::chunk { background: %4; }\n")
                 .arg(QLatin1String(kTinted), primaryTint, QLatin1String(kMeter), rgb(s.primary));
    for (const auto &[tone, name] : toneNames()) {
        const QColor color = toneColor(tone, s.dark);
        // Two attributes outweigh one, so a tinted widget with a tone takes the tone's tint over
        // the primary one. The label rule only equals a text role's in weight and wins by coming
        // later, so these rules must stay after the texts. The chip and tinted roles are spelled
        // out in the selectors, so renaming either means changing this text too.
        rules += QStringLiteral("QLabel[tone=\"%1\"], QAbstractButton[tone=\"%1\"] { color: %2; }\n"
                                "QFrame[tone=\"%1\"][role=\"chip\"] { border-color: %2; }\n"
                                "Badge[tone=\"%1\"], QWidget[tone=\"%1\"][role=\"tinted\"] { background: %3; }\n"
                                "QProgressBar[tone=\"%1\"][role=\"%4\"] { background: %3; }\n"
                                "QProgressBar[tone=\"%1\"][role=\"%4\"]::chunk { background: %2; }\n")
                     .arg(QLatin1String(name), rgb(color), SignalColors::css(toneTint(color, s.dark)),
                          QLatin1String(kMeter));
    }
    rules += QStringLiteral("QFrame[role=\"%1\"] { background: %2; border: none; }\n")
                 .arg(QLatin1String(kDivider), rgb(s.outline));
    rules += QStringLiteral("QWidget[role=\"%1\"] { background: %2; }\n")
                 .arg(QLatin1String(kScrim), SignalColors::css(SignalColors::scrim(s)));
    return rules;
}

void setTone(QWidget *widget, std::optional<Tone> tone)
{
    // Stays invalid when no tone is given, since an empty optional equals no candidate. Setting an
    // invalid value removes a dynamic property, so the tone's selectors no longer match.
    QVariant name;
    for (const auto &[candidate, candidateName] : toneNames()) {
        if (tone == candidate)
            name = QString::fromLatin1(candidateName);
    }
    if (widget->property(kToneProperty) == name)
        return;
    widget->setProperty(kToneProperty, name);
    // A widget not yet polished reads the property when it is first styled. Its children need no
    // restyling, because no tone rule above reaches from a widget to its descendants; setRole
    // differs in this.
    if (widget->testAttribute(Qt::WA_WState_Polished))
        AppTheme::repolish(widget);
}

void setRole(QWidget *widget, const char *role)
{
    // Null and the empty string both mean no role. An unset property also converts to empty bytes,
    // so clearing a role that was never set ends at the comparison below.
    const QByteArray name(role ? role : "");
    if (widget->property(kRoleProperty).toByteArray() == name)
        return;
    widget->setProperty(kRoleProperty, name.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(name)));
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    AppTheme::repolish(widget);
    // The container rules colour labels at any depth, so all descendants are restyled, not just
    // direct children; otherwise they would keep the text colour of the former role.
    for (QWidget *inside : widget->findChildren<QWidget *>())
        AppTheme::repolish(inside);
}

QString role(const QWidget *widget)
{
    return widget->property(kRoleProperty).toString();
}

} // namespace ColorRoles
