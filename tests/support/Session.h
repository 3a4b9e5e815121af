#pragma once
// Opens the session as start-up does, against whatever session server the
// test installed (an in-process fake or the stand-in).

#include <QString>
#include <memory>

#include "runtime/AppInfo.h"
#include "platform/kernel/KernelApp.h"
#include "session/ZOLClass.h"
#include "shell/libMain.h"

namespace zoltest {

// The program started by the launcher with "SID=<sid>".
inline void useSessionCommandLine(const QString& sid)
{
    const QString command = QStringLiteral("SID=") + sid;
    zol::App::SetCommand(command);
    zol::KernelApp().CommandLine.Init({}, command, 0);
}

// Makes the session object and opens it from the command line in use
// (ZOLHUBSession, then ZOLOpenHUB); answers what ZOLHUBSession answered.
inline bool openSession()
{
    libMain::gSessionClient = std::make_shared<ZOLClass>();
    const bool hasSession = libMain::gSessionClient->ZOLHUBSession();
    libMain::gSessionClient->ZOLOpenHUB();
    return hasSession;
}

inline bool openSession(const QString& sid)
{
    useSessionCommandLine(sid);
    return openSession();
}

}  // namespace zoltest
