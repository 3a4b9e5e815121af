/*
 * Starts the launcher's screen-recording program with a capture command after having the
 * support-information file written into the user's video folder. An application error at any step,
 * or a start that fails, ends in the same single message box.
 */
#include "shell/ErrLib.h"

#include <QDir>

#include "runtime/AppError.h"
#include "runtime/AppInfo.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "runtime/Paths.h"
#include "shell/ShellLinks.h"
#include "shell/modZOLEXERequired.h"

namespace ErrLib {

void RecordMyScreen()
{
    using namespace modZOLEXERequired;
    bool started = false;
    try {
        const QString video = zol::paths::UserFolder(zol::paths::kVideoFolder);
        // A support file that cannot be written is no reason not to record.
        QDir().mkpath(video);
        WriteSupportInfo(video + QStringLiteral("/verinfo.zcap"));

        const QString program =
            QDir::cleanPath(gInstallRoot + QLatin1Char('/') + zol::paths::kLauncherFolder + QStringLiteral("/zerivizar"));
        // One argument of semicolon-separated key=value pairs: the file to capture, the launcher
        // user it comes from, the target folder with a trailing slash, and a description made of
        // the executable name and its version.
        const QString command = QStringLiteral("cmd=capture;fileto=verinfo.zcap;filefrom=") + gstrLauncherUserName +
                                QStringLiteral(";filetopath=") + video + QStringLiteral("/;infodesc=") +
                                zol::App::EXEName() + QStringLiteral(" ver:") + zol::App::PlainVersionText();
        started = zol::launcher().StartDetached(program, {command});
    } catch (const vb::AppError&) {
        started = false;
    }
    if (!started)
        zol::MsgBox(QStringLiteral("Unable to start Record My Screen process"), zol::vbCritical | zol::vbOKOnly,
                    QStringLiteral("Start Record My Screen Failed"));
}

}  // namespace ErrLib
