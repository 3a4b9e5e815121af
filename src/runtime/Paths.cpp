/*
 * Works out where the program keeps its files: the user's data root from APPDATA, or from the
 * platform's generic data location with a home-based fallback when APPDATA is blank, the folders
 * inside that root, and the family root from ZOL_ROOT. Both environment reads turn NUL characters
 * into spaces and cut trailing spaces before the blank test.
 */
#include "runtime/Paths.h"


#include <QDir>
#include <QStandardPaths>
#include <algorithm>

namespace zol::paths {

namespace {
// Only blanks count; the routine of the same rule lives with the common
// routines, which build on this file.
bool blank(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

QString blankTrimmedEnv(const char* name)
{
    QString v = qEnvironmentVariable(name);
    v.replace(QChar(0), QLatin1Char(' '));
    while (v.endsWith(QLatin1Char(' ')))
        v.chop(1);
    return v;
}
}  // namespace

QString UserDataRootFromEnvironment()
{
    const QString appdata = blankTrimmedEnv("APPDATA");
    QString base = appdata;
    if (blank(base)) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    // Trailing slashes are cut so the join below gives one separator. A lone "/" is kept, so that
    // root gives "/zol".
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/zol");
}

QString UserFolder(const QString& name)
{
    QString root = gUserDataRoot;
    if (blank(root))
        root = UserDataRootFromEnvironment();
    return root + QLatin1Char('/') + name;
}

QString FamilyRoot()
{
    const QString r = blankTrimmedEnv("ZOL_ROOT");
    if (blank(r))
        return {};
    return QDir::cleanPath(r);
}

}  // namespace zol::paths
