/*
 * Turns Qt key values and modifier flags into the original's key codes and shift-state bits.
 * VbKeyCode tries ranges first (letters, function keys, keypad keys, main-block digits) and then a
 * fixed table, giving 0 for any key it does not find. The QKeyEvent overload only forwards the
 * event's key and modifiers, and VbShiftState is independent of both.
 */
#include "platform/controls/Keys.h"

#include <QKeyEvent>
#include <QHash>

namespace zol {

int VbKeyCode(int key, Qt::KeyboardModifiers modifiers)
{
    // Letters map by their offset from A, so Qt::Key_C gives vbKeyA + 2 = 67 whatever the shift
    // state.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return vbKeyA + (key - Qt::Key_A);
    // F1 to F24 map by offset: F5 gives 112 + 4 = 116, and F13 to F24 run on past vbKeyF12 as 124
    // to 135.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return vbKeyF1 + (key - Qt::Key_F1);
    // The keypad test must come before the main-block digit test; without it keypad 7 would give
    // the main-block 55 instead of 96 + 7 = 103.
    if (modifiers & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 96 + (key - Qt::Key_0);
        switch (key) {
        // Asterisk and Plus also appear in the table below, so the keypad gives 106 and 107 while
        // the main block gives 56 and 187.
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        // A period and a comma both give 110, so the keypad's decimal key yields one code
        // whichever separator the layout sends.
        case Qt::Key_Period: case Qt::Key_Comma: return 110;
        case Qt::Key_Slash: return 111;
        default: break;  // Enter, arrows and the like: as on the main block
        }
    }
    // Main-block digits: 5 gives 48 + 5 = 53.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return vbKey0 + (key - Qt::Key_0);

    // The rest by table; a shifted symbol gives the code of the key that
    // carries it on a US keyboard, as the key code ignores Shift.
    static const QHash<int, int> table = {
        {Qt::Key_Backspace, vbKeyBack}, {Qt::Key_Tab, vbKeyTab}, {Qt::Key_Backtab, vbKeyTab},
        {Qt::Key_Return, vbKeyReturn}, {Qt::Key_Enter, vbKeyReturn},
        {Qt::Key_Shift, vbKeyShift}, {Qt::Key_Control, vbKeyControl}, {Qt::Key_Alt, vbKeyMenu},
        {Qt::Key_Pause, 19}, {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, vbKeyEscape},
        {Qt::Key_Space, vbKeySpace}, {Qt::Key_PageUp, vbKeyPageUp}, {Qt::Key_PageDown, vbKeyPageDown},
        {Qt::Key_End, vbKeyEnd}, {Qt::Key_Home, vbKeyHome}, {Qt::Key_Left, vbKeyLeft},
        {Qt::Key_Up, vbKeyUp}, {Qt::Key_Right, vbKeyRight}, {Qt::Key_Down, vbKeyDown},
        {Qt::Key_Print, 44}, {Qt::Key_Insert, vbKeyInsert}, {Qt::Key_Delete, vbKeyDelete},
        {Qt::Key_Help, 47}, {Qt::Key_Menu, 93}, {Qt::Key_NumLock, 144}, {Qt::Key_ScrollLock, 145},
        {Qt::Key_Exclam, 49}, {Qt::Key_At, 50}, {Qt::Key_NumberSign, 51}, {Qt::Key_Dollar, 52},
        {Qt::Key_Percent, 53}, {Qt::Key_AsciiCircum, 54}, {Qt::Key_Ampersand, 55},
        {Qt::Key_Asterisk, 56}, {Qt::Key_ParenLeft, 57}, {Qt::Key_ParenRight, 48},
        {Qt::Key_Semicolon, 186}, {Qt::Key_Colon, 186}, {Qt::Key_Equal, 187}, {Qt::Key_Plus, 187},
        {Qt::Key_Comma, 188}, {Qt::Key_Less, 188}, {Qt::Key_Minus, 189}, {Qt::Key_Underscore, 189},
        {Qt::Key_Period, 190}, {Qt::Key_Greater, 190}, {Qt::Key_Slash, 191}, {Qt::Key_Question, 191},
        {Qt::Key_QuoteLeft, 192}, {Qt::Key_AsciiTilde, 192}, {Qt::Key_BracketLeft, 219},
        {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220}, {Qt::Key_Bar, 220},
        {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222},
        {Qt::Key_QuoteDbl, 222},
    };
    // The table is built once, on the first call that gets this far; a key not in it gives 0.
    return table.value(key, 0);
}

int VbKeyCode(const QKeyEvent& e)
{
    return VbKeyCode(e.key(), e.modifiers());
}

// The bits combine: Shift+Alt gives 1 | 4 = 5. The Meta and Keypad modifiers add nothing.
int VbShiftState(Qt::KeyboardModifiers modifiers)
{
    int s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= vbShiftMask;
    if (modifiers & Qt::ControlModifier)
        s |= vbCtrlMask;
    if (modifiers & Qt::AltModifier)
        s |= vbAltMask;
    return s;
}

}  // namespace zol
