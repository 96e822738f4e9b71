#include "platform/autofill/auto_fill_service.h"

#include "foundation/worker/worker_runner.h"
#include "platform/autofill/accessibility_desktop.h"
#include "platform/autofill/fill_request.h"
#include "platform/autofill/login_fields.h"
#include "platform/autofill/previous_application_record.h"
#include "platform/autofill/synthetic_input.h"
#include "platform/autofill/window_system.h"
#include "platform/clock/clock.h"

#include <functional>

using namespace std::chrono_literals;

namespace AutoFillSteps {

// The pauses between the steps: each gives the target application time to act on the last.
constexpr auto kAfterActivation = 200ms;
constexpr auto kActivationLimit = 2000ms; // a window manager under load may be slow to raise
constexpr auto kAfterFocus = 150ms;
constexpr auto kAfterSelectAll = 50ms;
constexpr auto kPerCharacter = 12ms;
constexpr auto kAroundTab = 100ms;
constexpr auto kFocusLimit = 1000ms;
constexpr auto kPollStep = 50ms;
// The target reads the characters that were mapped for the typing only when it gets to their
// keys; the keyboard is put back well after that.
constexpr auto kKeyboardRestoreDelay = 1000ms;

QPoint centreOf(const QRect &rect)
{
    return QPoint(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
}

} // namespace AutoFillSteps

struct AutoFillService::Shared
{
    AutoFillParts parts;
    PreviousApplicationRecord record;
    bool filling = false;
    bool closed = false;
    std::unique_ptr<ClockTimer> keyboardRestore;

    explicit Shared(AutoFillParts p) : parts(std::move(p)), record(parts.ownPid) {}

