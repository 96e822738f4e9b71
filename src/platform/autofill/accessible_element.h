#pragma once

#include <QRect>

#include <memory>
#include <optional>
#include <vector>

// What filling needs to know of an element in another application's accessibility tree.
enum class AccessibleKind {
    Unreadable, // the role could not be read
    TextField,  // a single-line field that takes text
    PasswordField,
    WebDocument, // the page area of a browser window
    Other,
};

// One element of another application's accessibility tree. Every call may ask that application
// and wait for it: call only on the accessibility thread (see AccessibilityDesktop).
class AccessibleElement
{
public:
    virtual ~AccessibleElement() = default;

    virtual AccessibleKind kind() const = 0;
    // True also when the state cannot be read: an unreadable state does not hide a field.
    virtual bool isEnabled() const = 0;
    virtual bool isFocused() const = 0;
    // For a window: whether its application treats it as the active window.
    virtual bool isActive() const = 0;
    virtual std::vector<std::shared_ptr<AccessibleElement>> children() const = 0;
    virtual std::shared_ptr<AccessibleElement> parent() const = 0;
    // Screen coordinates; none when the element has no readable place.
    virtual std::optional<QRect> extents() const = 0;
    // Asks the application to give the element the keyboard focus; false when it refused.
    virtual bool grabFocus() = 0;
};

using AccessibleElementPtr = std::shared_ptr<AccessibleElement>;
