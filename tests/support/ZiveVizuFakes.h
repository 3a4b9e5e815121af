#pragma once
// Test doubles of the error component: a person at the error dialog who
// answers from a queue, and error reports that answer the trap from a queue.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "zivevizu/frmZIVEVIZU.h"
#include "zivevizu/modZiveVizu.h"

namespace modZiveVizu {

// Answers from a queue; with the queue empty it presses Continue. A reply
// can type a comment, run something while the dialog is open, and press its
// button after a delay with events running. A button that was not pressed
// within ten seconds is taken as Continue, so a test never hangs.
class ScriptedErrorDialog : public ErrorDialogUser {
public:
    enum Button { Continue, Break };
    struct Reply {
        Button button = Continue;
        std::optional<QString> comment;
        std::function<void(frmZIVEVIZU&)> whileOpen;
        int afterMs = 0;
    };
    void SetNextReply(Reply r) { m_replies.append(std::move(r)); }
    void Answer(frmZIVEVIZU& dialog) override;

    int answered = 0;

private:
    QList<Reply> m_replies;
};

// Installs a scripted user and returns it.
ScriptedErrorDialog& scriptErrorDialog();

// Answers from a queue (0 when it is empty) and keeps a copy of record 0 of
// every error shown: lets tests drive each action code. whileOpen runs
// while each dialog is open, as an event would (one that ends the program,
// say).
class ScriptedErrorReports : public ErrorReports {
public:
    void SetNextAnswer(TrapAnswer a) { m_answers.append(a); }
    QString SystemReport() override { return QStringLiteral("system report"); }
    TrapAnswer ShowError() override;
    void SendErrorLog() override { ++logsSent; }

    QList<ErrorRecord> shown;
    int logsSent = 0;
    std::function<void()> whileOpen;

private:
    QList<TrapAnswer> m_answers;
};

// Installs scripted reports and returns them.
ScriptedErrorReports& scriptErrorReports();

// The trap remembers its errors for the whole run (the third one ends the
// program, and so does an exact repeat); a case of a table starts without
// that memory.
inline void forgetTrappedErrors()
{
    fsTrapCount = 0;
    fsPrevModule.clear();
    fsPrevProcedure.clear();
    fsPrevNumber = fsPrevLine = 0;
}

}  // namespace modZiveVizu
