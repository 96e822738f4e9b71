#pragma once

#include "foundation/worker/worker_runner.h"
#include "platform/autofill/accessibility_desktop.h"
#include "platform/autofill/auto_fill_parts.h"
#include "platform/autofill/synthetic_input.h"
#include "platform/autofill/window_system.h"
#include "support/fake_clock.h"

#include <QStringList>

#include <functional>
#include <map>

// Another application's window as its accessibility tree shows it, with just enough behaviour
// for filling: fields take the focus on a click, Tab moves it to the next field, typed keys go
// into the focused field.
class FakeElement : public AccessibleElement, public std::enable_shared_from_this<FakeElement>
{
public:
    FakeElement(QString name, AccessibleKind kind) : name(std::move(name)), role(kind) {}

    QString name;
    AccessibleKind role;
    bool enabled = true;
    bool refusesFocus = false;        // neither a click nor a request gives it the focus
    bool refusesFocusRequest = false; // only a click gives it the focus
    QStringList *log = nullptr;       // where requests for the focus are written down
    bool active = true;               // a window: its application has taken the activation
    std::optional<QRect> place;
    QString text;
    bool selected = false; // all its text is selected: the next key replaces it
    std::weak_ptr<FakeElement> parentElement;
    std::vector<std::shared_ptr<FakeElement>> kids;
    std::shared_ptr<std::weak_ptr<FakeElement>> focus; // the window's focused element

    std::shared_ptr<FakeElement> add(std::shared_ptr<FakeElement> child)
    {
        child->parentElement = shared_from_this();
        child->setFocusSlot(focus);
        kids.push_back(child);
        return child;
    }
    void setFocusSlot(const std::shared_ptr<std::weak_ptr<FakeElement>> &slot)
    {
        focus = slot;
        for (const auto &kid : kids)
            kid->setFocusSlot(slot);
    }
    bool isField() const { return role == AccessibleKind::TextField || role == AccessibleKind::PasswordField; }
    bool takeFocus()
    {
        if (refusesFocus || !enabled || !isField())
            return false;
        *focus = weak_from_this();
        return true;
    }

    AccessibleKind kind() const override { return role; }
    bool isEnabled() const override { return enabled; }
    bool isFocused() const override { return focus && focus->lock().get() == this; }
    bool isActive() const override { return active; }
    std::vector<AccessibleElementPtr> children() const override { return {kids.begin(), kids.end()}; }
    AccessibleElementPtr parent() const override { return parentElement.lock(); }
    std::optional<QRect> extents() const override { return place; }
    bool grabFocus() override
    {
        if (log)
            log->append(QStringLiteral("focus ") + name);
        return !refusesFocusRequest && takeFocus();
    }

    // Every element below, in pre-order.
    void walk(const std::function<void(FakeElement &)> &visit)
    {
        for (const auto &kid : kids) {
            visit(*kid);
            kid->walk(visit);
        }
    }
};

using FakeElementPtr = std::shared_ptr<FakeElement>;

// A window: the root of a tree whose focus moves as a toolkit's would.
inline FakeElementPtr fakeWindow()
{
    auto window = std::make_shared<FakeElement>(QStringLiteral("window"), AccessibleKind::Other);
    window->setFocusSlot(std::make_shared<std::weak_ptr<FakeElement>>());
    return window;
}

inline FakeElementPtr fakeElement(const QString &name, AccessibleKind kind, std::optional<QRect> place = std::nullopt)
{
    auto element = std::make_shared<FakeElement>(name, kind);
    element->place = place;
    return element;
}

// The window manager: who is active, and windows that can be raised.
class FakeWindowSystem : public WindowSystem
{
public:
    bool available = true;
    bool raises = true; // activation requests are obeyed
    quint64 active = 0;
    std::map<quint64, QRect> places;
    QStringList log;

    // Without a display, as on Wayland without XWayland, no activation is ever seen.
    void activateByUser(const WindowOwner &owner)
    {
        if (!available)
            return;
        active = owner.window;
        if (m_listener)
            m_listener(owner);
    }

    bool isAvailable() const override { return available; }
    void setActivationListener(std::function<void(const WindowOwner &)> listener) override
    {
        m_listener = std::move(listener);
    }
    bool activate(quint64 window) override
    {
        log << QStringLiteral("activate %1").arg(window);
        if (raises)
            active = window;
        return true;
    }
    bool isActive(quint64 window) const override { return active == window; }
    std::optional<QRect> geometry(quint64 window) const override
    {
        const auto it = places.find(window);
        return it == places.end() ? std::nullopt : std::optional<QRect>(it->second);
    }

private:
    std::function<void(const WindowOwner &)> m_listener;
};

// The accessibility bus with the windows of the applications a test made, by process id.
class FakeAccessibilityDesktop : public AccessibilityDesktop
{
public:
    AccessibilityStatus current = AccessibilityStatus::Ready;
    std::map<qint64, FakeElementPtr> windows;
    int enableCalls = 0;
    int windowLookups = 0;

