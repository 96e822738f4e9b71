/*
 * Finds another application's window over AT-SPI and wraps its accessibility objects as elements
 * that can be read and focused. Plain D-Bus calls tell whether the accessibility bus is there and
 * switched on; the tree itself is read through libatspi, which is set up on the first window
 * request. From the window handed out, a caller walks on through children and parents, each
 * wrapped in the same way. Every wrapper owns one reference to its object and drops it when
 * destroyed.
 */
#include "platform/autofill/atspi_accessibility_desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <atspi/atspi.h>

namespace {

// Bounds only the calls made through atspiBusCall; libatspi's own calls do not use it.
constexpr int kBusTimeoutMs = 3000;
// Children listed of one element at most: a table with thousands of rows holds no login form.
constexpr int kChildrenLimit = 500;

const QString kBusService = QStringLiteral("org.a11y.Bus");
const QString kBusPath = QStringLiteral("/org/a11y/bus");

// An owned GError that is freed when it goes.
struct AtspiError
{
    // Handed to libatspi as an out parameter. GLib expects it to be null on entry, so each call
    // gets a fresh one.
    GError *error = nullptr;
    ~AtspiError()
    {
        if (error)
            g_error_free(error);
    }
    bool failed() const { return error != nullptr; }
};

class AtspiElement : public AccessibleElement
{
public:
    explicit AtspiElement(AtspiAccessible *object) : m_object(object) {} // takes the reference
    ~AtspiElement() override { g_object_unref(m_object); }
    AtspiElement(const AtspiElement &) = delete;
    AtspiElement &operator=(const AtspiElement &) = delete;

    // Takes over the caller's reference. Null stays null, so the result of a failed lookup can be
    // passed straight in.
    static AccessibleElementPtr wrap(AtspiAccessible *object)
    {
        return object ? std::make_shared<AtspiElement>(object) : nullptr;
    }

    // Asks for the role once and keeps the answer, Unreadable included; later calls cost no round
    // trip.
    AccessibleKind kind() const override
    {
        if (!m_kind)
            m_kind = readKind();
        return *m_kind;
    }

    // A missing, empty or defunct state set counts as unreadable and gives true. Otherwise either
    // ENABLED or SENSITIVE is enough: a set holding only FOCUSED gives false, one holding only
    // SENSITIVE gives true.
    bool isEnabled() const override
    {
        AtspiStateSet *states = atspi_accessible_get_state_set(m_object);
        bool enabled = true;
        if (states && !atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT) && !atspi_state_set_is_empty(states))
            enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED)
                      || atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
        if (states)
            g_object_unref(states);
        return enabled;
    }

    bool isFocused() const override
    {
        // libatspi may answer from its cache; dropping it first makes the answer reflect where the
        // focus is now.
        atspi_accessible_clear_cache(m_object);
        AtspiStateSet *states = atspi_accessible_get_state_set(m_object);
        const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        if (states)
            g_object_unref(states);
        return focused;
    }

    bool isActive() const override
    {
        atspi_accessible_clear_cache(m_object);
        return hasState(ATSPI_STATE_ACTIVE);
    }

    // An unreadable count gives an empty list, and a child that cannot be fetched is left out, so
    // positions here may differ from the application's own indexes. With 800 children, indexes 0
    // to 499 are asked for.
    std::vector<AccessibleElementPtr> children() const override
    {
        std::vector<AccessibleElementPtr> list;
        AtspiError error;
        const int count = atspi_accessible_get_child_count(m_object, &error.error);
        if (error.failed())
            return list;
        for (int i = 0; i < std::min(count, kChildrenLimit); ++i) {
            AtspiError childError;
            if (AccessibleElementPtr child = wrap(atspi_accessible_get_child_at_index(m_object, i, &childError.error)))
                list.push_back(std::move(child));
        }
        return list;
    }

    AccessibleElementPtr parent() const override
    {
        AtspiError error;
        return wrap(atspi_accessible_get_parent(m_object, &error.error));
    }

    std::optional<QRect> extents() const override
    {
        AtspiComponent *component = atspi_accessible_get_component_iface(m_object);
        if (!component)
            return std::nullopt;
        AtspiError error;
        // The rectangle is a copy that must be freed here, also when it is not used. One without
        // width or height, such as 0 x 20, counts as no place.
        AtspiRect *rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error.error);
        g_object_unref(component);
        if (!rect)
            return std::nullopt;
        std::optional<QRect> place;
        if (!error.failed() && rect->width > 0 && rect->height > 0)
            place = QRect(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return place;
    }

    bool grabFocus() override
    {
        AtspiComponent *component = atspi_accessible_get_component_iface(m_object);
        if (!component)
            return false;
        AtspiError error;
        const bool granted = atspi_component_grab_focus(component, &error.error);
        g_object_unref(component);
        return granted && !error.failed();
    }

    // Reads whatever libatspi has cached; isActive() clears the cache beforehand to get the
    // present state.
    bool hasState(AtspiStateType state) const
    {
        AtspiStateSet *states = atspi_accessible_get_state_set(m_object);
        const bool has = states && atspi_state_set_contains(states, state);
        if (states)
            g_object_unref(states);
        return has;
    }

