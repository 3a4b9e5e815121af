#include "runtime/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zol {

namespace {

QString reason(int error)
{
    return qt_error_string(error);
}

// The file a symbolic link leads to, as far as the links go (a link to a
// file that does not exist yet names the file to create).
QString followLinks(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

// Closes and removes the temporary file; the error that made us give up
// stays the one reported.
void discard(int fd, const QByteArray& temp)
{
    if (fd >= 0)
        ::close(fd);
    ::unlink(temp.constData());
}

bool writeAll(int fd, const char* data, qsizetype size, int& error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0) {  // no progress and no error: the device takes no more
            error = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Makes the rename itself survive a crash. Best effort: the new file is in
// place by now, so a failure here changes nothing the caller could act on.
void syncFolder(const QByteArray& folder)
{
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

QString WriteWholeFile(const QString& path, QByteArrayView bytes, FileAccess access)
{
    if (path.isEmpty())
        return reason(ENOENT);
    const QString target = access == FileAccess::OwnerOnly ? path : followLinks(path);
    const QByteArray targetName = QFile::encodeName(target);

    mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
    bool keepMode = false;
    struct stat st {};
    if (::stat(targetName.constData(), &st) == 0 && access == FileAccess::Usual) {
        if (S_ISDIR(st.st_mode))
            return reason(EISDIR);
        // A file that may not be written is not replaced behind its back.
        if (::access(targetName.constData(), W_OK) != 0)
            return reason(errno);
        mode = st.st_mode & 07777;
        keepMode = true;
    }

    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray stem = folder + "/." + QFile::encodeName(info.fileName()) + ".";
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST)
            return reason(errno);
    }
    if (fd < 0)
        return reason(EEXIST);
    // The umask applied at creation; a replaced file keeps its own mode.
    if (keepMode)
        ::fchmod(fd, mode);

    int error = 0;
    if (!writeAll(fd, bytes.data(), bytes.size(), error)) {
        discard(fd, temp);
        return reason(error);
    }
    // Some file systems only find out at the flush to disk that there is
    // no room; the old file must still be there then.
    if (::fsync(fd) != 0) {
        error = errno;
        discard(fd, temp);
        return reason(error);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        error = errno;
        discard(-1, temp);
        return reason(error);
    }
    if (::rename(temp.constData(), targetName.constData()) != 0) {
        error = errno;
        discard(-1, temp);
        return reason(error);
    }
    syncFolder(folder);
    return {};
}

QString MakeFolders(const QString& path)
{
    const QByteArray name = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // Each folder from the top down, so that the reason is the one of the
    // folder that failed, not a missing parent's "No such file or directory".
    for (qsizetype end = 1; end <= name.size(); ++end) {
        if (end < name.size() && name.at(end) != '/')
            continue;
        const QByteArray folder = name.left(end);
        struct stat st {};
        if (::stat(folder.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return reason(ENOTDIR);
            continue;
        }
        if (errno != ENOENT)
            return reason(errno);
        if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
            return reason(errno);
    }
    return {};
}

}  // namespace zol
