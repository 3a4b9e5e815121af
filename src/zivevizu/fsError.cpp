// The trap: its limit of errors per run, the error records, the decoding of
// errors carried in from components, the error classes and the report.

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QtGlobal>
#include <cmath>
#include <utility>

#include "runtime/AppInfo.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "zivevizu/ErrorLog.h"
#include "zivevizu/SystemReport.h"
#include "zivevizu/frmZIVEVIZU.h"
#include "zivevizu/modZiveVizu.h"

namespace modZiveVizu {

namespace {

// Joins the levels of a chained source, module or procedure, deepest last.
const QString kChain = QStringLiteral(" << ");

// Strips only spaces at both ends, unlike QString::trimmed, which also strips tabs and line ends.
QString trimBlanks(const QString& s)
{
    int b = 0, e = int(s.size());
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

QString trimBlanksLeft(const QString& s)
{
    int b = 0;
    while (b < s.size() && s[b] == QLatin1Char(' '))
        ++b;
    return s.mid(b);
}

// The number at the start of a text, as the runtime's Val reads it
// ("91 (remote)" is 91, "<unknown>" is 0); consumed gets its length.
double leadingNumber(const QString& s, int* consumed = nullptr)
{
    // Reads optional blanks or tabs, a sign, digits and a fraction: " -12.5x" gives -12.5 with 6
    // consumed; "+" or "x" gives 0 with 0 consumed.
    int i = 0;
    while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        ++i;
    const int digits = i;
    while (i < s.size() && s[i].isDigit())
        ++i;
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < s.size() && s[i].isDigit())
            ++i;
    }
    if (i == digits) {
        if (consumed)
            *consumed = 0;
        return 0;
    }
    if (consumed)
        *consumed = i;
    return s.mid(start, i - start).toDouble();
}

// No help topics belong to the runtime's errors in this port.
void setHelp(ErrorRecord& r, long number)
{
    // Every record gets an empty help file and context 0, whatever the number.
    Q_UNUSED(number);
    r.HelpFile.clear();
    r.HelpContext = 0;
}

// The entry on top of the call trace without its depth prefix; empty when
// no procedure is traced. Beyond the trace's levels it cannot be read.
QString topTraceEntry()
{
    // A depth past the trace's levels throws ErrSubscript, which fsERROR's try block hands to
    // pfErr.
    if (fsDepth > kMaxDepth)
        throw vb::AppError(vb::ErrSubscript);
    for (long i = fsDepth; i >= 1; --i) {
        // Walks down from the current depth to the nearest non-empty entry inside fsCallStack.
        if (i < fsCallStack.size() && !fsCallStack[i].isEmpty()) {
            const QString& e = fsCallStack[i];
            // Everything after the first colon, left blanks stripped: "  3: modA : procA : x"
            // gives "modA : procA : x".
            return trimBlanksLeft(e.mid(e.indexOf(QLatin1Char(':')) + 1));
        }
    }
    return {};
}

// Module and procedure named by a trace entry ("<tabs>module : procedure : args").
std::pair<QString, QString> traceNames(const QString& entry)
{
    if (entry.isEmpty())
        return {};
    QString s = entry;
    // Entries are indented with tabs; only the text after the last one is parsed.
    const int tab = s.lastIndexOf(QLatin1Char('\t'));
    if (tab >= 0)
        s = s.mid(tab + 1);
    s = trimBlanksLeft(s);
    const int c1 = s.indexOf(QLatin1Char(':'));
    if (c1 < 0)
        return {};
    // Skips the colon and the blank after it. "modA : procA : x" gives c1 4, so the module is
    // "modA" and the procedure is "procA" after trimming.
    const int from = c1 + 2;
    const int c2 = s.indexOf(QLatin1Char(':'), from);
    return {trimBlanks(s.left(c1)), trimBlanks(s.mid(from, c2 < 0 ? -1 : c2 - from))};
}

QString joined(const QString& passed, const QString& traced)
{
    // Equal without regard to case and outer blanks keeps the traced name alone: "Form1" and
    // "form1" give "form1"; "Form1" and "Main" give "Form1 << Main".
    if (trimBlanks(traced).toUpper() == trimBlanks(passed).toUpper())
        return traced;
    return passed + kChain + traced;
}

// A source with "!" carries the errors of a component that uses the same
// trap: "L!src!module!procedure!line!number!..." for levels L down to 1.
void decodeRemoteSource(long N)
{
    ErrorRecord& r0 = fsErrors[0];
    QString rest = r0.Source;
    int used = 0;
    const double lead = leadingNumber(rest, &used);
    // Clamped to the long range before rounding. A zero or negative level leaves the text as read,
    // runs no levels and gives a nesting count of 0.
    const long L = lead > 2147483647.0 ? 2147483647L : long(std::lround(lead));
    if (L > 0)
        rest.remove(0, used);

    r0.Description = QStringLiteral("Remote ") + vb::ErrorText(vb::ErrAutomation);
    r0.Category = pfErrClassName(pfErrClass(vb::ErrAutomation));

    const QString unknown = QStringLiteral("<unknown>");
    // Each call returns the text up to the next "!" after dropping a leading one, and "<unknown>"
    // once nothing is left.
    auto nextField = [&]() -> QString {
        if (rest.isEmpty())
            return unknown;
        if (rest.startsWith(QLatin1Char('!')))
            rest.remove(0, 1);
        const int bang = rest.indexOf(QLatin1Char('!'));
        const QString field = bang < 0 ? rest : rest.left(bang);
        rest = bang < 0 ? QString() : rest.mid(bang);
        return field;
    };

    for (long b = L; b >= 1; --b) {
        if (b > 10 && rest.isEmpty())
            continue;  // levels that would be dropped read nothing
        QString f[5];
        for (QString& field : f)
            field = nextField();
        // Levels above 10 still consume their five fields, so lower levels read the right ones,
        // but they are not stored.
        if (b > 10)
            continue;
        ErrorRecord& r = fsErrors[b];
        r.Source = f[0] + QStringLiteral(" (remote)");
        r.Module = f[1];
        r.Procedure = f[2];
        const double line = leadingNumber(f[3]);
        r.LineNumber = line > 0 ? long(line) : 0;
        const double number = leadingNumber(f[4]);
        // A positive number is kept as read, a negative one becomes N - vbObjectError, and an
        // unreadable one becomes 0.
        r.Number = number > 0 ? long(number) : number < 0 ? N - vb::vbObjectError : 0;
        r.Category = pfErrClassName(pfErrClass(N));
        r.Description = vb::ErrorText(r.Number);
        setHelp(r, r.Number);
    }

    fsNestedCount = short(qBound(0L, L, 10L));
    r0.Source = fsOwnSource + QStringLiteral(" (local)");
    r0.Number = vb::ErrAutomation;
    setHelp(r0, vb::ErrAutomation);
    // Chains from the deepest level up: with nesting 2, fsErrors[1] gains " << " and [2]'s values,
    // then fsErrors[0] gains the already chained [1], giving "own (local) << b (remote) << a
    // (remote)".
    for (int b = fsNestedCount - 1; b >= 0; --b) {
        fsErrors[b].Source += kChain + fsErrors[b + 1].Source;
        fsErrors[b].Module += kChain + fsErrors[b + 1].Module;
        fsErrors[b].Procedure += kChain + fsErrors[b + 1].Procedure;
    }
}

// A step of the trap that may fail without stopping the others.
template <class F>
void skippable(F&& f)
{
    // Swallows vb::AppError only; any other exception still propagates.
    try {
        f();
    } catch (const vb::AppError&) {
    }
}

}  // namespace

