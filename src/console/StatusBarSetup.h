#pragma once
// The standard status bar of a window: up to five panels (message, login,
// user option, date, time), the login panel optionally showing its text on
// a colour that tells whether the session's fiscal year is earlier than,
// equal to or later than the reference year of the user's colour record.

#include <QString>

namespace zol {
class PictureBox;
class StatusBar;
}  // namespace zol

namespace modZOLEXERequired {

// "Sunday" to "Saturday" for 1 to 7, "Unknown" for any other number.
QString DayOfWeekName(long weekday);

// A two-digit year code as a four-digit year: above 49 in the 1900s, else
// in the 2000s ("98" 1998, "49" 2049, "" 2000).
QString FourDigitYear(const QString& yearCode);

// " GS: R" or " GS: W" when a settings-access right is named, else " ".
QString SettingsAccessSuffix();
// The login panel's text and tooltip, from the session's values (or the
// launcher's own under the launcher's name). yearText: the four-digit year.
QString LoginText(const QString& yearText, const QString& suffix);
QString LoginToolTip();

// Builds the panels of the bar: message, login, option, date, time, each
// when its flag is set, in that order from the left. The first panel stays
// and is reused; the others are built anew. Without a session object the
// program closes down.
void StatusBarSetup(zol::StatusBar& sbrStatusBar, bool booMsgPanel = true, bool booLoginPanel = true,
                    bool booOptionPanel = true, bool booTimePanel = true, bool booDatePanel = true);

// The year picture box (one for the run, "pictureboxfy" on the About
// window, which the first call loads hidden), coloured for the session's
// fiscal year; null when it could not be made. booShowPicture receives the
// colour record's picture flag.
zol::PictureBox* GetFiscalYearPicture(bool& booShowPicture);

}  // namespace modZOLEXERequired
