/*
 * Finds the session server's local socket and vets the folder around it before the socket is used.
 * The socket path comes from the environment or a per-user fallback under /tmp. The folder checks
 * use lstat, the owner and the permission bits. Preparing and checking both test the path length
 * first, so a path that is too long is reported before any folder is touched. The state file's
 * path comes from the same folder.
 */
#include "protocol/HubPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zol::hub {

QString DefaultSocketPath()
{
    // An explicit socket path wins even when XDG_RUNTIME_DIR is set; an empty value counts as
    // unset.
    const QString explicitPath = qEnvironmentVariable("ZOLHUB_SOCKET");
    if (!explicitPath.isEmpty())
        return explicitPath;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/zolhub/hub.sock");
    return QStringLiteral("/tmp/zolhub-%1/hub.sock").arg(::getuid());
}

namespace {

QString folderOf(const QString& socketPath)
{
    return QFileInfo(socketPath).absolutePath();
}

QString checkFolder(const QString& folder)
{
    struct stat st {};
    // lstat does not follow links, so a symbolic link where the folder should be fails the S_ISDIR
    // test below.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QStringLiteral("the socket folder %1 does not exist").arg(folder);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    // The owner is compared with the effective user id, the id the process acts as.
    if (st.st_uid != ::geteuid())
        return QStringLiteral("the socket folder %1 belongs to another user").arg(folder);
    // Any group or other permission bit fails, and the mode is reported as four octal digits, e.g.
    // 0755.
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("the socket folder %1 is open to other users (mode %2); it must be 0700")
            .arg(folder)
            .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
    return {};
}

}  // namespace

qsizetype MaxSocketPathBytes()
{
    // For example, a 108-byte sun_path allows a 107-byte path.
    return qsizetype(sizeof(sockaddr_un::sun_path)) - 1;  // and its closing nul
}

QString CheckSocketPathLength(const QString& socketPath)
{
    const qsizetype bytes = QFile::encodeName(socketPath).size();
    if (bytes <= MaxSocketPathBytes())
        return {};
    return QStringLiteral("the socket path %1 is too long: %2 bytes, where a local socket's path may have at most %3")
        .arg(socketPath)
        .arg(bytes)
        .arg(MaxSocketPathBytes());
}

QString PrepareSocketFolder(const QString& socketPath)
{
    if (const QString tooLong = CheckSocketPathLength(socketPath); !tooLong.isEmpty())
        return tooLong;
    const QString folder = folderOf(socketPath);
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) {
        // Missing parents are made with default permissions; only the last folder gets 0700,
        // further narrowed by the process umask.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
            return QStringLiteral("cannot create the socket folder %1").arg(folder);
    }
    // A folder that already exists is only checked, never repaired, so a wrong owner or mode is
    // reported.
    return checkFolder(folder);
}

QString CheckSocketFolder(const QString& socketPath)
{
    if (const QString tooLong = CheckSocketPathLength(socketPath); !tooLong.isEmpty())
        return tooLong;
    return checkFolder(folderOf(socketPath));
}

QString StateFilePath(const QString& socketPath)
{
    return QDir(folderOf(socketPath)).filePath(QStringLiteral("state.json"));
}

}  // namespace zol::hub
