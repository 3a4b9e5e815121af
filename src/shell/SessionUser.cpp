/*
 * Answers each session-user query with a fixed result: no session exists, every text is empty and
 * the user-security list is empty whatever refresh says.
 */
#include "shell/SessionUser.h"

namespace modZOLEXERequired::SessionUser {

bool Exists() { return false; }
QString strUserName() { return {}; }
QString strUserDiNo() { return {}; }
QString strUserDiName() { return {}; }
QString strUserSite() { return {}; }
QString strUserYear() { return {}; }
QString strServerUserName() { return {}; }
QList<std::pair<QString, QString>> UsersecEntries(bool) { return {}; }

}  // namespace modZOLEXERequired::SessionUser
