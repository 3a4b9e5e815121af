#pragma once
// Where the program keeps its files. One spelling per folder name, "/" as
// the separator.

#include <QString>
#include "runtime/ProgramState.h"

namespace zol::paths {

// The user's data folder as start-up worked it out; blank until then. The
// common routines know it as gUserDataRoot.
inline QString gUserDataRoot;
inline const zol::ProgramState::Registrar userDataRootReset{zol::ProgramState::Stage::Modules,
                                                            [] { gUserDataRoot.clear(); }};

inline const QString kLogFolder = QStringLiteral("log");
inline const QString kUserFilesFolder = QStringLiteral("UserFiles");
inline const QString kUpdatesFolder = QStringLiteral("Updates");
inline const QString kVideoFolder = QStringLiteral("video");
inline const QString kTempFolder = QStringLiteral("temp");
inline const QString kLauncherFolder = QStringLiteral("zolhub");

// The user's data folder as the environment gives it: "$APPDATA/zol" when
// APPDATA is set and not blank (NUL characters taken as blanks, trailing
// blanks removed), otherwise the XDG data home's "zol".
QString UserDataRootFromEnvironment();

// A folder inside the user's data folder (gUserDataRoot, worked out from the
// environment while it is still blank).
QString UserFolder(const QString& name);

// The family's root for fixed folders: $ZOL_ROOT when set and not blank,
// otherwise empty (no fixed folder is assumed).
QString FamilyRoot();

}  // namespace zol::paths
