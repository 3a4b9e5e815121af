// The call trace, the component's start and settings, its fixed texts and the
// trace sinks. The trap and the error classes are in fsError.cpp.

#include "zivevizu/modZiveVizu.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <cmath>

#include "runtime/AppInfo.h"
#include "platform/os/EntryGuard.h"
#include "platform/os/PrivateProfile.h"
#include "platform/os/Seams.h"
#include "platform/os/DeliveryHold.h"
#include "runtime/Paths.h"
#include "zivevizu/SystemReport.h"
#include "zivevizu/frmZIVEVIZU.h"

namespace modZiveVizu {

namespace {

// Separator between the level, module, procedure and arguments of each trace entry; containsEntry,
// fsPUSH and pfTraceLine all build or search with it.
const QString kSep = QStringLiteral(" : ");

// The circular log stays open between records.
QFile& circularFile()
{
    // A function-local static, so every call shares one file object; it keeps its name and open
    // state between records, and only ResetForTests clears the name.
    static QFile f;
    return f;
}

// Whether an entry holds "module : procedure", without building that text.
bool containsEntry(const QString& entry, const QString& module, const QString& procedure)
{
    // Length of the whole "module : procedure" text. An occurrence too close to the end to hold it
    // stops the search. For example "frmA" (4) plus " : " (3) plus "Load" (4) needs 11 characters
    // from the match.
    const qsizetype whole = module.size() + kSep.size() + procedure.size();
    // Each occurrence of the module is tried, because its text can also appear earlier inside
    // another word of the entry.
    for (qsizetype at = entry.indexOf(module); at >= 0 && at + whole <= entry.size();
         at = entry.indexOf(module, at + 1)) {
        const QStringView rest = QStringView(entry).mid(at + module.size());
        // The procedure only has to begin the text after the separator, so "LoadAll" in the entry
        // also matches the procedure "Load".
        if (rest.startsWith(kSep) && rest.mid(kSep.size()).startsWith(procedure))
            return true;
    }
    return false;
}

// Write To Disk is not checked here: pfTraceOut sends lines to the trace log only when capture is
// on.
bool sinkOn()
{
    return fsCaptureToDisk || fsCircularLog || fsMonitorWindow != 0;
}

// Only spaces are removed; tabs and line ends stay.
QString trimBlanksRight(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

// The leading whole number of a setting, 0 when there is none.
long wholeNumber(const QString& text)
{
    // An optional sign, then digits up to the first other character. For example " 512abc" reads
    // 512, while "abc", "-" and a number too large for long all read 0 because toLong fails.
    const QString t = text.trimmed();
    int end = 0;
    if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+')))
        ++end;
    while (end < t.size() && t[end].isDigit())
        ++end;
    bool ok = false;
    const long v = t.left(end).toLong(&ok);
    return ok ? v : 0;
}

// The first character of a setting read as a digit ("x" and "" read 0).
int firstDigit(const QString& text)
{
    // Only the first character counts: "12" reads 1, and " 1" reads 0 because the blank is not a
    // digit.
    return !text.isEmpty() && text[0].isDigit() ? text[0].digitValue() : 0;
}

// Opens the circular log and writes its header at the first byte.
bool openCircular()
{
    QFile& f = circularFile();
    if (f.isOpen())
        f.close();
    f.setFileName(fsCircularFile);
    // ReadWrite creates a missing file and does not truncate an existing one, so records already
    // past the header survive.
    if (!f.open(QIODevice::ReadWrite))
        return false;
    f.seek(0);
    // The header is 10 bytes, which is why writeCircular places its records from offset 10.
    f.write("CIRCULAR\r\n");
    return true;
}

// Closing and reopening pushes the written bytes to disk; the file name set by openCircular is
// kept.
bool reopenCircular()
{
    QFile& f = circularFile();
    f.close();
    return f.open(QIODevice::ReadWrite);
}

void writeCircular(const QString& line)
{
    QFile& f = circularFile();
    // A file that cannot be opened turns the circular log off for the rest of the run.
    if (!f.isOpen() && !openCircular()) {
        fsCircularLog = false;
        return;
    }
    // The slot starts at 0, so slot 0 is written only once. After the last slot the writes wrap to
    // 1. With MaxRecords 100, slot 101 becomes 1.
    if (fsCircularSlot > fsCircularMaxRecords)
        fsCircularSlot = 1;
    QString record = line;
    if (record.endsWith(kCrLf))
        record.chop(2);
    // Two bytes are kept for CR LF. With RecordSize 512, the text is cut or space-padded to 510
    // characters and then the line end is added.
    const int width = int(fsCircularRecordSize - 2);
    record = record.left(width).leftJustified(width, QLatin1Char(' ')) + kCrLf;
    // One byte a character, so every record is exactly the record size.
    if (f.seek(10 + qint64(fsCircularSlot) * fsCircularRecordSize))
        f.write(record.toLatin1());
    // The result is ignored. If the reopen fails, the next record's open goes through
    // openCircular, which writes the header again.
    reopenCircular();
    ++fsCircularSlot;
}

struct MemoryStatus {
    int loadPercent = 0;
    qint64 availableBytes = 0;
};

// Reads /proc/meminfo, whose values are in kB, hence the factor 1024. Without the file both fields
// stay 0. MemTotal 8000000 kB with MemAvailable 2000000 kB gives loadPercent 75; a missing
// MemAvailable line gives 100.
MemoryStatus memoryStatus()
{
    MemoryStatus m;
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    qint64 total = 0, available = 0;
    const auto lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const auto parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "MemTotal:")
            total = parts[1].toLongLong() * 1024;
        else if (parts[0] == "MemAvailable:")
            available = parts[1].toLongLong() * 1024;
    }
    m.availableBytes = available;
    if (total > 0)
        m.loadPercent = int(std::lround(100.0 * double(total - available) / double(total)));
    return m;
}

QString dateText(const QDateTime& t)
{
    // Month first, then day, then year.
    return t.toString(QStringLiteral("MM-dd-yyyy"));
}

QString timeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

const QString kComponentVersion = QStringLiteral("6.6 (Qt 6 builds)");

}  // namespace