private:
    AccessibleKind readKind() const
    {
        AtspiError error;
        const AtspiRole role = atspi_accessible_get_role(m_object, &error.error);
        if (error.failed())
            return AccessibleKind::Unreadable;
        switch (role) {
        case ATSPI_ROLE_PASSWORD_TEXT: return AccessibleKind::PasswordField;
        case ATSPI_ROLE_ENTRY: return AccessibleKind::TextField;
        case ATSPI_ROLE_TEXT:
            // Qt's line edits; a multi-line text area or a read-only text is no login field.
            return hasState(ATSPI_STATE_EDITABLE) && !hasState(ATSPI_STATE_MULTI_LINE) ? AccessibleKind::TextField
                                                                                       : AccessibleKind::Other;
        case ATSPI_ROLE_DOCUMENT_WEB: return AccessibleKind::WebDocument;
        default: return AccessibleKind::Other;
        }
    }

    AtspiAccessible *m_object;
    mutable std::optional<AccessibleKind> m_kind;
};

// Blocks until the reply or the timeout. Failure comes back as a message of another type than
// ReplyMessage, so callers that need the answer check the type first.
QDBusMessage atspiBusCall(const QString &interface, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kBusTimeoutMs);
}

} // namespace

AtspiAccessibilityDesktop::AtspiAccessibilityDesktop() = default;

AtspiAccessibilityDesktop::~AtspiAccessibilityDesktop()
{
    // libatspi's connection stays with the process; only our context is ours to drop.
    if (m_context)
        g_main_context_unref(static_cast<GMainContext *>(m_context));
}

// Asks in order of dependence: the session bus, then the address of the accessibility bus, then
// its IsEnabled property. The first one that fails decides the answer, and an unreadable property
// counts as Disabled.
AccessibilityStatus AtspiAccessibilityDesktop::status()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return AccessibilityStatus::NoBus;
    const QDBusMessage address = atspiBusCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"), {});
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().value(0).toString().isEmpty())
        return AccessibilityStatus::NoBus;
    const QDBusMessage enabled = atspiBusCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                              {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    // Properties.Get returns its value inside a D-Bus variant, hence the two steps of unwrapping
    // before the bool.
    if (enabled.type() != QDBusMessage::ReplyMessage
        || !enabled.arguments().value(0).value<QDBusVariant>().variant().toBool())
        return AccessibilityStatus::Disabled;
    return AccessibilityStatus::Ready;
}

void AtspiAccessibilityDesktop::enable()
{
    // Set takes its value as a D-Bus variant, so the bool is wrapped. The reply is not looked at;
    // status() tells whether the switch took effect.
    atspiBusCall(
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
        {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true))});
}

// Sets libatspi up once. After a failure m_connected stays false, so the next request tries again
// with the context already made.
bool AtspiAccessibilityDesktop::connect()
{
    if (m_connected)
        return true;
    // The connection gets a context of its own, which only this thread runs: the UI thread's
    // loop must not handle its messages while this thread waits for an answer.
    if (!m_context) {
        m_context = g_main_context_new();
        // Must come before atspi_init(), so that the connection attaches to this context and not
        // to the default one.
        atspi_set_main_context(static_cast<GMainContext *>(m_context));
    }
    m_connected = atspi_init() <= 1; // 1: already set up
    return m_connected;
}

// Looks the application up by process id among the desktop's children, then picks one of its
// windows: the active one, else the first around the centre of `near`, else the first listed. Null
// when the id is not positive, the connection fails, or no application or window is found.
AccessibleElementPtr AtspiAccessibilityDesktop::applicationWindow(qint64 pid, std::optional<QRect> near)
{
    if (pid <= 0 || !connect())
        return nullptr;
    // Applications that came or went since the last request.
    while (g_main_context_iteration(static_cast<GMainContext *>(m_context), FALSE)) {}
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    // Without this the count and children could come from an earlier request and miss an
    // application started since.
    atspi_accessible_clear_cache(desktop);
    AccessibleElementPtr application;
    AtspiError countError;
    const int count = atspi_accessible_get_child_count(desktop, &countError.error);
    for (int i = 0; i < count && !application; ++i) {
        AtspiError error;
        AtspiAccessible *candidate = atspi_accessible_get_child_at_index(desktop, i, &error.error);
        if (!candidate)
            continue;
        AtspiError pidError;
        // Each candidate's reference ends in one of two ways: the wrapper takes it on a match, or
        // it is dropped at once.
        if (qint64(atspi_accessible_get_process_id(candidate, &pidError.error)) == pid && !pidError.failed())
            application = AtspiElement::wrap(candidate);
        else
            g_object_unref(candidate);
    }
    g_object_unref(desktop);
    if (!application)
        return nullptr;

    const std::vector<AccessibleElementPtr> windows = application->children();
    for (const AccessibleElementPtr &window : windows) {
        // The cast holds because children() only ever makes AtspiElement objects.
        if (static_cast<AtspiElement &>(*window).hasState(ATSPI_STATE_ACTIVE))
            return window;
    }
    // Comparing centres tolerates the two sources disagreeing about the frame. For `near` at (100,
    // 100) sized 800 x 600 the centre is (499, 399), which a window reported at (90, 60) sized 820
    // x 650 contains, though the rectangles differ.
    if (near) {
        for (const AccessibleElementPtr &window : windows) {
            const std::optional<QRect> place = window->extents();
            if (place && place->contains(near->center()))
                return window;
        }
    }
    return windows.empty() ? nullptr : windows.front();
}
