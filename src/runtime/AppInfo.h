#pragma once
// What the program knows of itself: its executable name, folder, title,
// version and command line.

#include <QString>
#include <QStringList>
#include "runtime/ProgramState.h"

namespace zol {

class App {
public:
    static constexpr int Major = 2;
    static constexpr int Minor = 1;
    static constexpr int Revision = 4375;

    // "ZOLServerTest" whatever the file on disk is called: the name is part of
    // file names, log lines and records that peers read.
    static QString EXEName();
    // The folder that holds the program, without a trailing "/".
    static QString Path();
    static QString Title();
    // "2.01.4375", and the plain form "2.1.4375".
    static QString VersionText();
    static QString PlainVersionText();
    // The program's arguments joined by one blank, without the program's own path.
    static QString Command();
    // True when the program runs as the built program. Only a build made with
    // ZOL_IN_IDE answers False; the delivered program and the tests are built.
    static bool IsCompiled();
    static bool InIDE();

    // Taken from the real process at start; tests set them directly.
    static void InitFromArguments(const QStringList& argv);
    static void SetPath(const QString& folder);
    static void SetCommand(const QString& text);
    static void SetEXEName(const QString& name);
    // Tests: name, path and command line as at start.
    static void ResetForTests();
};

inline const ProgramState::Registrar appReset{ProgramState::Stage::Modules, &App::ResetForTests};

}  // namespace zol