// ---- Texts -------------------------------------------------------------------------

QString pfIniName()
{
    return QStringLiteral("DERERERA.INI");
}

QString pfUserTrace()
{
    // Always empty, so an included user part adds only the separator.
    return {};
}

QString pfText(int n)
{
    // Unknown numbers give an empty text. The start and stop lines (20 and 31) carry the clock's
    // time at the moment of the call.
    const QDateTime now = zol::TheClock().Now();
    switch (n) {
    case 16: return QStringLiteral(" error");
    case 19: return QStringLiteral("Module    ");
    case 20:
        return dateText(now) + QLatin1Char(' ') + timeText(now) + QStringLiteral(" - start ZiveVizu client v")
            + kComponentVersion + QStringLiteral(" data capture");
    case 23: return QStringLiteral("generated error");
    case 24: return QStringLiteral(" - Internal Error Handler");
    case 25: return QStringLiteral("An internal error ");
    case 26: return QStringLiteral(" has occurred in module ZIVEVIZU, procedure pfErr(), line ");
    case 27: return QStringLiteral("Error Information");
    case 28: return QStringLiteral("Call Tree & Arguments");
    case 29: return QStringLiteral("System State Information");
    case 30: return QStringLiteral("Procedure");
    case 31:
        return dateText(now) + QLatin1Char(' ') + timeText(now) + QStringLiteral(" - stop ZiveVizu client v")
            + kComponentVersion + QStringLiteral(" data capture");
    case 32: return QStringLiteral("ZiveVizu(tm) : Program START");
    case 34: return QStringLiteral("Program Error Intercepted");
    case 35: return QStringLiteral("Line Number ");
    case 36: return QStringLiteral("Error No. ");
    case 37: return QStringLiteral("Description ");
    case 38: return QStringLiteral("Category ");
    case 42: return QStringLiteral("&Continue");
    case 44: return QStringLiteral("&Break to");
    case 61: return QStringLiteral("Source ");
    case 62:
        return fsAppPath + QLatin1Char('/') + zol::App::EXEName() + QStringLiteral(" ver ")
            + QString::number(zol::App::Major) + QLatin1Char('.') + QString::number(zol::App::Minor)
            + QLatin1Char('.') + QString::number(zol::App::Revision);
    default: return {};
    }
}