    void restoreKeyboardNow()
    {
        keyboardRestore.reset();
        parts.input->restoreKeyboard();
    }
};

namespace AutoFillSteps {

using Shared = AutoFillService::Shared;

// The fields found in the target window, kept for the steps of one request. Elements are only
// used inside jobs on the accessibility thread.
struct FillTargets
{
    AccessibleElementPtr window;
    AccessibleElementPtr user;
    AccessibleElementPtr password;
};

// Where the keys of one stretch of typing must land: the target window and, once it has taken
// the focus, the field. A field that takes no focus is typed into as it is (no field here).
struct KeyTarget
{
    quint64 window = 0;
    AccessibleElementPtr field;
};

// Marks the auto-fill busy for one request.
class FillingGuard
{
public:
    explicit FillingGuard(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) { m_shared->filling = true; }
    ~FillingGuard() { m_shared->filling = false; }
    FillingGuard(const FillingGuard &) = delete;
    FillingGuard &operator=(const FillingGuard &) = delete;

private:
    std::shared_ptr<Shared> m_shared;
};

// Asked before every key: a notification, a dialog or a click may take the focus at any moment
// of the typing, and every key after that would go to whatever took it.
QCoro::Task<bool> stillOnTarget(std::shared_ptr<Shared> shared, KeyTarget target)
{
    if (shared->closed || !shared->parts.windows->isActive(target.window))
        co_return false;
    if (!target.field)
        co_return true;
    const AccessibleElementPtr field = target.field;
    auto asking = shared->parts.accessibilityThread->run([field] { return field->isFocused(); });
    const bool focused = co_await asking;
    co_return focused && !shared->closed && shared->parts.windows->isActive(target.window);
}

// False when it stopped because the focus moved; nothing more is typed then.
QCoro::Task<bool> typeText(std::shared_ptr<Shared> shared, KeyTarget target, QString text)
{
    for (const char32_t character : text.toUcs4()) {
        auto checking = stillOnTarget(shared, target);
        const bool onTarget = co_await checking;
        if (!onTarget)
            co_return false;
        shared->parts.input->typeCharacter(character);
        shared->parts.input->flush();
        co_await shared->parts.clock->sleep(kPerCharacter);
    }
    co_return true;
}

QCoro::Task<bool> selectAllAndType(std::shared_ptr<Shared> shared, KeyTarget target, QString text)
{
    auto checking = stillOnTarget(shared, target);
    const bool onTarget = co_await checking;
    if (!onTarget)
        co_return false;
    shared->parts.input->pressSelectAll();
    shared->parts.input->flush();
    co_await shared->parts.clock->sleep(kAfterSelectAll);
    auto typing = typeText(shared, target, text);
    co_return co_await typing;
}

// Polls `check` on the accessibility thread until it holds or `limit` has passed.
QCoro::Task<bool> pollUntil(std::shared_ptr<Shared> shared, std::function<bool()> check,
                            std::chrono::milliseconds limit)
{
    for (std::chrono::milliseconds waited{0};; waited += kPollStep) {
        auto checking = shared->parts.accessibilityThread->run(check);
        const bool holds = co_await checking;
        if (holds || waited >= limit || shared->closed)
            co_return holds;
        co_await shared->parts.clock->sleep(kPollStep);
    }
}

// Clicks the field's middle; false when it has no place on the screen.
QCoro::Task<bool> clickField(std::shared_ptr<Shared> shared, AccessibleElementPtr field)
{
    auto locating = shared->parts.accessibilityThread->run([field] { return field->extents(); });
    const std::optional<QRect> place = co_await locating;
    if (!place)
        co_return false;
    const bool clicked = shared->parts.input->click(centreOf(*place));
    shared->parts.input->flush();
    co_return clicked;
}

// Gives the field the keyboard focus; true once the field reports it. Asking its application
// comes first: a click can be held back by the window manager (a synchronous pointer grab)
// while keys typed after it arrive, and then move the focus in the middle of the typing.
QCoro::Task<bool> focusField(std::shared_ptr<Shared> shared, AccessibleElementPtr field)
{
    const auto focused = [field] { return field->isFocused(); };
    auto grabbing = shared->parts.accessibilityThread->run([field] { return field->grabFocus(); });
    const bool granted = co_await grabbing;
    if (granted) {
        auto waiting = pollUntil(shared, focused, kFocusLimit);
        const bool focusedOnRequest = co_await waiting;
        if (focusedOnRequest || shared->closed)
            co_return focusedOnRequest;
    }
    auto clicking = clickField(shared, field);
    const bool clicked = co_await clicking;
    if (!clicked)
        co_return false;
    auto waiting = pollUntil(shared, focused, kFocusLimit);
    const bool focusedByClick = co_await waiting;
    co_return focusedByClick;
}

// After the Tab from the user-name field: the password field the focus landed on, if any.
QCoro::Task<AccessibleElementPtr> tabReachedPasswordField(std::shared_ptr<Shared> shared, AccessibleElementPtr window)
{
    auto reached = std::make_shared<AccessibleElementPtr>();
    const auto check = [window, reached] {
        const AccessibleElementPtr focused = LoginFieldSearch::findFocused(window);
        if (!focused || focused->kind() != AccessibleKind::PasswordField)
            return false;
        *reached = focused;
        return true;
    };
    auto waiting = pollUntil(shared, check, kFocusLimit);
    const bool found = co_await waiting;
    co_return found ? *reached : nullptr;
}

enum class PasswordOutcome { Typed, NoField, FocusLost };

// Types the password only into a field that is a password field: the one the Tab reached, or
// else the one found in the window. Never into a plain text field, where it would show.
QCoro::Task<PasswordOutcome> typePassword(std::shared_ptr<Shared> shared, FillTargets targets, quint64 window,
                                          QString password, bool afterTab)
{
    if (afterTab) {
        auto checking = tabReachedPasswordField(shared, targets.window);
        const AccessibleElementPtr reached = co_await checking;
        if (reached) {
            auto typing = typeText(shared, KeyTarget{window, reached}, password);
            const bool typed = co_await typing;
            co_return typed ? PasswordOutcome::Typed : PasswordOutcome::FocusLost;
        }
    }
    if (!targets.password || shared->closed)
        co_return PasswordOutcome::NoField;
    auto focusing = focusField(shared, targets.password);
    const bool focused = co_await focusing;
    if (!focused)
        co_return PasswordOutcome::NoField;
    co_await shared->parts.clock->sleep(kAfterFocus);
    auto typing = selectAllAndType(shared, KeyTarget{window, targets.password}, password);
    const bool typed = co_await typing;
    co_return typed ? PasswordOutcome::Typed : PasswordOutcome::FocusLost;
}

QCoro::Task<bool> waitForActivation(std::shared_ptr<Shared> shared, quint64 window)
{
    co_await shared->parts.clock->sleep(kAfterActivation);
    for (std::chrono::milliseconds waited = kAfterActivation; !shared->parts.windows->isActive(window);
         waited += kPollStep) {
        if (waited >= kActivationLimit || shared->closed)
            co_return false;
        co_await shared->parts.clock->sleep(kPollStep);
    }
    co_return true;
}

QCoro::Task<FillOutcome> runFill(std::shared_ptr<Shared> shared, FillCredentials credentials)
{
    // Without a window system no application is ever recorded: asking for one first would
    // send the user to switch windows when no switching can help.
    if (!shared->parts.windows->isAvailable())
        co_return FillOutcome::NoPermission;
    const std::optional<WindowOwner> target = shared->record.last();
    if (!target)
        co_return FillOutcome::NoTarget;
    FillingGuard busy(shared);
    shared->restoreKeyboardNow();

    AccessibilityDesktop &desktop = *shared->parts.accessibility;
    auto asking = shared->parts.accessibilityThread->run([&desktop] { return desktop.status(); });
    const AccessibilityStatus status = co_await asking;
    if (shared->closed)
        co_return FillOutcome::Closed;
    if (status != AccessibilityStatus::Ready)
        co_return FillOutcome::NoPermission;
    if (credentials.isEmpty())
        co_return FillOutcome::NoFields;

    const std::optional<QRect> near = shared->parts.windows->geometry(target->window);
    const qint64 pid = target->pid;
    auto finding = shared->parts.accessibilityThread->run([&desktop, pid, near] {
        FillTargets found;
        found.window = desktop.applicationWindow(pid, near);
        const LoginFieldSearch::LoginFields fields = LoginFieldSearch::loginFields(found.window);
        found.user = fields.user;
        found.password = fields.password;
        return found;
    });
    const FillTargets targets = co_await finding;
    if (shared->closed)
        co_return FillOutcome::Closed;
    const bool typesUser = targets.user && credentials.username;
    const bool typesPassword = targets.password && credentials.password;
    if (!typesUser && !typesPassword)
        co_return FillOutcome::NoFields;
    // A password with nowhere safe to go: the user name alone would leave a half-filled form.
    if (credentials.password && !targets.password)
        co_return FillOutcome::NoFields;

    if (!shared->parts.windows->activate(target->window))
        co_return FillOutcome::NoTarget;
    auto activating = waitForActivation(shared, target->window);
    const bool active = co_await activating;
    if (shared->closed)
        co_return FillOutcome::Closed;
    if (!active)
        co_return FillOutcome::NoTarget;
    // The window manager has raised the window; the toolkit may take a moment longer to treat
    // it as active, and until it does a click's focus can be undone by its late activation.
    const AccessibleElementPtr window = targets.window;
    auto settling = pollUntil(
        shared, [window] { return window->isActive(); }, kActivationLimit);
    const bool settled = co_await settling;
    if (shared->closed)
        co_return FillOutcome::Closed;
    if (!settled)
        co_return FillOutcome::NoTarget;

    SyntheticInput &input = *shared->parts.input;
    if (credentials.username)
        input.prepareText(*credentials.username);
    if (credentials.password)
        input.prepareText(*credentials.password);

    PasswordOutcome passwordOutcome = PasswordOutcome::Typed;
    if (typesUser) {
        // A field that takes no focus is typed into as it is.
        auto focusing = focusField(shared, targets.user);
        const bool focused = co_await focusing;
        co_await shared->parts.clock->sleep(kAfterFocus);
        if (shared->closed)
            co_return FillOutcome::Closed;
        const KeyTarget userTarget{target->window, focused ? targets.user : nullptr};
        auto typing = selectAllAndType(shared, userTarget, *credentials.username);
        const bool userTyped = co_await typing;
        if (!userTyped) {
            passwordOutcome = PasswordOutcome::FocusLost;
        } else if (credentials.password && !shared->closed) {
            co_await shared->parts.clock->sleep(kAroundTab);
            auto checking = stillOnTarget(shared, userTarget);
            const bool onTarget = co_await checking;
            if (onTarget) {
                input.pressTab();
                input.flush();
                co_await shared->parts.clock->sleep(kAroundTab);
                auto typingPassword = typePassword(shared, targets, target->window, *credentials.password, true);
                passwordOutcome = co_await typingPassword;
            } else {
                passwordOutcome = PasswordOutcome::FocusLost;
            }
        }
    } else {
        auto typingPassword = typePassword(shared, targets, target->window, *credentials.password, false);
        passwordOutcome = co_await typingPassword;
    }
    input.flush();
    if (input.keyboardChanged() && !shared->closed) {
        std::weak_ptr<Shared> weak = shared;
        shared->keyboardRestore = shared->parts.clock->startTimer(kKeyboardRestoreDelay, [weak] {
            if (const auto s = weak.lock())
                s->parts.input->restoreKeyboard();
        });
    }
    if (shared->closed)
        co_return FillOutcome::Closed;
    if (passwordOutcome == PasswordOutcome::FocusLost)
        co_return FillOutcome::FocusLost;
    if (passwordOutcome == PasswordOutcome::NoField)
        co_return FillOutcome::NoFields;
    co_return FillOutcome::Filled;
}

} // namespace AutoFillSteps

AutoFillService::AutoFillService(AutoFillParts parts) : m_shared(std::make_shared<Shared>(std::move(parts)))
{
    std::weak_ptr<Shared> weak = m_shared;
    m_shared->parts.windows->setActivationListener([weak](const WindowOwner &owner) {
        if (const auto shared = weak.lock())
            shared->record.activated(owner);
    });
}

AutoFillService::~AutoFillService()
{
    m_shared->closed = true;
    m_shared->parts.windows->setActivationListener({});
    m_shared->restoreKeyboardNow();
}

QCoro::Task<FillOutcome> AutoFillService::fill(FillCredentials credentials)
{
    const std::shared_ptr<Shared> shared = m_shared;
    if (shared->filling)
        co_return FillOutcome::Busy;
    auto filling = AutoFillSteps::runFill(shared, credentials.withoutEmptyTexts());
    const FillOutcome outcome = co_await filling;
    co_return outcome;
}

QCoro::Task<bool> AutoFillService::hasPermission()
{
    const std::shared_ptr<Shared> shared = m_shared;
    if (!shared->parts.windows->isAvailable())
        co_return false;
    AccessibilityDesktop &desktop = *shared->parts.accessibility;
    auto asking = shared->parts.accessibilityThread->run([&desktop] { return desktop.status(); });
    const AccessibilityStatus status = co_await asking;
    co_return status == AccessibilityStatus::Ready;
}

QCoro::Task<> AutoFillService::requestPermission()
{
    const std::shared_ptr<Shared> shared = m_shared;
    AccessibilityDesktop &desktop = *shared->parts.accessibility;
    auto enabling = shared->parts.accessibilityThread->run([&desktop] { desktop.enable(); });
    co_await enabling;
}

std::optional<LastOtherApplication> AutoFillService::previousApplication() const
{
    const std::optional<WindowOwner> &last = m_shared->record.last();
    if (!last)
        return std::nullopt;
    return LastOtherApplication{m_shared->record.activations(), *last};
}
