#pragma once
// Key codes and shift states as the original's key events gave them: a key
// code is the key on a US keyboard (65 for A, 112 for F1), whatever the
// shift state; the shift state holds the bits 1 Shift, 2 Ctrl, 4 Alt.

#include <Qt>

class QKeyEvent;

namespace zol {

enum KeyCodeConstants : int {
    vbKeyBack = 8, vbKeyTab = 9, vbKeyReturn = 13, vbKeyShift = 16, vbKeyControl = 17,
    vbKeyMenu = 18, vbKeyEscape = 27, vbKeySpace = 32, vbKeyPageUp = 33, vbKeyPageDown = 34,
    vbKeyEnd = 35, vbKeyHome = 36, vbKeyLeft = 37, vbKeyUp = 38, vbKeyRight = 39,
    vbKeyDown = 40, vbKeyInsert = 45, vbKeyDelete = 46,
    vbKey0 = 48, vbKeyA = 65,
    vbKeyF1 = 112, vbKeyF2, vbKeyF3, vbKeyF4, vbKeyF5, vbKeyF6, vbKeyF7, vbKeyF8, vbKeyF9,
    vbKeyF10, vbKeyF11, vbKeyF12,
};

enum ShiftConstants : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

// The key code of a key press; 0 for a key that has none (a letter that is
// not on a US keyboard, a media key).
int VbKeyCode(const QKeyEvent& e);
int VbKeyCode(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
int VbShiftState(Qt::KeyboardModifiers modifiers);

}  // namespace zol