QString pfFormatTime(double value)
{
    // asprintf ignores the locale, so the decimal mark is always ".".
    const QString digits = QString::asprintf("%010.4f", std::fabs(value));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

void pfErr(long number, const QString& place)
{
    const QString text = place + QLatin1Char(' ') + pfText(23) + QLatin1Char(' ') + QString::number(number)
        + QStringLiteral(", '") + vb::ErrorText(number) + QStringLiteral("', inside ZIVEVIZU") + kCrLf;
    // If showing the box raises an AppError, a shorter second box reports that error's number and
    // line instead.
    try {
        zol::MsgBox(text, zol::vbCritical | zol::vbOKOnly, QStringLiteral("ZiveVizu") + pfText(24));
    } catch (const vb::AppError& e) {
        zol::MsgBox(pfText(25) + QString::number(e.Number) + pfText(26) + QString::number(e.Line), zol::vbOKOnly);
    }
}

// ---- Dialog wait ---------------------------------------------------------------

bool pfDialogShowing()
{
    // False under a plain QCoreApplication, where no widget can exist, so the waits end at once
    // there.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeModalWidget();
}

namespace {
// Replies from the servers wait for the dialog to close rather than start
// their handlers under it (see DeliveryHold.h).
void InstallDeliveryHold()
{
    zol::deliveryHoldSeam.set([] { return fsDialogActive && pfDialogShowing(); });
}
// Installs the hold while the program's statics are initialised; ResetForTests installs it again.
const bool kHoldsDeliveries = (InstallDeliveryHold(), true);
}  // namespace

void pfWaitForDialog()
{
    // Every event that arrives meanwhile may start its own procedure, which
    // waits here in a nested loop of its own; none is dropped. A repeating
    // timer cannot pile up waits: its next tick is not delivered while its
    // own handler still runs (ZOLTimer).
    while (fsDialogActive && pfDialogShowing()) {
        // Up to 50 ms of events, then a 5 ms sleep so the loop does not spin.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        zol::TheClock().SleepMs(5);
    }
}

// ---- Start ---------------------------------------------------------------------

void fsSTART()
{
    if (fsBYPASS || fsStarted)
        return;

    fsDataFolder = zol::paths::UserDataRootFromEnvironment();
    fsLogFolder = zol::paths::UserFolder(zol::paths::kLogFolder) + QLatin1Char('/');

    // Handlers run by these events may trace and start the component themselves, which is why
    // fsStarted is checked again below.
    QCoreApplication::processEvents();

    const QString family = zol::paths::FamilyRoot();
    // Outside a compiled build with a known family root, the settings file is looked for under
    // ZOLHub there.
    fsAppPath = (!zol::App::IsCompiled() && !family.isEmpty()) ? family + QStringLiteral("/ZOLHub") : zol::App::Path();
    fsAppPath = fsAppPath.trimmed();
    // A lone "/" is kept.
    if (fsAppPath.size() > 1 && fsAppPath.endsWith(QLatin1Char('/')))
        fsAppPath.chop(1);
    const zol::ProfileFile ini(fsAppPath + QLatin1Char('/') + pfIniName());

    // The circular log's keys apply with or without the file.
    fsCircularLog = ini.value(QStringLiteral("Log File"), QStringLiteral("CircularLog"), QStringLiteral("0")).left(1)
        == QLatin1String("1");
    fsCircularFile = fsLogFolder
        + ini.value(QStringLiteral("CircularLog"), QStringLiteral("FileName"), QStringLiteral("circ0001.log")).left(127);
    bool badRecordSize = false;
    if (fsCircularLog) {
        fsCircularRecordSize = wholeNumber(ini.value(QStringLiteral("CircularLog"), QStringLiteral("RecordSize"), QStringLiteral("512")));
        fsCircularMaxRecords = wholeNumber(ini.value(QStringLiteral("CircularLog"), QStringLiteral("MaxRecords"), QStringLiteral("100")));
        // A record must hold at least its line end; a smaller size would
        // write nothing yet look switched on.
        badRecordSize = fsCircularRecordSize < 2;
        // The circular log stays on only with a usable record size and a file that opens and
        // reopens.
        fsCircularLog = !badRecordSize && openCircular() && reopenCircular();
    }

    if (fsStarted)  // a start completed inside the events above
        return;

    // Levels 0 to kMaxDepth, 1001 slots; level 0 holds the start line, and its elapsed slot holds
    // the time base.
    fsCallStack = QStringList();
    fsCallStack.resize(kMaxDepth + 1);
    fsElapsed = QVector<double>(kMaxDepth + 1, 0.0);
    fsStarted = true;
    const QDateTime now = zol::TheClock().Now();
    fsCallStack[0] = pfText(32) + QStringLiteral(" <") + dateText(now) + QStringLiteral(", ") + timeText(now)
        + QLatin1Char('>');

    // The bad size is reported only after the trace is marked started and its start line is set.
    if (badRecordSize)
        pfErr(vb::ErrInvalidPropertyValue, QStringLiteral("fsSTART()"));

    // Without the file these keys keep their current values, which are 0 after ResetForTests.
    if (ini.exists()) {
        fsForceSysInfo = wholeNumber(ini.value(QStringLiteral("preferences"), QStringLiteral("Force System Info"))) > 0;
        fsWriteToDisk = wholeNumber(ini.value(QStringLiteral("log file"), QStringLiteral("Write To Disk"))) > 0;
        if (fsWriteToDisk)
            fsLogFile = fsLogFolder + QStringLiteral("guierrplainx1.log");
        fsCaptureToDisk = wholeNumber(ini.value(QStringLiteral("log file"), QStringLiteral("Capture To Disk"))) > 0;
        auto include = [&](const char* key) {
            return firstDigit(ini.value(QStringLiteral("include"), QLatin1String(key), QStringLiteral("1")));
        };
        fsIncludeResources = include("Resources") != 0 ? -1 : 0;
        fsIncludeMemory = include("Memory") != 0 ? -1 : 0;
        // A missing key reads "1", turning resources, memory and user on. Arguments need a first
        // digit of exactly 1, so "2" turns Resources on but would leave Arguments off.
        fsIncludeArguments = include("Arguments") == 1 ? -1 : 0;
        fsIncludeUser = include("User") != 0 ? -1 : 0;
    }

    fsInDevEnvironment = zol::App::InIDE();
    fsExeTag = QLatin1Char('[') + zol::App::EXEName() + QStringLiteral("] ");
    // The time base in milliseconds; every later elapsed value is measured from here.
    fsElapsed[0] = double(zol::TheClock().MonotonicMs());
    fsMonitorWindow = 0;
    // The start line goes to the sinks with the settings just read.
    pfTraceOut(fsExeTag + pfText(20) + kCrLf);
    fsOwnSource = zol::App::EXEName();
    zol::unhandledReporterSeam.set(pfReportUnhandled);
}

// ---- Enter and leave -------------------------------------------------------------

void fsPUSH(const QString& module, const QString& procedure, const QString& arguments)
{
    if (fsBYPASS)
        return;
    if (!fsStarted)
        fsSTART();
    pfWaitForDialog();

    // The depth still counts past kMaxDepth, where nothing is stored, so fsPOP can pair each exit
    // with its entry.
    ++fsDepth;
    const bool stored = fsDepth <= kMaxDepth && fsDepth < fsCallStack.size();
    const bool sink = sinkOn();
    if (stored) {
        // Every procedure passes here: the entry is written into the storage
        // its level already holds, without a temporary text per piece.
        QString& entry = fsCallStack[fsDepth];
        entry.resize(0);
        // The trace line shows the entry without its level number, which
        // comes in front afterwards.
        if (!sink)
            entry.append(QLatin1Char(' ')).append(QString::number(fsDepth)).append(kSep);
        // One tab per level below the current one. Depth 3 gives " 3 : \t\tmod : proc : args" once
        // the level is in front.
        entry.append(QString(int(fsDepth - 1), QLatin1Char('\t')))
            .append(module)
            .append(kSep)
            .append(procedure)
            .append(kSep)
            .append(arguments);
    }
    if (sink) {
        // The count rises before the line is built, so the first line after a reset shows 00001.
        ++fsTraceCount;
        if (auto line = pfTraceLine(fsPushOverhead, false))
            pfTraceOut(*line);
        if (stored)
            fsCallStack[fsDepth].prepend(QLatin1Char(' ') + QString::number(fsDepth) + kSep);
    }
}

void fsPOP(const QString& module, const QString& procedure, const QString& arguments)
{
    Q_UNUSED(arguments);  // the match ignores the arguments
    if (fsBYPASS)
        return;
    pfWaitForDialog();

    // Past kMaxDepth there is no entry to compare, so any exit is taken as matching.
    const bool beyond = fsDepth > kMaxDepth;
    const bool readable = fsDepth >= 0 && fsDepth < fsCallStack.size();
    const bool match = beyond || (readable && containsEntry(fsCallStack[fsDepth], module, procedure));
    if (!match) {
        // The top entry belongs to a procedure that left without its exit:
        // start the trace over; the next entry overwrites from level 1.
        fsDepth = 0;
        return;
    }
    if (sinkOn()) {
        ++fsTraceCount;
        if (auto line = pfTraceLine(fsPopOverhead, true))
            pfTraceOut(*line);
    }
    if (readable)
        fsCallStack[fsDepth].resize(0);  // keeps its storage for the next entry
    // The count goes down even for levels beyond kMaxDepth, mirroring fsPUSH.
    --fsDepth;
}

std::optional<QString> pfTraceLine(double overhead, bool exitLine)
{
    const long d = fsDepth;
    // Level 0, the start line, is allowed.
    if (d < 0 || d > kMaxDepth || d >= fsCallStack.size() || d >= fsElapsed.size())
        return std::nullopt;

    // Milliseconds since the time base, less the caller's overhead. The shown time divides this by
    // 10000, so 25000 ms shows as "00002.5000".
    fsElapsed[d] = double(zol::TheClock().MonotonicMs()) - fsElapsed[0] - overhead;
    const QString& top = fsCallStack[d];
    // The count is padded to five digits: 7 becomes "00007".
    QString line = fsExeTag + QLatin1Char('[') + QStringLiteral("%1").arg(fsTraceCount, 5, 10, QLatin1Char('0'))
        + QStringLiteral("] [") + pfFormatTime(fsElapsed[d] / 10000);
    if (exitLine) {
        // Exit lines drop the " n : " level prefix. An entry line is built while the entry has no
        // prefix yet, because fsPUSH adds it afterwards.
        const int p = top.indexOf(kSep);
        line += QStringLiteral("] <-") + (p < 0 ? top : top.mid(p + kSep.size()));
    } else {
        line += QStringLiteral("] ->") + top;
    }

    if (fsIncludeArguments != -1) {
        // Cut at the first ":" after the line's first character: what
        // remains ends with the module.
        const int c = line.indexOf(QLatin1Char(':'), 1);
        if (c >= 0)
            line = trimBlanksRight(line.left(c));
    }
    // /proc/meminfo is read once per line when either part is on. This gives " : [res = 75%, mem =
    // N]", " : [res = 75%]" or " : [mem = N]".
    if (fsIncludeResources || fsIncludeMemory) {
        const MemoryStatus m = memoryStatus();
        if (fsIncludeResources)
            line += QStringLiteral(" : [res = ") + QString::number(m.loadPercent) + QLatin1Char('%');
        if (fsIncludeMemory)
            line += (fsIncludeResources ? QStringLiteral(", mem = ") : QStringLiteral(" : [mem = "))
                + QString::number(m.availableBytes) + QLatin1Char(']');
        else
            line += QLatin1Char(']');
    }
    if (fsIncludeUser)
        line += kSep + pfUserTrace();
    return line + kCrLf;
}

// ---- Sinks ---------------------------------------------------------------------

void pfAppendLog(const QString& line)
{
    if (!fsWriteToDisk)
        return;
    // The folder is not created here: without it the line is lost.
    QFile f(fsLogFile);
    // The file is opened and closed for each line, so nothing stays open between writes, and each
    // line is written as UTF-8.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((line + kCrLf).toUtf8());
}

void pfTraceOut(const QString& line)
{
    // Capture needs Write To Disk as well, since pfAppendLog returns early without it.
    if (fsCaptureToDisk)
        pfAppendLog(line);
    if (fsCircularLog)
        writeCircular(line);
}

void ResetForTests()
{
    // Closing and clearing the name makes the next circular write go through openCircular.
    if (circularFile().isOpen())
        circularFile().close();
    circularFile().setFileName(QString());

    fsBYPASS = false;
    fsStarted = false;
    fsCallStack.clear();
    fsDepth = 0;
    fsTraceCount = 0;
    fsElapsed.clear();
    fsPushOverhead = fsPopOverhead = 0;
    fsDialogActive = false;
    fsDataFolder.clear();
    fsLogFolder.clear();
    fsAppPath.clear();
    fsLogFile.clear();
    fsInDevEnvironment = false;
    fsExeTag.clear();
    fsOwnSource.clear();
    fsMonitorWindow = 0;
    fsWriteToDisk = fsCaptureToDisk = fsCircularLog = false;
    fsCircularFile.clear();
    // The slot returns to 0, so the first record after a reset goes right after the header.
    fsCircularRecordSize = fsCircularMaxRecords = fsCircularSlot = 0;
    fsIncludeArguments = fsIncludeMemory = fsIncludeResources = fsIncludeUser = 0;
    fsForceSysInfo = false;

    fsErrors = {};
    fsNestedCount = 0;
    fsStackCopy.clear();
    fsSystemText.clear();
    fsAnswer = 0;
    fsUserComment.clear();
    for (QString* s : {&fsLastModule, &fsLastProcedure, &fsLastLine, &fsLastNumber, &fsLastDescription})
        s->clear();

    fsTrapCount = 0;
    fsPrevModule.clear();
    fsPrevProcedure.clear();
    fsPrevNumber = fsPrevLine = 0;

    for (QString* s : {&FSTstrCID, &FSTstrPort, &FSTstrServer, &FSTstrUserName, &FSTstrServerUserName,
                       &FSTstrUserSite, &FSTstrUserYear, &FSTstrUserDiNo, &FSTstrUserDiName, &FSTstrHUBVersion,
                       &FSTstrKeepAliveSeconds, &FSTstrConnectionWaitTime, &FSTstrServerDataType})
        s->clear();

    // nullptr brings back the real dialog, report and log.
    errorReportsSeam.set(nullptr);
    InstallDeliveryHold();
}

}  // namespace modZiveVizu
