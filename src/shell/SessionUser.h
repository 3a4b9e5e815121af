#pragma once
// The session object's user values, as the status bar, the print line and
// the About box read them.

#include <QList>
#include <QString>
#include <utility>

namespace modZOLEXERequired::SessionUser {

bool Exists();
QString strUserName();
QString strUserDiNo();
QString strUserDiName();
QString strUserSite();
QString strUserYear();
QString strServerUserName();

// The user-security list of the session server: id ("Program") and
// parameter text ("parms") of each entry; empty when the request fails.
QList<std::pair<QString, QString>> UsersecEntries(bool refresh);

}  // namespace modZOLEXERequired::SessionUser