// ---- Trap ---------------------------------------------------------------------------

TrapAnswer fsERROR(const QString& moduleText, const QString& procedureText, const vb::AppError& pending)
{
    const long N = pending.Number;
    const long E = pending.Line;
    // The program's own errors are raised without a source; they carry the
    // program's name as the runtime filled it in.
    const QString S = pending.Source.isEmpty() ? zol::App::EXEName() : pending.Source;

    // The count rises on every call: the third trap, or one matching the last trap's module,
    // procedure, number and line, sets fsBYPASS and throws instead of showing a dialog.
    ++fsTrapCount;
    const bool repeat = moduleText == fsPrevModule && procedureText == fsPrevProcedure && N == fsPrevNumber
        && E == fsPrevLine;
    if (fsTrapCount > 2 || repeat) {
        fsBYPASS = true;
        throw vb::AppError(vb::ErrDuplicateOrTooMany, QStringLiteral("ZiveVizu - fsError"),
                           QStringLiteral("Duplicate or too many errors - program exiting"));
    }
    fsPrevModule = moduleText;
    fsPrevProcedure = procedureText;
    fsPrevNumber = N;
    fsPrevLine = E;
    // After a bypass the trap records the call but answers nothing.
    if (fsBYPASS)
        return std::nullopt;
    // From here the trap waits for the person: for a report still open to
    // be answered, then for its own. A wait for a server does not count
    // that time against the server.
    const zol::AwaitingAnswer reporting;

    // Stays default-constructed when recording fails, since the dialog is then never shown.
    TrapAnswer answer;
    QString top;
    bool recorded = false;
    try {
        fsErrors[0].Source = S + (S == fsOwnSource ? QStringLiteral(" (local)") : QStringLiteral(" (remote)"));
        pfWaitForDialog();
        if (!fsStarted)
            fsSTART();
        fsErrors[0].Category = pfErrClassName(pfErrClass(N)) + pfText(16);
        top = topTraceEntry();
        // Set only after every step above succeeded; on any AppError pfErr reports it and the trap
        // skips straight to unloading the dialog.
        recorded = true;
    } catch (const vb::AppError& e) {
        pfErr(e.Number, QStringLiteral("fsERROR()"));
    }

    if (recorded) {
        ErrorRecord& r0 = fsErrors[0];
        skippable([&] {
            const auto [traceModule, traceProcedure] = traceNames(top);
            r0.Module = joined(moduleText, traceModule);
            r0.Procedure = joined(procedureText, traceProcedure);
        });
        // Line and number are set after the names are joined; the number may change again below
        // for remote or negative errors.
        r0.LineNumber = E;
        r0.Number = N;
        // Clears every record so descriptions left from an earlier trap do not show as nested
        // errors.
        for (ErrorRecord& r : fsErrors)
            r.Description.clear();
        fsNestedCount = 0;
        // Without "!" the source carries no chain: the pending error's own description is used and
        // no help topic is set.
        if (!S.contains(QLatin1Char('!'))) {
            r0.HelpFile.clear();
            r0.HelpContext = 0;
            r0.Description = pending.Description;
        } else {
            skippable([&] { decodeRemoteSource(N); });
        }
        // A negative number is turned into the component's own number, and the runtime's text for
        // it is put before the description.
        if (N < 0) {
            r0.Number = N - vb::vbObjectError;
            r0.Description = vb::ErrorText(r0.Number) + QStringLiteral(" : ") + r0.Description;
        }
        skippable([&] {
            // One trace line: fsExeTag, pfText(16) trimmed and upper-cased, the number, then "at
            // module : procedure : Line n : description" and CR LF.
            pfTraceOut(fsExeTag + pfText(16).trimmed().toUpper() + QLatin1Char(' ') + QString::number(r0.Number)
                       + QStringLiteral(" at ") + r0.Module + QStringLiteral(" : ") + r0.Procedure
                       + QStringLiteral(" : Line ") + QString::number(r0.LineNumber) + QStringLiteral(" : ")
                       + r0.Description + kCrLf);
        });
        const long depth = qMin(fsDepth, long(kMaxDepth));
        fsStackCopy = QStringList();
        fsStackCopy.resize(kMaxDepth + 1);
        // Slot 0 holds the depth as text after a blank; slots 1 up to the smaller of depth and
        // kMaxDepth copy the trace, and later slots stay empty.
        fsStackCopy[0] = QLatin1Char(' ') + QString::number(fsDepth);
        for (long i = 1; i <= depth && i < fsCallStack.size(); ++i)
            fsStackCopy[i] = fsCallStack[i];
        // Taken before the dialog is shown; pfShowError writes the box, possibly edited, back into
        // fsSystemText afterwards.
        skippable([&] { fsSystemText = errorReports().SystemReport(); });
        // The dialog says the error is logged. Events run while it is up,
        // and a close-down started by one (the session server lost, say)
        // waits for the dialog and then ends the program before this trap
        // gets back here: the end writes the log first.
        zol::beforeEndSeam.set([] { errorReports().SendErrorLog(); });
        skippable([&] {
            // The trap shows its dialog with the normal pointer, whatever the
            // program had set.
            const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
            if (gui)
                QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
            // The destructor restores the cursor even when ShowError throws, before skippable
            // catches the error.
            struct Restore {
                bool gui;
                ~Restore()
                {
                    if (gui)
                        QGuiApplication::restoreOverrideCursor();
                }
            } restore{gui};
            answer = errorReports().ShowError();
        });
        // Cleared once the dialog has answered, so a later close-down does not send the log a
        // second time; it is sent just below.
        zol::beforeEndSeam.set(nullptr);
        skippable([&] { errorReports().SendErrorLog(); });
    }

    // Runs whether or not recording succeeded, so no loaded dialog outlives the trap.
    skippable([] {
        if (auto* dialog = zol::Forms::IfLoaded<frmZIVEVIZU>()) {
            dialog->Hide();
            zol::Forms::Unload(*dialog);
        }
    });
    fsDialogActive = false;
    return answer;
}

