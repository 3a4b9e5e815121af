#pragma once
// The message panel of a status bar: panel 1's Text, with a copy of the
// last message in its Tag.

#include <QString>

namespace zol {
class StatusBar;
}

namespace modZOLEXERequired {

// Sets Text and Tag of panel 1. On an error it writes a level-6 status line
// (when a level is above 5) and raises the error again for the caller's trap.
void SetStatusBarMessage(zol::StatusBar& bar, const QString& text);
// Panel 1's Text, or its Tag when the Text is blank ("" when the Tag holds
// nothing). Errors reach the caller.
QString GetStatusBarMessage(const zol::StatusBar& bar);
// Empties Text and Tag of panel 1. Errors reach the caller.
void ClearStatusBarMessage(zol::StatusBar& bar);

}  // namespace modZOLEXERequired
