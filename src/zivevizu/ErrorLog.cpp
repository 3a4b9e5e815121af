// The error log: its name in the user's log folder, the session values it
// carries, its layout, and the hand-off to the network utility.

#include "zivevizu/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

#include "runtime/AppInfo.h"
#include "runtime/FileRead.h"
#include "runtime/FileWrite.h"
#include "platform/os/Random.h"
#include "runtime/Runtime.h"
#include "platform/os/Seams.h"
#include "zivevizu/Trace.h"
#include "zivevizu/modZiveVizu.h"

namespace modZiveVizu {

namespace {

// beforeChain cuts module, procedure and source names at this marker, so only the text before it
// is shown or matched.
const QString kChain = QStringLiteral(" << ");
const QString kSep = QStringLiteral(" : ");
// The second print zone of the original's log lines.
const QString kIndent(14, QLatin1Char(' '));

QString beforeChain(const QString& s)
{
    const int p = int(s.indexOf(kChain));
    return p < 0 ? s : s.left(p);
}

QString runtimeError(const ErrorRecord& r, bool withLine)
{
    QString s = QStringLiteral("Runtime error ") + QString::number(r.Number) + QStringLiteral(", ") + r.Description;
    if (withLine && r.LineNumber >= 1)
        s += QStringLiteral(" on line ") + QString::number(r.LineNumber);
    return s;
}

// The number of trace entries that the trap copied.
int copiedDepth()
{
    if (fsStackCopy.isEmpty())
        return 0;
    // Entry 0 of the trace copy holds the count as text. The count is clamped to 0..kMaxDepth and
    // to the entries actually present after entry 0. Example: "7" with five entries after it gives
    // 5.
    const double d = vb::Val(fsStackCopy[0]);
    return int(std::clamp(d, 0.0, double(std::min<qsizetype>(kMaxDepth, fsStackCopy.size() - 1))));
}

// The session values in the order the session-information file is read.
const std::pair<const char*, QString*> kSessionKeys[] = {
    {"FSTstrCID", &FSTstrCID},
    {"FSTstrPort", &FSTstrPort},
    {"FSTstrServer", &FSTstrServer},
    {"FSTstrUserName", &FSTstrUserName},
    {"FSTstrUserSite", &FSTstrUserSite},
    {"FSTstrServerUserName", &FSTstrServerUserName},
    {"FSTstrUserYear", &FSTstrUserYear},
    {"FSTstrUserDiNo", &FSTstrUserDiNo},
    {"FSTstrUserDiName", &FSTstrUserDiName},
    {"FSTstrHUBVersion", &FSTstrHUBVersion},
    {"FSTstrKeepAliveSeconds", &FSTstrKeepAliveSeconds},
    {"FSTstrConnectionWaitTime", &FSTstrConnectionWaitTime},
    {"FSTstrServerDataType", &FSTstrServerDataType},
};

// Text that is not numeric, or a conversion that raises, counts as out of range. Both bounds are
// inclusive.
bool readsInRange(const QString& value, double low, double high)
{
    try {
        if (!vb::IsNumeric(QVariant(value)))
            return false;
        const double v = vb::CDbl(QVariant(value));
        return v >= low && v <= high;
    } catch (const vb::AppError&) {
        return false;
    }
}

// For a dangling symbolic link exists() is false, so isSymLink is tested as well, and such a name
// still counts as taken.
bool takenName(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

// A name for the next error log. Up to 101 drawn numbers, the first whose
// file does not exist yet; when every draw is taken, the oldest log of the
// pattern makes room. An existing log is never replaced while a drawn name
// is free.
QString settleLogName()
{
    QDir().mkpath(fsLogFolder);
    QString name;
    for (int i = 0; i < 101; ++i) {
        // Rnd lies in [0,1), so the draws are 1 to 1000, zero-padded to four digits. Example: 37
        // gives guiV2err0037.Log.
        const int n = int(vb::Rnd() * 1000 + 1);
        name = fsLogFolder + QStringLiteral("guiV2err") + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'))
            + QStringLiteral(".Log");
        if (!takenName(name))
            return name;
    }
    static const QRegularExpression pattern(QStringLiteral("^guiV2err\\d{4}\\.Log$"));
    QFileInfoList logs;
    const QFileInfoList all = QDir(fsLogFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& fi : all) {
        if (pattern.match(fi.fileName()).hasMatch())
            logs << fi;
    }
    // When no file in the folder fits the pattern, the last drawn name is returned.
    if (logs.isEmpty())
        return name;
    // The log with the oldest modification time is deleted, and its name is used for the new log.
    const auto oldest = std::min_element(logs.begin(), logs.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() < b.lastModified();
    });
    QFile::remove(oldest->filePath());
    return oldest->filePath();
}

// A free text of the utility's argument: it must not add or change fields.
QString handOffText(const QString& text)
{
    // Semicolons separate the utility's fields, so they become blanks. CR, LF and "<<" are cleaned
    // first, then the text is cut to kHandOffTextMax characters.
    return pfCleanText(text).replace(QLatin1Char(';'), QLatin1Char(' ')).left(kHandOffTextMax);
}

}  // namespace

QString pfCleanText(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("<<"), QStringLiteral("  "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

bool pfIsBlank(const QString& text)
{
    return vb::RTrim(text).isEmpty();
}

QStringList pfCallTree(bool trapGoesDeeper)
{
    const ErrorRecord& r0 = fsErrors[0];
    // The search text is the trapped error's module and procedure, each cut at " << " and joined
    // by " : ". A trace entry containing it gets a Trap line right after its Call line. Each line
    // is numbered from 1 and indented by one tab per depth level.
    const QString search = beforeChain(r0.Module) + kSep + beforeChain(r0.Procedure);
    QStringList lines;
    int depth = -1;
    int trapLine = -1;
    auto add = [&](const char* kind, const QString& text) {
        lines << QLatin1Char(' ') + QString::number(lines.size() + 1) + QStringLiteral(" : ") + QLatin1String(kind)
                + QLatin1Char('\t') + QString(std::max(depth, 0), QLatin1Char('\t')) + text;
    };

    const int calls = copiedDepth();
    for (int i = 1; i <= calls; ++i) {
        QString entry = fsStackCopy[i];
        entry.replace(QLatin1Char('\t'), QLatin1Char(' '));
        // The text up to and including the first " : " is dropped, and the rest is trimmed.
        // Example: "1 : modA : Sub X" gives "modA : Sub X".
        const int p = int(entry.indexOf(kSep));
        if (p >= 0)
            entry = entry.mid(p + 2);
        entry = vb::Trim(entry);
        ++depth;
        add("Call", entry);
        if (entry.contains(search)) {
            if (trapGoesDeeper)
                ++depth;
            trapLine = int(lines.size());
            add("Trap", runtimeError(r0, true));
        }
    }
    // A closing Error line is added only when there are at least two lines and the last one is not
    // the Trap line, so a trap at the deepest call is not repeated.
    if (lines.size() >= 2 && trapLine != lines.size() - 1)
        add("Error", runtimeError(r0, false));

    // Each carried-in error, from 1 to fsNestedCount and within the array's size, goes one level
    // deeper. It adds a Call line naming its source, module and procedure, followed by its own
    // Error line.
    for (int j = 1; j <= fsNestedCount && j < int(fsErrors.size()); ++j) {
        const ErrorRecord& r = fsErrors[j];
        ++depth;
        add("Call", beforeChain(r.Source) + kSep + beforeChain(r.Module) + kSep + beforeChain(r.Procedure));
        add("Error", runtimeError(r, true));
    }
    return lines;
}

void pfApplySessionRanges()
{
    if (!readsInRange(FSTstrKeepAliveSeconds, 120, 1200))
        FSTstrKeepAliveSeconds = QStringLiteral("555");
    if (!readsInRange(FSTstrConnectionWaitTime, 1, 300))
        FSTstrConnectionWaitTime = QStringLiteral("90");
}

void pfReadSessionInfo(const QString& folder)
{
    // A handful of "key: value" lines; anything that is no plain file of
    // modest size is passed over, as a missing one is.
    constexpr qint64 kMaxSessionInfoBytes = 1LL << 20;
    QByteArray bytes;
    // ReadWholeFile gives an empty text when the read succeeds, so the lines are parsed only in
    // that case. A missing, oversized or unreadable file leaves every value as it was, and the
    // range rules still run.
    if (zol::ReadWholeFile(folder + QStringLiteral("tempinfo.zci"), kMaxSessionInfoBytes, bytes).isEmpty()) {
        const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        for (QString line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            for (const auto& [key, value] : kSessionKeys) {
                // A value that is already set is never replaced. Within the file, the first line
                // that names a key wins, because the value is then no longer blank.
                if (!vb::Trim(*value).isEmpty())
                    continue;
                const QString name = QLatin1String(key) + QLatin1Char(':');
                // The key and its colon may appear anywhere in the line and in any case. Example:
                // "fststrport: 4000" fills FSTstrPort with "4000".
                const int p = int(line.indexOf(name, 0, Qt::CaseInsensitive));
                if (p >= 0)
                    *value = vb::Trim(line.mid(p + name.size()));
            }
        }
    }
    pfApplySessionRanges();
}

QString pfWriteErrorLog()
{
    QString out;
    auto line = [&](const QString& s) { out += s + kCrLf; };

    // The five hand-off texts are saved first. Any of them that the log leaves blank gets its
    // earlier value back after the loop.
    const QString kept[] = {fsLastModule, fsLastProcedure, fsLastLine, fsLastNumber, fsLastDescription};
    line(pfText(20));
    line(QString(65, QLatin1Char('*')));
    line(pfText(62));
    line(pfText(27));
    // Entry 0 is the trapped error, and it alone sets the hand-off texts. The size check stops the
    // loop when fsNestedCount is larger than the array.
    for (int i = 0; i <= fsNestedCount && i < int(fsErrors.size()); ++i) {
        const ErrorRecord& r = fsErrors[i];
        if (i == 0) {
            fsLastModule = r.Module;
            fsLastProcedure = r.Procedure;
            fsLastLine = QString::number(r.LineNumber);
            fsLastNumber = QString::number(r.Number);
            fsLastDescription = r.Description;
        }
        line(QStringLiteral("\t*Error ") + QString::number(i + 1));
        line(kIndent + pfText(38) + r.Category);
        line(kIndent + pfText(61) + r.Source);
        line(kIndent + vb::Trim(pfText(19)) + QLatin1Char(' ') + r.Module);
        line(kIndent + pfText(30) + QLatin1Char(' ') + r.Procedure);
        line(kIndent + pfText(35) + QString::number(r.LineNumber));
        line(kIndent + pfText(36) + QString::number(r.Number));
        line(kIndent + pfText(37) + r.Description);
        line({});
    }
    QString* const handOff[] = {&fsLastModule, &fsLastProcedure, &fsLastLine, &fsLastNumber, &fsLastDescription};
    for (int k = 0; k < 5; ++k) {
        if (pfIsBlank(*handOff[k]))
            *handOff[k] = kept[k];
    }

    line({});
    line(pfText(28));
    for (const QString& t : pfCallTree(true))
        line(kIndent + t);
    line({});
    line(pfText(29));
    line(fsSystemText);
    line(QStringLiteral("User Said"));
    line(kIndent + fsUserComment);
    line(pfText(31));

    // The ranges are applied again, so a session value set after the file was read still meets
    // them before it is logged.
    pfApplySessionRanges();
    line(QStringLiteral("User info--------------"));
    line(QStringLiteral("Father Process   ") + zol::App::Path() + QLatin1Char('/') + zol::App::EXEName()
         + QLatin1Char('<'));
    // Each value is written between its key's ">" and a closing "<", so a blank value shows as
    // "key><".
    for (const auto& [key, value] : {
             std::pair{"strCID>", &FSTstrCID}, {"strPort>", &FSTstrPort}, {"strServer>", &FSTstrServer},
             {"strUserName>", &FSTstrUserName}, {"strServerUserName>", &FSTstrServerUserName},
             {"strUserSite>", &FSTstrUserSite}, {"strUserYear>", &FSTstrUserYear}, {"strUserDiNo>", &FSTstrUserDiNo},
             {"strUserDiName>", &FSTstrUserDiName}, {"strHUBVersion>", &FSTstrHUBVersion},
             {"strKeepAliveSeconds>", &FSTstrKeepAliveSeconds},
             {"strConnectionWaitTime>", &FSTstrConnectionWaitTime},
             {"strServerDataType>", &FSTstrServerDataType}})
        line(QLatin1String(key) + *value + QLatin1Char('<'));
    line(QStringLiteral("exename>") + zol::App::EXEName() + QLatin1Char('<'));
    line(QStringLiteral("Program Version is>>>>>") + zol::App::PlainVersionText());
    line(QStringLiteral("appdatalog>") + fsLogFile + QLatin1Char('<'));
    line(QStringLiteral("apppath>") + fsAppPath + QLatin1Char('<'));
    line(QStringLiteral("Finished User info--------------"));

    // Without a settled name nothing is written. This reason is returned instead, and
    // pfSendErrorLog treats it as a log that was not written.
    if (fsLogFile.isEmpty())
        return QStringLiteral("no name could be settled for it");
    // Handed off only when whole: the utility must never send a cut log.
    return zol::WriteWholeFile(fsLogFile, out.toUtf8());
}

void pfSendErrorLog()
{
    // Seeds Rnd, which settleLogName draws from.
    vb::Randomize();
    if (fsLogFolder.isEmpty())
        return;  // the component never started: there is no log folder
    // Each step runs under ignoring, so an error while settling the name or reading the session
    // file does not stop the later steps. If writing raises, unwritten keeps its preset reason and
    // the box reports it.
    ignoring([] { fsLogFile = settleLogName(); });
    ignoring([] { pfReadSessionInfo(fsLogFolder); });
    QString unwritten = QStringLiteral("an error stopped it");
    ignoring([&] { unwritten = pfWriteErrorLog(); });
    if (!unwritten.isEmpty()) {
        // The dialog, shown before the log is written, said the errors are
        // logged: when they are not, the user is told so, and why. Like the
        // dialog, the box holds the servers' replies back while it is up.
        fsDialogActive = true;
        ignoring([&] {
            zol::MsgBox(QStringLiteral("The error shown before was not logged: the error log ") + fsLogFile +
                            QStringLiteral(" could not be written: ") + unwritten,
                        zol::vbExclamation, kLogNotWrittenTitle);
        });
        fsDialogActive = false;
        return;
    }
    ignoring([] {
        // The argument is a single text of semicolon-separated fields. Only the free texts pass
        // through handOffText; the log path and the program name go in unchanged.
        const QString argument = QStringLiteral("cmd=vb6error;filefrom=") + fsLogFile + QStringLiteral(";infodesc=")
            + zol::App::EXEName() + QStringLiteral(" Md: ") + handOffText(fsLastModule) + QStringLiteral(" Prc: ")
            + handOffText(fsLastProcedure) + QStringLiteral(" Ln: ") + handOffText(fsLastLine)
            + QStringLiteral(" Err: ") + handOffText(fsLastNumber) + QStringLiteral(" ErrDesc: ")
            + handOffText(fsLastDescription);
        // Not being able to start it is not reported.
        zol::launcher().StartDetached(fsAppPath + QLatin1Char('/') + kNetworkUtility, {argument});
    });
}

}  // namespace modZiveVizu