// ---- Error classes ----------------------------------------------------------------

short pfErrClass(long n)
{
    // Every negative number falls in the automation class.
    if (n < 0)
        return 62;
    struct Range {
        long from, to;
        short code;
    };
    static const Range table[] = {
        {3, 46, 2}, {50, 51, 2}, {454, 455, 2},
        {47, 49, 3}, {52, 69, 3}, {71, 76, 3}, {452, 453, 3}, {708, 708, 3}, {712, 713, 3}, {716, 716, 3},
        {719, 719, 3}, {722, 722, 3}, {725, 725, 3}, {730, 731, 3},
        {91, 95, 4},
        {280, 298, 5},
        {260, 260, 6}, {320, 394, 6},
        {400, 404, 7}, {426, 426, 7},
        {420, 425, 8},
        {460, 461, 9}, {520, 521, 9},
        {480, 481, 10}, {485, 485, 10},
        {482, 484, 11},
        {709, 711, 12}, {714, 715, 12}, {717, 718, 12}, {720, 721, 12}, {723, 724, 12}, {726, 729, 12},
        {732, 785, 12},
        {429, 430, 13}, {432, 432, 13}, {438, 438, 13}, {440, 440, 13}, {442, 443, 13}, {445, 451, 13},
        {458, 458, 13},
        {31999, 32000, 14}, {32016, 32750, 14}, {32767, 32767, 14},
        {30000, 30019, 45}, {32001, 32015, 45},
        {457, 457, 46}, {600, 646, 46},
        {20476, 20478, 47}, {24574, 24574, 47}, {28660, 28671, 47}, {32751, 32766, 47},
        {2420, 2448, 54}, {3000, 3005, 54}, {3007, 3007, 54}, {3010, 3044, 54}, {3047, 3049, 54},
        {3053, 3185, 54}, {3190, 3195, 54}, {3198, 3210, 54}, {3213, 3217, 54}, {3219, 3224, 54},
        {3226, 3259, 54}, {3262, 3451, 54}, {3454, 3454, 54}, {3462, 3462, 54}, {3608, 3622, 54},
        {31003, 31004, 57}, {31006, 31009, 57}, {31017, 31019, 57}, {31021, 31024, 57}, {31026, 31029, 57},
        {31031, 31039, 57},
        {3006, 3006, 59}, {3008, 3009, 59}, {3045, 3046, 59}, {3050, 3052, 59}, {3186, 3189, 59},
        {3196, 3197, 59}, {3211, 3212, 59}, {3218, 3218, 59}, {3225, 3225, 59}, {3260, 3261, 59},
        {70, 70, 60},
        {3452, 3453, 63}, {3455, 3461, 63}, {3463, 3463, 63}, {3465, 3465, 63}, {3472, 3472, 63},
        {3485, 3492, 63}, {3499, 3499, 63}, {3510, 3510, 63}, {3515, 3515, 63}, {3520, 3520, 63},
        {3532, 3533, 63}, {3545, 3546, 63}, {3548, 3550, 63}, {3552, 3553, 63}, {3559, 3561, 63},
        {3566, 3566, 63}, {3569, 3569, 63}, {3572, 3572, 63}, {3574, 3577, 63}, {3584, 3584, 63},
        {3592, 3595, 63}, {3605, 3605, 63}, {3607, 3607, 63}, {3626, 3626, 63},
        {35600, 35618, 64},
        {40000, 40059, 65},
        {40500, 40516, 66},
    };
    // The first range that holds the number wins, in table order: 70 gives 60, 3006 gives 59, and
    // a number in no range, such as 1, gives 15.
    for (const Range& r : table) {
        if (n >= r.from && n <= r.to)
            return r.code;
    }
    return 15;
}

