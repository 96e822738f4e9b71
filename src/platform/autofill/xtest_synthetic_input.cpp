/*
 * Sends pointer and key events through XTest. Typing takes three steps: prepareText finds a stroke
 * for the characters and lends empty keys to those the layout lacks, typeCharacter plays the
 * stored strokes, and restoreKeyboard empties the lent keys. A keycode moves from m_spareKeys to
 * m_borrowedKeys and back, while m_strokes remembers which key gives which character. Key events
 * may wait in Xlib's buffer until flush.
 */
#include "platform/autofill/xtest_synthetic_input.h"

#include "platform/autofill/x11_display.h"

#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// The keysym of a Unicode character: Latin-1 ones are their own, others are 0x01000000 + the
// code point. Control characters have none.
unsigned long keysymForCharacter(char32_t character)
{
    if (character < 0x20 || (character >= 0x7f && character < 0xa0) || character > 0x10ffff)
        return NoSymbol;
    if (character < 0x100)
        return character;
    // The euro sign, U+20AC, becomes 0x010020AC, while U+00E9 was returned unchanged above.
    return 0x01000000ul + character;
}

} // namespace

XTestSyntheticInput::XTestSyntheticInput() : m_display(X11Display::open())
{
    int event = 0, error = 0, major = 0, minor = 0;
    // Without the extension the connection is dropped, so a null m_display is the one sign of "not
    // available" that the other methods test.
    if (m_display && !XTestQueryExtension(m_display->get(), &event, &error, &major, &minor))
        m_display.reset();
}

XTestSyntheticInput::~XTestSyntheticInput()
{
    // The keyboard map belongs to the server and would keep the lent keys after our connection
    // closes.
    restoreKeyboard();
}

bool XTestSyntheticInput::click(QPoint at)
{
    if (!m_display)
        return false;
    Display *display = m_display->get();
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    return m_display->sync();
}

std::optional<XTestSyntheticInput::Stroke> XTestSyntheticInput::strokeFor(unsigned long keysym) const
{
    Display *display = m_display->get();
    // The key found may hold the keysym on a level other than the two tested below. That counts as
    // no stroke, and prepareText then lends a key. On a US layout "A" sits on the key of "a" at
    // level 1, so it needs Shift.
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0)
        return std::nullopt;
    // Only the plain and the shifted level: other levels need modifiers that differ by layout.
    if (XkbKeycodeToKeysym(display, keycode, 0, 0) == keysym)
        return Stroke{keycode, false};
    if (XkbKeycodeToKeysym(display, keycode, 0, 1) == keysym)
        return Stroke{keycode, true};
    return std::nullopt;
}

void XTestSyntheticInput::press(const Stroke &stroke)
{
    Display *display = m_display->get();
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (stroke.shift && shift)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, stroke.keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, stroke.keycode, False, CurrentTime);
    if (stroke.shift && shift)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
}

// Unlike prepareText this lends no key: a keysym the layout lacks on its first two levels is not
// sent. The modifier is held around the whole stroke.
void XTestSyntheticInput::tapKeysym(unsigned long keysym, unsigned long modifierKeysym)
{
    if (!m_display)
        return;
    Display *display = m_display->get();
    const std::optional<Stroke> stroke = strokeFor(keysym);
    if (!stroke)
        return;
    const KeyCode modifier = modifierKeysym ? XKeysymToKeycode(display, modifierKeysym) : 0;
    if (modifier)
        XTestFakeKeyEvent(display, modifier, True, CurrentTime);
    press(*stroke);
    if (modifier)
        XTestFakeKeyEvent(display, modifier, False, CurrentTime);
}

void XTestSyntheticInput::pressTab()
{
    tapKeysym(XK_Tab);
}

void XTestSyntheticInput::pressSelectAll()
{
    tapKeysym(XK_a, XK_Control_L);
}

void XTestSyntheticInput::prepareText(const QString &text)
{
    if (!m_display)
        return;
    Display *display = m_display->get();
    // The map is read once, before any key is lent; from then on m_spareKeys itself tracks what is
    // free.
    if (!m_spareKeysRead) {
        m_spareKeysRead = true;
        int minKeycode = 0, maxKeycode = 0, perKey = 0;
        XDisplayKeycodes(display, &minKeycode, &maxKeycode);
        KeySym *map = XGetKeyboardMapping(display, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &perKey);
        if (map) {
            // From the top: the low keys are the ones a keyboard has.
            for (int keycode = maxKeycode; keycode >= minKeycode; --keycode) {
                // The map holds perKey entries for one key after another: with minKeycode 8 and
                // perKey 7, keycode 10 starts at entry 14.
                const KeySym *syms = map + (keycode - minKeycode) * perKey;
                if (std::all_of(syms, syms + perKey, [](KeySym s) { return s == NoSymbol; }))
                    m_spareKeys.push_back(unsigned(keycode));
            }
            XFree(map);
        }
    }
    bool changed = false;
    // Split by code point, so a surrogate pair counts as one character.
    for (const char32_t character : text.toUcs4()) {
        if (m_strokes.contains(character))
            continue;
        const unsigned long keysym = keysymForCharacter(character);
        if (keysym == NoSymbol)
            continue;
        if (const std::optional<Stroke> stroke = strokeFor(keysym)) {
            m_strokes.insert(character, *stroke);
            continue;
        }
        if (m_spareKeys.empty())
            continue; // more unusual characters than free keys: the rest is skipped
        const unsigned int keycode = m_spareKeys.back();
        m_spareKeys.pop_back();
        // The same character with and without Shift.
        KeySym syms[2] = {KeySym(keysym), KeySym(keysym)};
        XChangeKeyboardMapping(display, int(keycode), 2, syms, 1);
        m_borrowedKeys.push_back(keycode);
        // Both levels give the character, so no Shift is needed.
        m_strokes.insert(character, Stroke{keycode, false});
        changed = true;
    }
    // One wait covers the whole batch, so the server has the new map before typing starts.
    if (changed)
        m_display->sync();
}

void XTestSyntheticInput::typeCharacter(char32_t character)
{
    if (!m_display)
        return;
    const auto stroke = m_strokes.constFind(character);
    // A character that prepareText skipped or never saw is left out silently.
    if (stroke != m_strokes.constEnd())
        press(*stroke);
}

void XTestSyntheticInput::restoreKeyboard()
{
    // Which characters were typed stays out of the keyboard map, which every client can read.
    m_strokes.clear();
    if (!m_display || m_borrowedKeys.empty())
        return;
    Display *display = m_display->get();
    for (const unsigned int keycode : m_borrowedKeys) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(display, int(keycode), 2, none, 1);
        // Back in the pool, since the map is not read again for the next text.
        m_spareKeys.push_back(keycode);
    }
    // Makes keyboardChanged false and a second call, such as the destructor's, harmless to the
    // map.
    m_borrowedKeys.clear();
    m_display->sync();
}

void XTestSyntheticInput::flush()
{
    if (m_display)
        m_display->sync();
}
