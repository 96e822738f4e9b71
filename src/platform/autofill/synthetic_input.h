#pragma once

#include <QPoint>
#include <QString>

// Mouse and keyboard events as if the user made them, delivered to whatever window the window
// system routes them to.
class SyntheticInput
{
public:
    virtual ~SyntheticInput() = default;

    // A left click at a point in screen coordinates; false when it could not be posted.
    virtual bool click(QPoint at) = 0;
    virtual void pressTab() = 0;
    // The toolkits' "select all" (Control+A).
    virtual void pressSelectAll() = 0;
    // Makes every character of `text` typeable; call before typing it.
    virtual void prepareText(const QString &text) = 0;
    // One character, a Unicode scalar value; skipped when it cannot be typed.
    virtual void typeCharacter(char32_t character) = 0;
    // Puts the keyboard back as it was before prepareText; call once the target has had time
    // to read the characters.
    virtual void restoreKeyboard() = 0;
    // Whether prepareText changed the keyboard, so that restoreKeyboard has work to do.
    virtual bool keyboardChanged() const = 0;
    // Sends what is queued; after it every event so far has reached the window system.
    virtual void flush() = 0;
};
