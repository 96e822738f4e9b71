#pragma once

#include "platform/autofill/synthetic_input.h"

#include <QHash>

#include <memory>
#include <vector>

class X11Display;

// Input through the X server's XTest extension. A character that no key of the keyboard
// gives is put for the typing on a key that gives nothing, and that key is emptied again in
// restoreKeyboard.
class XTestSyntheticInput : public SyntheticInput
{
public:
    XTestSyntheticInput();
    ~XTestSyntheticInput() override;

    bool isAvailable() const { return m_display != nullptr; }

    bool click(QPoint at) override;
    void pressTab() override;
    void pressSelectAll() override;
    void prepareText(const QString &text) override;
    void typeCharacter(char32_t character) override;
    void restoreKeyboard() override;
    bool keyboardChanged() const override { return !m_borrowedKeys.empty(); }
    void flush() override;

private:
    struct Stroke
    {
        unsigned int keycode = 0;
        bool shift = false;
    };
    std::optional<Stroke> strokeFor(unsigned long keysym) const;
    void press(const Stroke &stroke);
    void tapKeysym(unsigned long keysym, unsigned long modifierKeysym = 0);

    std::unique_ptr<X11Display> m_display;
    QHash<char32_t, Stroke> m_strokes;        // characters prepared for typing
    std::vector<unsigned int> m_borrowedKeys; // keys that give a character only while we type
    std::vector<unsigned int> m_spareKeys;    // keys the keyboard leaves empty, not yet borrowed
    bool m_spareKeysRead = false;
};
