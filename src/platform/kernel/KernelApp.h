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

// The assertion service. Callers go on whatever the outcome, so Assert never
// throws. A failed assertion is kept for inspection and passed as a line to
// the sink, once something (the status window) has installed one.
class Assertions {
public:
    struct Failure {
        QString message;
        QString source;
    };
    using Sink = std::function<void(const QString&)>;

    // Only the most recent failures are kept: a check that fails on every
    // message of a busy connection must not grow without bound.
    static constexpr int MaxKept = 1000;

    void Assert(bool condition, const QString& message, const QString& source);

    // An empty sink removes the installed one.
    void SetSink(Sink sink) { m_sink = std::move(sink); }
    const QList<Failure>& Failures() const { return m_failures; }
    void ClearFailures() { m_failures.clear(); }

private:
    Sink m_sink;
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