QString pfErrClassName(short code)
{
    // Every code pfErrClass can return has its own name here; any other code gives the default.
    switch (code) {
    case 2: return QStringLiteral("General run-time");
    case 3: return QStringLiteral("File System (disk, directory or file) access");
    case 4: return QStringLiteral("Non-initialzed object or variant");
    case 5: return QStringLiteral("Dynamic Data Exchange protocol");
    case 6: return QStringLiteral("Form, control, property or object value");
    case 7: return QStringLiteral("Form or MDI child form");
    case 8: return QStringLiteral("Object reference");
    case 9: return QStringLiteral("Clipboard access or format");
    case 10: return QStringLiteral("Picturebox or image control");
    case 11: return QStringLiteral("Printer access");
    case 12: return QStringLiteral("Design-time");
    case 13: return QStringLiteral("Object Linking and Embedding");
    case 14: return QStringLiteral("Custom Control or user defined");
    case 15: return QStringLiteral("User defined ");
    case 45: return QStringLiteral("Grid control");
    case 46: return QStringLiteral("ODBC");
    case 47: return QStringLiteral("Common Dialog");
    case 54: return QStringLiteral("Data Access");
    case 57: return QStringLiteral("OLE Container Control");
    case 59: return QStringLiteral("ODBC Network");
    case 60: return QStringLiteral("Network ");
    case 62: return QStringLiteral("Remote OLE Automation");
    case 63: return QStringLiteral("Replication");
    case 64: return QStringLiteral("Windows 95 Custom Control");
    case 65: return QStringLiteral("Remote Data Object (RDO)");
    case 66: return QStringLiteral("Remote Data Control (RDC)");
    default: return QStringLiteral("Unknown Error Class");
    }
}

