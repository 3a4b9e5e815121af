#pragma once
// Common routines of the program shell: the environment at start-up, the
// command-line reader, the search path and the small text and file helpers
// that every subsystem calls.

#include <QString>

#include "runtime/Paths.h"
#include <QVariant>

#include "runtime/Runtime.h"
#include "runtime/ProgramState.h"

namespace modZOLEXERequired {

// Close-down has begun; never goes back to false.
inline bool gClosingDown = false;
// The user's data folder and the family's install folder.
inline QString& gUserDataRoot = zol::paths::gUserDataRoot;
inline QString gInstallRoot;

// The launcher's own values, read in place of the session's only when the
// program runs under the launcher's name; nobody in this program sets them.
inline QString gstrLauncherUserName;
inline QString gstrLauncherDiNo;
inline QString gstrLauncherDiName;
inline QString gstrLauncherSite;
inline QString gstrLauncherYear;
inline QString gstrLauncherServerUser;
// Application and module of a settings-access right, and whether it writes.
inline QString gstrAppID;
inline QString gstrModuleID;
inline bool gbooGSWrite = false;

// The windows disabled by the window-enabling routine, by name; its first
// entry is always empty.
vb::VbArray<QString>& DisabledForms();

// The value of KEY= in the command line, or the default.
QString GetCommandParm(QString strLookForValue, const QString& defaultValue);
// Puts the launcher's folder in front of the process's PATH.
void SetSearchPath();
// The one-time preparation of the environment at start-up.
void InitRequired(long windowLevel, int logLevel);
// The status log's marker file (looked up once per run).
bool IsLoggingForced();
// Tests: the variables above, the disabled windows and the marker lookup as
// at start.
void ResetForTests();
inline const zol::ProgramState::Registrar moduleReset{zol::ProgramState::Stage::Modules, &ResetForTests};

QString PadField(const QString& text, long length, bool leftAlign);
[[noreturn]] void RaiseAppError(long number, const QString& source, const QString& description);
// Empty after its trailing blanks are removed (only blanks count).
bool IsBlank(const QString& text);
template <class T>
bool IsArrayDimensioned(const vb::VbArray<T>& a)
{
    return a.IsDimensioned();
}
bool IsArrayDimensioned(const QVariant& v);
// The file exists and is longer than 0 bytes.
bool TheFileExists(const QString& filename);

// The leading number of a text as plain decimal ("024" 24, "" 0,
// "123 - North" 123).
QString NumberText(const QString& text);

}  // namespace modZOLEXERequired