    AccessibilityStatus status() override { return current; }
    void enable() override
    {
        ++enableCalls;
        if (current == AccessibilityStatus::Disabled)
            current = AccessibilityStatus::Ready;
    }
    AccessibleElementPtr applicationWindow(qint64 pid, std::optional<QRect>) override
    {
        ++windowLookups;
        const auto it = windows.find(pid);
        return it == windows.end() ? nullptr : it->second;
    }
};

// Keys and clicks delivered to the fake window that is active, and written down in order:
// "click <field>", "select all", "tab", "type <text>" (consecutive characters joined); the
// fields add "focus <field>" when asked for the focus.
class FakeSyntheticInput : public SyntheticInput
{
public:
    FakeSyntheticInput(FakeWindowSystem &windows, FakeAccessibilityDesktop &desktop)
        : m_windows(windows), m_desktop(desktop)
    {
    }

    QStringList log;
    std::map<quint64, qint64> windowPids; // which application a window belongs to
    bool changesKeyboard = false;         // pretend characters had to be put on spare keys
    int restores = 0;
    // Runs after each typed character with the count so far: where a test moves the focus in
    // the middle of the typing, as a notification or a click would.
    std::function<void(int typed)> afterCharacter;

    bool click(QPoint at) override
    {
        FakeElement *hit = nullptr;
        if (FakeElementPtr window = activeWindow()) {
            window->walk([&](FakeElement &e) {
                if (!hit && e.isField() && e.place && e.place->contains(at))
                    hit = &e;
            });
        }
        log << QStringLiteral("click ") + (hit ? hit->name : QStringLiteral("nothing"));
        if (hit)
            hit->takeFocus();
        return true;
    }
    void pressTab() override
    {
        log << QStringLiteral("tab");
        FakeElementPtr window = activeWindow();
        if (!window)
            return;
        std::vector<FakeElement *> order;
        window->walk([&](FakeElement &e) {
            if (e.isField() && e.enabled && !e.refusesFocus)
                order.push_back(&e);
        });
        if (order.empty())
            return;
        const auto current = std::find_if(order.begin(), order.end(), [](FakeElement *e) { return e->isFocused(); });
        FakeElement *next = current == order.end() || current + 1 == order.end() ? order.front() : *(current + 1);
        next->takeFocus();
    }
    void pressSelectAll() override
    {
        log << QStringLiteral("select all");
        if (FakeElement *focused = focusedField())
            focused->selected = true;
    }
    void prepareText(const QString &) override { m_changed = changesKeyboard; }
    void typeCharacter(char32_t character) override
    {
        const QString typed = QString::fromUcs4(&character, 1);
        if (!log.isEmpty() && log.last().startsWith(QLatin1String("type ")))
            log.last() += typed;
        else
            log << QStringLiteral("type ") + typed;
        if (FakeElement *focused = focusedField()) {
            if (focused->selected)
                focused->text.clear();
            focused->selected = false;
            focused->text += typed;
        }
        ++m_typed;
        if (afterCharacter)
            afterCharacter(m_typed);
    }
    void restoreKeyboard() override
    {
        if (m_changed)
            ++restores;
        m_changed = false;
    }
    bool keyboardChanged() const override { return m_changed; }
    void flush() override {}

private:
    FakeElementPtr activeWindow() const
    {
        const auto pid = windowPids.find(m_windows.active);
        if (pid == windowPids.end())
            return nullptr;
        const auto window = m_desktop.windows.find(pid->second);
        return window == m_desktop.windows.end() ? nullptr : window->second;
    }
    FakeElement *focusedField() const
    {
        FakeElementPtr window = activeWindow();
        return window && window->focus ? window->focus->lock().get() : nullptr;
    }

    FakeWindowSystem &m_windows;
    FakeAccessibilityDesktop &m_desktop;
    bool m_changed = false;
    int m_typed = 0;
};

// The parts on fakes, with a clock that moves when the test says.
struct FakeAutoFillDesktop
{
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
    std::shared_ptr<FakeAccessibilityDesktop> accessibility = std::make_shared<FakeAccessibilityDesktop>();
    std::shared_ptr<FakeSyntheticInput> input = std::make_shared<FakeSyntheticInput>(*windows, *accessibility);
    std::shared_ptr<CountingWorkerRunner> accessibilityThread = std::make_shared<CountingWorkerRunner>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    static constexpr qint64 kOwnPid = 4242;

    AutoFillParts parts() const
    {
        return AutoFillParts{windows, accessibility, input, accessibilityThread, clock, kOwnPid};
    }

    // An application with one window whose accessibility tree is `window`.
    WindowOwner addApplication(qint64 pid, quint64 windowId, const FakeElementPtr &window)
    {
        accessibility->windows[pid] = window;
        input->windowPids[windowId] = pid;
        window->walk([this](FakeElement &e) { e.log = &input->log; });
        return WindowOwner{windowId, pid, QStringLiteral("app%1").arg(pid), QStringLiteral("App%1").arg(pid)};
    }
};
