#include "runtime/FileRead.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zol {

QString ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    if (path.isEmpty())
        return qt_error_string(ENOENT);
    // Without O_NONBLOCK the open of a FIFO would wait for a writer, with no
    // limit; the type is checked on what was opened, not on the name, so a
    // file swapped in between cannot slip past.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return qt_error_string(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return qt_error_string(errno);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a plain file");
    const QString tooLarge = QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
    if (st.st_size > maxBytes)
        return tooLarge;

    // The size can change while we read (a file still being written): read
    // one byte past the bound to tell a file that grew past it.
    QByteArray buffer(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (total == buffer.size()) {
            if (total > maxBytes)
                return tooLarge;
            buffer.resize(qsizetype(std::min<qint64>(maxBytes + 1, total * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, buffer.data() + total, size_t(buffer.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return qt_error_string(errno);
        }
        if (n == 0)
            break;
        total += n;
    }
    if (total > maxBytes)
        return tooLarge;
    buffer.truncate(qsizetype(total));
    bytes = std::move(buffer);
    return {};
}

}  // namespace zol
