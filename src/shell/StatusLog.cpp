#include "shell/StatusLog.h"

#include "runtime/AppInfo.h"
#include "platform/os/Processes.h"
#include "platform/os/Seams.h"
#include "shell/DevLib.h"
#include "runtime/Paths.h"
#include "shell/modZOLEXERequired.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace modZOLEXERequired {

namespace {

struct LogState {
    bool started = false;
    bool loggingOn = false;
    bool checkedProcesses = false;
    qint64 lastProcessCheckMs = 0;
    QString fileStamp;
    long linesWritten = 0;
    bool failureReported = false;
};

LogState& state()
{
    static LogState s;
    return s;
}

QString logFolder()
{
    return zol::paths::UserFolder(zol::paths::kLogFolder);
}

// The seconds since midnight as a single-precision number in its shortest
// text form, with the user's decimal separator.
QString secondsText(double seconds)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(static_cast<float>(seconds)), 'g', 7);
}

bool nameMatches(const QString& processName, const QString& name, long length, Qt::CaseSensitivity cs)
{
    const int n = static_cast<int>(std::max(0L, length));
    if (QString::compare(processName.left(n), name.left(n), cs) == 0)
        return true;
    return processName.left(11).toUpper() == QLatin1String("WINMINE.EXE");
}

// Appends one line to the file, made when missing. Empty when it is
// written, else the system's reason ("File too large", "No space left on
// device", ...), kept from the call that failed: a line the file takes only
// in part fails on its second write, which a buffered file reports without
// a reason. The part is taken back, so the next line does not run on from a
// torn one. A FIFO put where the log belongs is refused at once rather than
// waited on for a reader.
QString appendLine(const QString& path, const QByteArray& bytes)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return qt_error_string(errno);
    const off_t before = ::lseek(fd, 0, SEEK_END);
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            error = ENOSPC;  // no progress and no error: the device takes no more
        else if (errno != EINTR)
            error = errno;
    }
    if (error != 0 && before >= 0) {
        [[maybe_unused]] const int r = ::ftruncate(fd, before);
    }
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error == 0 ? QString() : qt_error_string(error);
}

}  // namespace

QString ZeroPad(const QString& text, int width)
{
    const int missing = width - static_cast<int>(text.size());
    if (missing <= 0)
        return text;
    return QString(missing, QLatin1Char('0')) + text;
}

long GetPlatformID()
{
    return 2;
}

bool IsProcessRunningNT(const QString& name, long length)
{
    const QString wanted = name.toUpper();
    for (const QString& p : zol::processLister().Names())
        if (nameMatches(p.toUpper(), wanted, length, Qt::CaseSensitive))
            return true;
    return false;
}

bool IsProcessRunning9x(const QString& name, long length)
{
    for (const QString& p : zol::processLister().Names())
        if (nameMatches(p, name, length, Qt::CaseSensitive))
            return true;
    return false;
}

bool IsProcessRunning(const QString& name, long length)
{
    switch (GetPlatformID()) {
    case 1: return IsProcessRunning9x(name, length);
    case 2: return IsProcessRunningNT(name, length);
    default: return false;
    }
}

QString StatusLogFileName()
{
    const auto& s = state();
    if (s.fileStamp.isEmpty())
        return {};
    return logFolder() + QLatin1Char('/') + zol::App::EXEName() + QLatin1Char('_') + s.fileStamp +
           QStringLiteral(".log");
}

void WriteLogLine(const QString& text)
{
    auto& s = state();
    auto& clock = zol::TheClock();

    if (!s.started) {
        const QString root = IsBlank(gUserDataRoot) ? zol::paths::UserDataRootFromEnvironment() : gUserDataRoot;
        for (const QString& folder : {root, root + QLatin1Char('/') + zol::paths::kUserFilesFolder,
                                      root + QLatin1Char('/') + zol::paths::kLogFolder})
            QDir().mkpath(folder);
        s.started = true;
        if (GetCommandParm(QStringLiteral("ZOLLOG"), QStringLiteral("N")).toUpper() == QLatin1String("Y"))
            s.loggingOn = true;
        else if (IsProcessRunning(QStringLiteral("WinMine"), 7))
            s.loggingOn = true;
    }

    if (IsLoggingForced()) {
        DevLib::gDiagLevel = 9;
        DevLib::gLogLevel = 9;
        s.loggingOn = true;
    }

    const qint64 now = clock.MonotonicMs();
    if (!s.checkedProcesses || now - s.lastProcessCheckMs > 60000) {
        s.checkedProcesses = true;
        s.lastProcessCheckMs = now;
        if (IsProcessRunning(QStringLiteral("WinMine"), 7))
            s.loggingOn = true;
    }

    if (s.fileStamp.isEmpty())
        s.fileStamp = clock.Now().toString(QStringLiteral("yyyyMMdd_HHmmss"));

    if (!s.loggingOn)
        return;

    const QString fileName = StatusLogFileName();
    QString line = text;
    line.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QString record = QLatin1Char('"') + secondsText(clock.Timer()) + QStringLiteral("<>") +
                           clock.Now().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("<Line>") +
                           QString::number(++s.linesWritten) + QStringLiteral("<M>") + line +
                           QStringLiteral("<\"\r\n");
    const QString failure = appendLine(fileName, record.toUtf8());
    if (failure.isEmpty())
        return;
    if (!s.failureReported) {
        s.failureReported = true;
        if (const auto& reporter = logFailureSeam.get())
            reporter(QStringLiteral("Status log cannot be written: ") + fileName + QStringLiteral(" (") + failure +
                     QLatin1Char(')'));
    }
}

void ResetStatusLogForTests()
{
    state() = LogState();
    logFailureSeam.set(nullptr);
}

}  // namespace modZOLEXERequired
