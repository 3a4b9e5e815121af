#pragma once
// Conversions and records built from text.

#include <QString>
#include <QVariant>
#include <optional>

class ZOLClass;
namespace zol {
class ZOLSocketManager;
}

namespace MStringSortRoutines {

// The value's general text converted to a whole number, halves to even; 0
// when it is not numeric, empty, null or out of range.
long SafeCLng(const QVariant& value);

// The 500-character client information record of a session validation: the
// text in 100 characters, then the session's client id, server user, user,
// district, year and site, the program, the description (the program when
// none is given), the session's server and port, and the socket manager's
// ManagerInfo, Task_App, Task_Module and Task_Task, each cut to its width
// but not padded, then blanks. A value that cannot be read (no session, no
// socket manager, a failing call) leaves its field empty.
QString BuildClientInfo(const QString& text, const ZOLClass* session, const zol::ZOLSocketManager* manager,
                        const std::optional<QString>& description = std::nullopt);

}  // namespace MStringSortRoutines
