#pragma once

#include "foundation/state/provider.h"
#include "platform/autofill/fill_request.h"
#include "platform/autofill/window_system.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// How one fill request ended.
enum class FillOutcome {
    Filled,       // the last key has been sent
    NoTarget,     // no other application was active, or its window did not come forward
    NoPermission, // no window system to type into, or the desktop's accessibility is off
    NoFields,     // nothing to type, or no field to type it into
    Busy,         // another request is still typing: the keys of both would mix
    FocusLost,    // the target window or field lost the focus in the middle; the rest was not typed
    Closed,       // the auto-fill is going away under the request
};

// The application other than this one that was active last, and the count of activations of
// other applications up to it.
struct LastOtherApplication
{
    quint64 activation = 0;
    WindowOwner owner;
};

// The desktop's one-click filling as the application uses it. None of it throws.
class AutoFill
{
public:
    virtual ~AutoFill() = default;

    // Types into the login fields of the application that was active last.
    virtual QCoro::Task<FillOutcome> fill(FillCredentials credentials) = 0;
    // Turns the desktop's accessibility on where it can.
    virtual QCoro::Task<> requestPermission() = 0;
    // None before the first activation of another application.
    virtual std::optional<LastOtherApplication> previousApplication() const = 0;
};

// Where the host puts its auto-fill for the library in the same process, for as long as the
// host's window lives; empty before and after, and in tests that install none.
class AutoFillSlot
{
public:
    // The process's slot.
    static std::shared_ptr<AutoFillSlot> instance();

    void install(AutoFill *autoFill) { m_autoFill = autoFill; }
    AutoFill *installed() const { return m_autoFill; }

private:
    AutoFill *m_autoFill = nullptr;
};

inline const Provider<AutoFillSlot> autoFillSlotProvider{[](Ref &) { return AutoFillSlot::instance(); }};