// ---- Unhandled errors --------------------------------------------------------------

void pfReportUnhandled(const vb::AppError& e)
{
    // Automation errors show their number also in hexadecimal, as the
    // runtime's own message did.
    QString number = QString::number(e.Number);
    // The number is cast to 32 bits unsigned and shown as eight lower-case hex digits: -1 gives
    // "-1 (ffffffff)".
    if (e.Number < 0)
        number += QStringLiteral(" (%1)").arg(quint32(e.Number), 8, 16, QLatin1Char('0'));
    const QString text = QStringLiteral("Run-time error '") + number + QStringLiteral("':");
    pfTraceOut(fsExeTag + text + QLatin1Char(' ') + e.Description + kCrLf);
    // The same text goes to the trace file and, with a blank line before the description, to a
    // critical message box.
    zol::MsgBox(text + QStringLiteral("\n\n") + e.Description, zol::vbCritical);
}

// ---- The report's parts ---------------------------------------------------------------

QString ErrorReports::SystemReport()
{
    // These forwarders are what the default ErrorReports does; a replacement installed in the seam
    // answers instead.
    return pfSystemReport();
}

TrapAnswer ErrorReports::ShowError()
{
    return pfShowError();
}

void ErrorReports::SendErrorLog()
{
    pfSendErrorLog();
}

ErrorReports& errorReports()
{
    // The default ErrorReports until a test installs its own in the seam.
    return errorReportsSeam.get();
}

}  // namespace modZiveVizu
