/*
 * Prepares the process environment at start-up and supplies small text, file and command-line
 * helpers used across the program. InitRequired sets the diagnostic and log levels, raising both
 * to 9 when the logging marker file exists, then puts the launcher folder in front of PATH and
 * works out the install root. IsLoggingForced looks the marker file up once per run and keeps the
 * answer in a function-local static, which ResetForTests clears. GetCommandParm reads KEY=value
 * pairs from the command line, and the remaining helpers pad fields, test for blanks, check files
 * and normalise numbers.
 */
#include "shell/modZOLEXERequired.h"

#include <cmath>

#include "runtime/AppInfo.h"
#include "platform/kernel/KernelApp.h"
#include "platform/os/Random.h"
#include "runtime/Runtime.h"
#include "shell/DevLib.h"
#include "runtime/Paths.h"
#include "zivevizu/Trace.h"

#include <QDir>
#include <QFileInfo>

namespace modZOLEXERequired {

// The key is matched without regard to case, and the first match in the command is used. The value
// runs from just after the "=" to the next comma, or to the end of the command. Example: key
// "port" becomes "port=" and is found in "SRV=a,PORT=80,X=1", giving "80".
QString GetCommandParm(QString strLookForValue, const QString& defaultValue)
{
    const QString command = zol::App::Command();
    if (!strLookForValue.contains(QLatin1Char('=')))
        strLookForValue += QLatin1Char('=');
    QString result = defaultValue;
    const int at = command.indexOf(strLookForValue, 0, Qt::CaseInsensitive);
    if (at >= 0) {
        const int start = at + strLookForValue.size();
        // A comma standing first in the value does not end it.
        const int comma = command.indexOf(QLatin1Char(','), start + 1);
        result = comma < 0 ? command.mid(start) : command.mid(start, comma - start);
    }
    // A trailing comma is removed whether the value came from the command or from the default.
    if (result.endsWith(QLatin1Char(',')))
        result.chop(1);
    return result;
}

namespace {

// A folder counts only when it holds an ordinary file: an empty launcher
// folder is as good as none.
bool holdsOrdinaryFile(const QString& folder)
{
    const QDir d(folder);
    return d.exists() && !d.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty();
}

}  // namespace

// Up to two launcher folders are tried, and each PATH entry ends with ":" as the separator. The
// first is the one beside the program's folder; if that is not usable, the one under the family
// root is tried. A run that is not compiled also puts the family root's launcher folder in front.
void SetSearchPath()
{
    const QString current = qEnvironmentVariable("PATH");
    const QString programFolder = zol::App::Path();
    const int slash = programFolder.lastIndexOf(QLatin1Char('/'));
    const QString base = programFolder.left(slash + 1);  // keeps the "/"
    const QString family = zol::paths::FamilyRoot();

    QString prefix;
    if (slash >= 0 && holdsOrdinaryFile(base + zol::paths::kLauncherFolder + QLatin1Char('/')))
        prefix = base + zol::paths::kLauncherFolder + QLatin1Char(':');
    else if (!family.isEmpty() && holdsOrdinaryFile(family + QLatin1Char('/') + zol::paths::kLauncherFolder))
        prefix = family + QLatin1Char('/') + zol::paths::kLauncherFolder + QLatin1Char(':');
    if (!zol::App::IsCompiled() && !family.isEmpty())
        prefix = family + QLatin1Char('/') + zol::paths::kLauncherFolder + QLatin1Char(':') + prefix;

    // Nothing changes when no folder qualified, or when the prefix text is already in PATH.
    // Because of this, a repeated call does not add the prefix again.
    if (IsBlank(prefix) || current.contains(prefix))
        return;
    // An empty PATH entry would mean the current folder: never add one.
    if (current.isEmpty())
        prefix.chop(1);
    // qputenv changes PATH for this process, and processes it starts inherit it from there.
    qputenv("PATH", (prefix + current).toLocal8Bit());
}

// gUserDataRoot is set before IsLoggingForced is first called, so the cached marker lookup
// searches this run's user folder.
void InitRequired(long windowLevel, int logLevel)
{
    gUserDataRoot = zol::paths::UserDataRootFromEnvironment();
    vb::Randomize();
    // The list is dimensioned to the single entry 0, which is the empty first entry the header
    // describes.
    DisabledForms().ReDim(0, 0);
    DevLib::gDiagLevel = static_cast<int>(windowLevel);
    DevLib::gLogLevel = logLevel;
    if (IsLoggingForced()) {
        DevLib::gDiagLevel = 9;
        DevLib::gLogLevel = 9;
    }
    SetSearchPath();

    // The install root is the folder that holds the program's folder; a
    // development run without ZOL_ROOT takes the same rule.
    gInstallRoot = zol::paths::FamilyRoot();
    // Example: a program in "/opt/zol/bin" gives the install root "/opt/zol", and a program
    // directly in "/" gives "/". A path with no slash leaves the family root as it is, even if
    // empty.
    if (zol::App::IsCompiled() || gInstallRoot.isEmpty()) {
        const QString programFolder = zol::App::Path();
        const int slash = programFolder.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            gInstallRoot = programFolder.left(slash);
        else if (slash == 0)
            gInstallRoot = QStringLiteral("/");
    }

    // The command-line object is initialised for every program whose file name does not contain
    // "dedaru", compared in lower case.
    if (!zol::App::EXEName().toLower().contains(QLatin1String("dedaru")))
        zol::KernelApp().CommandLine.Init(QVariant(), zol::App::Command(), 0);
}

// A function-local static, made on the first call, so it exists before any caller in another file
// uses it.
vb::VbArray<QString>& DisabledForms()
{
    static vb::VbArray<QString> list;
    return list;
}

namespace {
struct LoggingMarker {
    bool lookedUp = false;
    bool forced = false;
};
LoggingMarker& loggingMarker()
{
    static LoggingMarker m;
    return m;
}
}  // namespace

// Only the first call looks for the file; later calls return the cached answer even if the file
// appears or goes. If gUserDataRoot is still blank at that point, it is filled from the
// environment first.
bool IsLoggingForced()
{
    auto& [lookedUp, forced] = loggingMarker();
    if (!lookedUp) {
        lookedUp = true;
        if (IsBlank(gUserDataRoot))
            gUserDataRoot = zol::paths::UserDataRootFromEnvironment();
        forced = TheFileExists(zol::paths::UserFolder(zol::paths::kLogFolder) + QStringLiteral("/LOGGINGON.txt"));
    }
    return forced;
}

// Example: "ab" with length 4 gives "ab  " when left-aligned and "  ab" when right-aligned.
// "abcdef" with length 4 gives "abcd" and "cdef" respectively. A length of zero or less returns
// the text unchanged.
QString PadField(const QString& text, long length, bool leftAlign)
{
    if (length <= 0)
        return text;
    const QString blanks(static_cast<int>(length), QLatin1Char(' '));
    if (leftAlign)
        return (text + blanks).left(static_cast<int>(length));
    return (blanks + text).right(static_cast<int>(length));
}

void RaiseAppError(long number, const QString& source, const QString& description)
{
    vb::Raise(number, source, description);
}

// Only the space character counts as a blank: an empty text is blank, but a text holding a tab is
// not.
bool IsBlank(const QString& text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

// True for any variant that holds a list or a string list, whatever its length, so an empty list
// also counts.
bool IsArrayDimensioned(const QVariant& v)
{
    const int type = v.userType();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

bool TheFileExists(const QString& filename)
{
    modZiveVizu::Traced t(QStringLiteral("modZOLEXERequired"), QStringLiteral("Function TheFileExists"),
                          [&] { return modZiveVizu::Args().add("filename", filename); });
    // exists starts false, so the answer stays false unless the step finishes its check.
    bool exists = false;
    t.step(10, [&] {
        const QFileInfo fi(filename);
        exists = fi.isFile() && fi.size() > 0;
    });
    return exists;
}

// vb::Val reads the leading number. A whole value smaller than 1e15 in size prints without
// decimals, so "024" gives "24". Any other value prints with up to 15 significant digits, so "1.5"
// stays "1.5".
QString NumberText(const QString& text)
{
    const double v = vb::Val(text);
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qlonglong>(v));
    return QString::number(v, 'g', 15);
}

// Putting the marker back to its unset state makes the next IsLoggingForced call look for the file
// again.
void ResetForTests()
{
    gClosingDown = false;
    for (QString* s : {&gInstallRoot, &gstrLauncherUserName, &gstrLauncherDiNo, &gstrLauncherDiName, &gstrLauncherSite,
                       &gstrLauncherYear, &gstrLauncherServerUser, &gstrAppID, &gstrModuleID})
        s->clear();
    gbooGSWrite = false;
    DisabledForms() = vb::VbArray<QString>();
    loggingMarker() = LoggingMarker();
}

}  // namespace modZOLEXERequired
