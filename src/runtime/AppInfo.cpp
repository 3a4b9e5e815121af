/*
 * Keeps the program's name, folder and command line in one shared State that the setters change
 * and ResetForTests restores. Path falls back to the running application's folder until SetPath is
 * called.
 */
#include "runtime/AppInfo.h"

#include <QCoreApplication>
#include <QDir>

namespace zol {

namespace {
struct State {
    QString exeName = QStringLiteral("ZOLServerTest");
    QString path;
    bool pathSet = false;
    QString command;
};
State& state()
{
    static State s;
    return s;
}
}  // namespace

QString App::EXEName() { return state().exeName; }

QString App::Path()
{
    auto& s = state();
    // Before SetPath, with no application object, the still-empty stored path is returned.
    if (!s.pathSet && QCoreApplication::instance())
        return QDir::cleanPath(QCoreApplication::applicationDirPath());
    return s.path;
}

QString App::Title() { return state().exeName; }

QString App::VersionText()
{
    // Minor is padded to two digits, so 1 becomes "2.01.4375".
    return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor, 2, 10, QLatin1Char('0')).arg(Revision);
}

QString App::PlainVersionText()
{
    return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Revision);
}

QString App::Command() { return state().command; }

void App::InitFromArguments(const QStringList& argv)
{
    // The first argument, the program's own path, is dropped; an empty list gives an empty
    // command.
    SetCommand(argv.mid(1).join(QLatin1Char(' ')));
}

void App::SetPath(const QString& folder)
{
    state().path = QDir::cleanPath(folder);
    state().pathSet = true;
}

void App::SetCommand(const QString& text) { state().command = text; }

void App::SetEXEName(const QString& name) { state().exeName = name; }

// This also clears pathSet, so Path falls back to the application folder again.
void App::ResetForTests() { state() = State(); }

bool App::IsCompiled()
{
#ifdef ZOL_IN_IDE
    return false;
#else
    return true;
#endif
}

bool App::InIDE()
{
    return !IsCompiled();
}

}  // namespace zol
