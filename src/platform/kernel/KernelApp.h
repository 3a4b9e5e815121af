#pragma once
// The family's program-wide application object: the command-line parameters
// and the assertion service. One object for the whole program, created on
// first use.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include "runtime/ProgramState.h"
#include "runtime/Seam.h"

namespace zol {

// The program's command-line parameters as KEY=value pairs separated by
// commas. Keys compare without regard to case; keys and values lose their
// leading and trailing blanks; a pair without "=" is a key with an empty
// value; when a key is given twice, the first one counts.
class CommandLine {
public:
    // `app` is the caller's application object and `flags` is reserved (0);
    // neither changes how the text is read. A new Init replaces what an
    // earlier one read.
    void Init(const QVariant& app, const QString& commandText, int flags);
    bool Exists(const QString& key) const;
    // Empty when the key was not given.
    QString Value(const QString& key) const;

private:
    QHash<QString, QString> m_values;  // folded key -> value
};

// Where a failed assertion goes as a line, once something (the status window)
// has installed a routine; empty: to the Qt warning output.
inline Seam<std::function<void(const QString&)>> assertionSinkSeam;
inline const ProgramState::Registrar assertionSinkReset{ProgramState::Stage::Hooks, [] { assertionSinkSeam.set({}); }};

// The assertion service. Callers go on whatever the outcome, so Assert never
// throws. A failed assertion is kept for inspection and passed to the sink.
class Assertions {
public:
    struct Failure {
        QString message;
        QString source;
    };

    // Only the most recent failures are kept: a check that fails on every
    // message of a busy connection must not grow without bound.
    static constexpr int MaxKept = 1000;

    void Assert(bool condition, const QString& message, const QString& source);

    const QList<Failure>& Failures() const { return m_failures; }
    void ClearFailures() { m_failures.clear(); }

private:
    QList<Failure> m_failures;
};

struct KernelApplication {
    zol::CommandLine CommandLine;
    zol::Assertions Assertions;
};

KernelApplication& KernelApp();
// Tests: command line and assertions as at start.
void ResetKernelAppForTests();
inline const ProgramState::Registrar kernelAppReset{ProgramState::Stage::Modules, &ResetKernelAppForTests};

}  // namespace zol
